/*
 * Words the reason why measuring must wait for each holder, and switches the holder noted on the
 * connection for the length of a scope; only that note changes here, the link is neither opened
 * nor closed.
 */
#include "controller/core/WTInstrumentLoan.h"

#include "controller/core/WTInstrumentConnection.h"

#include <wx/intl.h>

namespace ovk {

wxString DescribeInstrumentHolder(WTInstrumentHolder holder)
{
    switch (holder) {
    case WTInstrumentHolder::ScriptEditor:
        return _("The instrument is in use by the script editor; close it to measure.");
    case WTInstrumentHolder::DeviceInformation:
        return _("The instrument is in use by the KMX information window; close it to measure.");
    case WTInstrumentHolder::RemoteSetup:
        return _("The instrument is in use by the KMX setup dialog; close it to measure.");
    case WTInstrumentHolder::SamplingRun:
        return _("The instrument is in use by the sampling run; measuring can start once it has ended.");
    case WTInstrumentHolder::ConfigurationAction:
        return _("The instrument is in use by a configuration action; measuring can start once it has ended.");
    // Shares the empty text below with any value outside the enumeration.
    case WTInstrumentHolder::Controller:
        break;
    }
    return wxString();
}

// The earlier holder is read here, before the body overwrites it, so loans nest: Controller,
// ScriptEditor, SamplingRun unwinds to ScriptEditor, then Controller.
WTInstrumentLoan::WTInstrumentLoan(WTInstrumentConnection& connection, WTInstrumentHolder holder)
    : m_connection(connection), m_before(connection.GetHolder())
{
    m_connection.SetHolder(holder);
}

WTInstrumentLoan::~WTInstrumentLoan()
{
    // Written back without checking the present holder, so loans must end in reverse order, and
    // the connection must outlive them.
    m_connection.SetHolder(m_before);
}

} // namespace ovk
