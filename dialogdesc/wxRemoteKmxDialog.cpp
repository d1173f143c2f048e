#include "dialogdesc/wxRemoteKmxDialog.h"

#include "core/WTXmlValue.h"
#include "instrument/KMXIOBase.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <string>

wxRemoteKmxDialog::wxRemoteKmxDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                     ovk::KMXIOBase* io, int timeoutMs, const wxPoint& pos,
                                     const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name)
{
    if (io != nullptr && io->IsOpen()) {
        static const char query[] = "*IDN?\n";
        std::string answer;
        if (io->Writev(query, sizeof(query) - 1, timeoutMs) == static_cast<int>(sizeof(query) - 1) &&
            io->ReadUntilEOS(answer, "\n", timeoutMs, '"') == 1)
            m_identification = ovk::FromLatin1(answer).Trim();
    }
    auto* box = new wxBoxSizer(wxVERTICAL);
    const wxString who = m_identification.empty() ? _("The instrument does not answer.")
                                                  : wxString::Format(_("Instrument: %s"), m_identification);
    box->Add(new wxStaticText(this, wxID_ANY, who), 0, wxALL, 10);
    box->Add(new wxStaticText(this, wxID_ANY,
                              _("The instrument's setup pages cannot be shown in this version.")),
             0, wxLEFT | wxRIGHT, 10);
    box->Add(CreateSeparatedButtonSizer(wxOK), 0, wxALL | wxEXPAND, 10);
    SetSizerAndFit(box);
}
