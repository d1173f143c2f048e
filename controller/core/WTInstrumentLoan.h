#pragma once

#include <wx/string.h>

namespace ovk {

class WTInstrumentConnection;

// Who has the instrument. While it is not the controller (a window or a run took the line for
// itself, over the controller's link or its own), no plug-in's value is added and no run
// starts: either would go to a line that answers someone else, or to none.
enum class WTInstrumentHolder
{
    Controller,
    ScriptEditor,
    DeviceInformation,
    RemoteSetup,
    SamplingRun,
    ConfigurationAction
};

// Why measuring cannot start while `holder` has the instrument, for the user (translated);
// empty for the controller.
wxString DescribeInstrumentHolder(WTInstrumentHolder holder);

// The instrument lent to a holder for the scope's length; the holder before it has it again
// at the scope's end.
class WTInstrumentLoan
{
public:
    WTInstrumentLoan(WTInstrumentConnection& connection, WTInstrumentHolder holder);
    ~WTInstrumentLoan();
    WTInstrumentLoan(const WTInstrumentLoan&) = delete;
    WTInstrumentLoan& operator=(const WTInstrumentLoan&) = delete;

private:
    WTInstrumentConnection& m_connection;
    WTInstrumentHolder m_before;
};

} // namespace ovk
