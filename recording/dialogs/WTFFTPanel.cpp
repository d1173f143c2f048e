/*
 * Builds the page that sets up a harmonic analysis and turns its entries into requests. The
 * constructor creates the controls, preselects the channel giving the fundamental frequency and
 * fills the list of values; the getters read the controls at the moment of the call. m_types ties
 * the two halves together: FillValueTypes writes it in the order of the list's texts, and
 * GetWaveRequests and GetHarmRequests look up the selected indices in it.
 */
#include "recording/dialogs/WTFFTPanel.h"

#include "instrument/drivers/WTKMXBase.h"
#include "recording/dialogs/WTValueSelectionPanel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace ovk {

namespace {

// The panel's own buttons leave their clicks to the dialog's one handler.
void PassOn(wxCommandEvent& event)
{
    event.Skip();
}

} // namespace

WTFFTPanel::WTFFTPanel(const WTWaveformParams& parameters, WTKMXBase* driver, wxWindow* parent, wxWindowID id,
                       const wxPoint& pos, const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name)
    , m_params(parameters)
{
    auto* main = new wxBoxSizer(wxHORIZONTAL);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(5, 5);
    main->Add(column, 0, wxEXPAND);
    m_selection = new WTValueSelectionPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                                            "valueselectionpanel");
    main->Add(m_selection, 0, wxEXPAND | wxALL, 5);

    column->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, _("fundamental frequency")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_auto = new wxCheckBox(this, wxID_ANY, _("auto"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "auto");
    // Ticked before the frequency check further down, so that GetFundamentalFrequency reads the
    // channel choice there and not the 50.0 in the text field.
    m_auto->SetValue(true);
    row->Add(m_auto, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_channel = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                             "autofreq");
    row->Add(m_channel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_frequency = new wxTextCtrl(this, wxID_ANY, "50.0", wxDefaultPosition, wxDefaultSize, wxTE_RIGHT,
                                 wxDefaultValidator, "frequency");
    m_frequency->Enable(false);
    row->Add(m_frequency, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(new wxStaticText(this, wxID_ANY, "Hz"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    column->Add(row, 0, wxEXPAND);

    const size_t channels = m_params.physicalchannels.size();
    int selected = -1;
    // A channel without a frequency is still listed, so that a position in the choice is also the
    // index into basefrequencies. syncchannel is preselected only if its own frequency is finite,
    // otherwise the first entry is. With channels 1, 2, 3 and frequencies NaN, 50, 50, syncchannel
    // 3 selects position 2 and syncchannel 1 position 0.
    for (size_t i = 0; i < channels; ++i) {
        const float f = i < m_params.basefrequencies.size() ? m_params.basefrequencies[i]
                                                             : std::numeric_limits<float>::quiet_NaN();
        m_channel->Append(wxString::Format(_("channel %i (%.4lfHz)"), int(m_params.physicalchannels[i]), double(f)));
        if (std::isfinite(f)) {
            m_anyFrequency = true;
            if (int(m_params.physicalchannels[i]) == m_params.syncchannel)
                selected = int(i);
        }
    }
    if (channels > 0)
        m_channel->SetSelection(selected >= 0 ? selected : 0);
    // Only the preselected entry counts. If its frequency is NaN, or there is no channel at all,
    // manual entry becomes the default, although another channel with a finite value keeps the box
    // usable.
    const float chosen = GetFundamentalFrequency();
    if (!std::isfinite(chosen))
        m_auto->SetValue(false);
    // Without any measured frequency "auto" has nothing to offer.
    m_auto->Enable(m_anyFrequency);
    // SetValue on a checkbox sends no event, so the dependent controls are brought in line by a
    // direct call.
    FollowAutoBox();

    column->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 5);
    m_tabs = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "tabs");
    auto* page = new wxPanel(m_tabs, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    pageSizer->Add(5, 5);
    auto* harmonicRow = new wxBoxSizer(wxHORIZONTAL);
    harmonicRow->Add(new wxStaticText(page, wxID_ANY, _("up to the")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_harmonics = new wxSpinCtrl(page, wxID_ANY, "40", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 100000,
                                 40, "maximumharmonic");
    harmonicRow->Add(m_harmonics, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    harmonicRow->Add(new wxStaticText(page, wxID_ANY, _("th harmonic")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    pageSizer->Add(harmonicRow, 0, wxEXPAND);
    auto* interRow = new wxBoxSizer(wxHORIZONTAL);
    interRow->Add(new wxStaticText(page, wxID_ANY, _("number of interharmonics")), 0, wxALIGN_CENTER_VERTICAL | wxALL,
                  5);
    m_interharmonics = new wxSpinCtrl(page, wxID_ANY, "0", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 10000,
                                      0, "interharmonics");
    interRow->Add(m_interharmonics, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    pageSizer->Add(interRow, 0, wxEXPAND);
    page->SetSizer(pageSizer);
    m_tabs->AddPage(page, _("Harmonic analysis"), true);
    m_tabs->SetSelection(0);
    column->Add(m_tabs, 2, wxEXPAND | wxALL, 5);

    column->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* start = new wxButton(this, kStartId, _("start recording"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "startsampling");
    auto* abort = new wxButton(this, kAbortId, _("abort"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               "abortsampling");
    buttons->Add(start, 0, wxALL, 5);
    buttons->AddStretchSpacer();
    buttons->Add(abort, 0, wxALL, 5); // the stretching spacer puts it on the right
    column->Add(buttons, 0, wxEXPAND);
    column->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 5);
    start->Bind(wxEVT_BUTTON, PassOn);
    abort->Bind(wxEVT_BUTTON, PassOn);

    m_auto->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAutoFrequency(); });
    m_tabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &WTFFTPanel::OnPageChanged, this);

    FillValueTypes(driver);
    // Laid out now: as a notebook's page the panel is first sized by the toolkit, which then
    // meets the inner notebook and lists still at their creation sizes, too small to draw.
    SetSizerAndFit(main);
}

void WTFFTPanel::FollowAutoBox()
{
    // At most one of the two accepts input: the choice with the box ticked, the text field without
    // it. An empty choice stays disabled either way.
    m_channel->Enable(m_auto->GetValue() && m_channel->GetCount() > 0);
    m_frequency->Enable(!m_auto->GetValue());
}

void WTFFTPanel::OnAutoFrequency()
{
    FollowAutoBox();
}

void WTFFTPanel::OnPageChanged(wxBookCtrlEvent& event)
{
    // The fundamental frequency controls are usable only with the page at index 0. Coming back
    // restores the box from m_anyFrequency, because enabling it outright would offer "auto"
    // without a measured value.
    if (event.GetSelection() != 0) {
        m_auto->Enable(false);
        m_channel->Enable(false);
        m_frequency->Enable(false);
    } else {
        m_auto->Enable(m_anyFrequency);
        FollowAutoBox();
    }
    event.Skip();
}

void WTFFTPanel::FillValueTypes(WTKMXBase* driver)
{
    std::vector<int> channels;
    // With a driver the channels come from the instrument, power channels before calculated ones;
    // without one, from the parameters, physical before linked. Both driver queries run between
    // FRMT 0 and FRMT 1.
    if (driver) {
        driver->SendCommand("FRMT 0");
        channels = driver->GetPowerChannels();
        for (int c : driver->GetCalculatedChannels())
            channels.push_back(c);
        driver->SendCommand("FRMT 1");
    } else {
        for (uint32_t c : m_params.physicalchannels)
            channels.push_back(int(c));
        for (uint32_t c : m_params.linkedchannels)
            channels.push_back(int(c));
    }
    static const char groups[][2] = {{'I', 'A'}, {'I', 'P'}, {'U', 'A'}, {'U', 'P'}, {'P', 'A'}, {'Q', 'A'}, {'S', 'A'}};
    m_types.clear();
    wxArrayString texts;
    // m_types and texts must grow in step, since a selected list index is used directly on
    // m_types. With channels 1 and 2 there are 14 entries: I A 1 at 0, I A 2 at 1, I P 1 at 2, U A
    // 2 at 5.
    for (const auto& g : groups)
        for (int c : channels) {
            m_types.emplace_back(g[0], g[1], c);
            texts.Add(m_types.back().GetQuery());
        }
    m_selection->SetChoices(texts, 1);
}

// NaN means that "auto" has no channel selected or no measured value for it. Typed text goes
// through atof, which gives 0 for an empty or unreadable field, so a finite result is not
// necessarily a usable frequency.
float WTFFTPanel::GetFundamentalFrequency() const
{
    if (m_auto->GetValue()) {
        const int i = m_channel->GetSelection();
        if (i < 0 || size_t(i) >= m_params.basefrequencies.size())
            return std::numeric_limits<float>::quiet_NaN();
        return m_params.basefrequencies[size_t(i)];
    }
    return float(std::atof(m_frequency->GetValue().utf8_str()));
}

int WTFFTPanel::GetMaximumHarmonic() const
{
    return m_harmonics->GetValue();
}

int WTFFTPanel::GetInterharmonics() const
{
    return m_interharmonics->GetValue();
}

std::vector<WTWaveRequest> WTFFTPanel::GetWaveRequests() const
{
    std::vector<WTWaveRequest> out;
    auto need = [&out](char type, int channel) {
        for (const WTWaveRequest& w : out)
            if (w.type == type && w.channel == channel)
                return;
        out.emplace_back(type, channel, -10000000, 10000000);
    };
    for (int index : m_selection->GetSelectedIndices()) {
        const WTHarmRequest& t = m_types[size_t(index)];
        if (t.quantity == 'I' || t.quantity == 'P' || t.quantity == 'Q' || t.quantity == 'S')
            need('i', t.channel);
        if (t.quantity == 'U' || t.quantity == 'P' || t.quantity == 'Q' || t.quantity == 'S')
            need('u', t.channel);
    }
    return out;
}

// The F request comes first even when nothing is selected, so the result is never empty and the
// selected value number k stands at k + 1.
std::vector<WTHarmRequest> WTFFTPanel::GetHarmRequests() const
{
    std::vector<WTHarmRequest> out{WTHarmRequest('F', 'F', 0)};
    for (int index : m_selection->GetSelectedIndices())
        out.push_back(m_types[size_t(index)]);
    return out;
}

} // namespace ovk
