// The sampling dialog under Xvfb: the value selection's limits, the fundamental-frequency
// choice, the sampled channels the value types need, and the start button's refusals, each of
// which keeps the dialog open, against a simulated instrument on a pseudo-terminal.
#include "instrument/drivers/WTKMXBase.h"
#include "instrument/drivers/WTSamplingCapture.h"
#include "instrument/tests/SimDriver.h"
#include "recording/dialogs/WTFFTPanel.h"
#include "recording/dialogs/WTSamplingDialog.h"
#include "recording/dialogs/WTValueSelectionPanel.h"
#include "tests/support/WTGuiTestUtil.h"
#include "appbase/modal/WTTestHooks.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <cmath>
#include <limits>

using namespace ovk;

namespace {

// Works the sampling dialog through its real wx controls: synthetic events go in, and the results
// come back through the panels' getters. SamplingGui supplies a host frame with the test hooks
// active, which is enough for the panel tests. SamplingDialogOnSim puts a simulated instrument
// under it and a capture whose settings are read before a dialog is built on it. The dialog tests
// queue their clicks before ShowModal, so that these run inside the modal loop, and look at the
// outcome once it has returned.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Setting a list box selection from code sends no event, so the double click is built by hand. The
// row goes into both the selection and the event, and ProcessEvent runs the handler before this
// returns.
void DoubleClick(wxListBox* list, int row)
{
    list->SetSelection(row);
    wxCommandEvent ev(wxEVT_LISTBOX_DCLICK, list->GetId());
    ev.SetEventObject(list);
    ev.SetInt(row);
    list->GetEventHandler()->ProcessEvent(ev);
}

// The search is bound to the given dialog, so a button with the same id elsewhere is not found. A
// failed assertion leaves this helper only; the calling test runs on, already marked as failed.
void Press(wxWindow* dialog, int id)
{
    auto* button = dynamic_cast<wxButton*>(wxWindow::FindWindowById(id, dialog));
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Channels are numbered from 1 in step with the frequencies, and sync is such a number, not an
// index: with {50, 49.9, 50.1} and sync 2 the synchronising channel is the one at 49.9 Hz.
WTWaveformParams Params(std::vector<float> frequencies, int sync)
{
    WTWaveformParams p;
    for (size_t i = 0; i < frequencies.size(); ++i)
        p.physicalchannels.push_back(uint32_t(i + 1));
    // Moved only now, because the loop above still needs the vector's size.
    p.basefrequencies = std::move(frequencies);
    p.syncchannel = sync;
    return p;
}

class SamplingGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WTTestHooks::Activate();
        frame = new wxFrame(nullptr, wxID_ANY, "host");
        frame->Show();
    }
    void TearDown() override
    {
        // Destroying a top-level window only queues its deletion, so events are pumped before the
        // hooks are taken away.
        frame->Destroy();
        test::PumpFor(10);
        WTTestHooks::Deactivate();
    }
    // The frame at the panel's own size, as the sampling dialog fits it: left at the frame's
    // first size, the lists are squeezed below their minimum and GTK warns at the layout.
    template <class Panel> Panel* Fitted(Panel* panel)
    {
        frame->Fit();
        return panel;
    }
    wxFrame* frame = nullptr;
};

TEST_F(SamplingGui, ValueSelectionKeepsLimitAndOrder)
{
    auto* panel = Fitted(new WTValueSelectionPanel(frame));
    wxArrayString names;
    for (const char* n : {"HIAM1", "HIPH1", "HUAM1", "HPAM1"})
        names.Add(n);
    panel->SetChoices(names, 1);
    DoubleClick(panel->GetAvailableList(), 0);
    DoubleClick(panel->GetAvailableList(), 0); // limit 1: once
    DoubleClick(panel->GetAvailableList(), 2);
    DoubleClick(panel->GetAvailableList(), 3);
    // The indices are rows of the available list. The second click on row 0 is refused by the
    // limit, so it adds no second 0.
    EXPECT_EQ(panel->GetSelectedIndices(), std::vector<int>({0, 2, 3}));
    // Here the row counts within the chosen list: row 1 of {0, 2, 3} is index 2, which leaves {0,
    // 3}.
    DoubleClick(panel->GetChosenList(), 1); // the second of three
    EXPECT_EQ(panel->GetSelectedIndices(), std::vector<int>({0, 3}));
    ASSERT_EQ(panel->GetChosenList()->GetCount(), 2u);
    EXPECT_EQ(panel->GetChosenList()->GetString(0), "HIAM1");
    EXPECT_EQ(panel->GetChosenList()->GetString(1), "HPAM1");
    // Limit 2 lets an entry in twice; a new list empties the chosen one.
    panel->SetChoices(names, 2);
    EXPECT_TRUE(panel->GetSelectedIndices().empty());
    // Three clicks against a limit of 2: the third is refused.
    for (int k = 0; k < 3; ++k)
        DoubleClick(panel->GetAvailableList(), 1);
    EXPECT_EQ(panel->GetSelectedIndices(), std::vector<int>({1, 1}));
    // No selection: nothing happens.
    panel->GetChosenList()->SetSelection(wxNOT_FOUND);
    panel->RemoveSelected();
    EXPECT_EQ(panel->GetSelectedIndices().size(), 2u);
}

TEST_F(SamplingGui, FundamentalFrequencyChoice)
{
    // Here selected is a row of the channel choice, with -1 for none, while sync is a channel
    // number: sync 2 selects row 1. With {NaN, 60} and sync 1 the choice stays on row 0 although
    // channel 2 has 60 Hz; the automatic box is then enabled but unchecked, and the typed 50
    // counts.
    struct Case
    {
        std::vector<float> frequencies;
        int sync;
        int selected;
        bool autoChecked, autoEnabled;
        float fundamental;
    } cases[] = {
        {{50, 49.9f, 50.1f}, 2, 1, true, true, 49.9f},
        {{50, kNaN, 50.1f}, 2, 0, true, true, 50}, // the sync channel has no frequency
        {{kNaN, kNaN}, 1, 0, false, false, 50},    // none has: the typed 50.0
        {{kNaN, 60}, 1, 0, false, true, 50},
        {{}, 1, -1, false, false, 50},             // no channel at all
    };
    for (const Case& c : cases) {
        auto* panel = Fitted(new WTFFTPanel(Params(c.frequencies, c.sync), nullptr, frame));
        EXPECT_EQ(panel->GetChannelChoice()->GetSelection(), c.selected);
        EXPECT_EQ(panel->GetAutoBox()->GetValue(), c.autoChecked);
        EXPECT_EQ(panel->GetAutoBox()->IsEnabled(), c.autoEnabled);
        // The typed field and the automatic box exclude each other: the field can be edited
        // exactly when the box is unchecked.
        EXPECT_EQ(panel->GetFrequencyField()->IsEnabled(), !c.autoChecked);
        EXPECT_FLOAT_EQ(panel->GetFundamentalFrequency(), c.fundamental);
        // A child window is deleted at once, unlike a frame, so the next Fit sizes the frame for
        // the next panel alone.
        panel->Destroy();
    }
    auto* panel = Fitted(new WTFFTPanel(Params({50}, 1), nullptr, frame));
    // SetValue on a check box sends no event, so the typed frequency has to count without a click
    // handler having run.
    panel->GetAutoBox()->SetValue(false);
    for (const char* text : {"abc", "", "0"}) {
        panel->GetFrequencyField()->SetValue(text);
        // Text without a number, empty text and a typed zero all read as 0, the value that stands
        // for no usable fundamental.
        EXPECT_FLOAT_EQ(panel->GetFundamentalFrequency(), 0) << text;
    }
    // A leading number is enough; the unit typed after it is ignored.
    panel->GetFrequencyField()->SetValue("60.5Hz");
    EXPECT_FLOAT_EQ(panel->GetFundamentalFrequency(), 60.5f);
}

TEST_F(SamplingGui, ValueTypesNeedTheirChannelsOnce)
{
    WTWaveformParams p = Params({50, 50}, 1);
    p.linkedchannels = {5};
    auto* panel = Fitted(new WTFFTPanel(p, nullptr, frame));
    const std::vector<WTHarmRequest>& types = panel->GetValueTypes();
    // The list runs group by group, with the linked channel 5 after the physical ones. Row 4 = 1 x
    // 3 + 1 is the second group's channel 2, and row 20 = 6 x 3 + 2 the last group's channel 5.
    ASSERT_EQ(types.size(), 21u); // seven groups over channels 1, 2, 5
    EXPECT_EQ(panel->GetSelection()->GetAvailableList()->GetString(0), "HIAM1");
    EXPECT_EQ(panel->GetSelection()->GetAvailableList()->GetString(4), "HIPH2");
    EXPECT_EQ(panel->GetSelection()->GetAvailableList()->GetString(20), "HSAM5");
    auto choose = [&](const char* text) {
        const int row = panel->GetSelection()->GetAvailableList()->FindString(text);
        ASSERT_NE(row, wxNOT_FOUND) << text;
        DoubleClick(panel->GetSelection()->GetAvailableList(), row);
    };
    choose("HIAM2");
    choose("HPAM2");
    // A power needs both the current and the voltage of its channel. HIAM2 has already asked for
    // i2, so HPAM2 adds just u2, and HUPH2 further down adds nothing.
    std::vector<WTWaveRequest> waves = panel->GetWaveRequests();
    ASSERT_EQ(waves.size(), 2u);
    EXPECT_EQ(waves[0].GetName(), "i2");
    EXPECT_EQ(waves[1].GetName(), "u2");
    EXPECT_EQ(waves[0].startidx, -10000000);
    EXPECT_EQ(waves[0].endidx, 10000000);
    choose("HUPH2");
    EXPECT_EQ(panel->GetWaveRequests().size(), 2u);
    // The frequency axis is put in front of the three chosen types, hence four requests.
    const std::vector<WTHarmRequest> harm = panel->GetHarmRequests();
    ASSERT_EQ(harm.size(), 4u);
    EXPECT_EQ(harm[0], WTHarmRequest('F', 'F', 0));
    EXPECT_EQ(harm[3], WTHarmRequest('U', 'P', 2));
}

// The dialog over a simulated KMX6: every refusal shows its box and keeps the dialog open
// with the entries; then a set-up that works ends it with 5100 and the sample count.
class SamplingDialogOnSim : public SamplingGui, public wttest::SimDriver
{
protected:
    void SetUp() override
    {
        // The window side comes first, then the simulator, which provides the driver the capture
        // is built on.
        SamplingGui::SetUp();
        SimDriver::Start("KMX6", "dlg");
        capture = std::make_unique<WTSamplingCapture>(driver.get(), nullptr);
        ASSERT_EQ(capture->ReadSettings(), 0) << capture->GetLastError();
    }
    void TearDown() override
    {
        // The capture was given a raw pointer to the driver, so it goes before the simulator is
        // stopped.
        capture.reset();
        Stop();
        SamplingGui::TearDown();
    }
    std::unique_ptr<WTSamplingCapture> capture;
};

TEST_F(SamplingDialogOnSim, EachRefusalKeepsTheDialogOpen)
{
    WTSamplingDialog dialog(capture.get(), frame, wxID_ANY, "Select sampling values to transfer");
    WTFFTPanel* panel = dialog.GetSpectrumPanel();
    std::vector<wxString> boxes;
    std::vector<bool> stillOpen;
    // Emptying the records first ties the box read afterwards to this very press. Whether the
    // dialog is still modal is noted at once, since after ShowModal the answer would be the same
    // for all presses.
    auto press = [&] {
        WTTestHooks::TakeRecords();
        Press(&dialog, WTFFTPanel::kStartId);
        const std::vector<WTTestHooks::Record> records = WTTestHooks::TakeRecords();
        boxes.push_back(records.empty() ? wxString("none") : records.back().message);
        stillOpen.push_back(dialog.IsModal());
    };
    int result = 0;
    // Queued before ShowModal and run by its event loop. Capturing locals by reference works
    // because ShowModal keeps this stack frame alive until the dialog ends.
    dialog.CallAfter([&] {
        press(); // nothing chosen
        DoubleClick(panel->GetSelection()->GetAvailableList(), 0); // HIAM1
        // With the box checked the frequency would come from the channel, and the text typed below
        // would not be read.
        panel->GetAutoBox()->SetValue(false);
        panel->GetFrequencyField()->SetValue("abc");
        press(); // no fundamental
        panel->GetFrequencyField()->SetValue("50");
        // 100000 harmonics of 50 Hz need 10 MHz, and 10000 interharmonics need 10001 periods,
        // about 200 s: some 2 x 10^9 samples per channel.
        panel->GetHarmonicField()->SetValue(100000);
        panel->GetInterharmonicField()->SetValue(10000);
        press(); // beyond any memory
        panel->GetHarmonicField()->SetValue(2000);
        panel->GetInterharmonicField()->SetValue(0);
        press(); // 200 kHz: above the KMX6's rate
        test::CaptureWindow(&dialog, "sampling-dialog");
        // 40 x 2 x 50 Hz is 4 kHz, which the instrument can sample.
        panel->GetHarmonicField()->SetValue(40);
        press(); // programs the instrument and ends the dialog
    });
    result = dialog.ShowModal();
    // Asserted before the indexing below, which would read past the end had a press been lost.
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0], "You must select at least one sampling value type.");
    EXPECT_EQ(boxes[1], "The fundamental frequency must be a positive number of Hz.");
    EXPECT_TRUE(boxes[2].StartsWith("The recording would need more sampling values")) << boxes[2];
    EXPECT_TRUE(boxes[3].StartsWith("The required recording rate is too high.")) << boxes[3];
    EXPECT_EQ(boxes[4], "none");
    EXPECT_EQ(stillOpen, std::vector<bool>({true, true, true, true, false}));
    EXPECT_EQ(result, WTSamplingDialog::kOk);
    EXPECT_EQ(dialog.GetMeasuringMode(), 3);
    const WTWaveformParams& p = capture->GetWaveformParams();
    EXPECT_EQ(p.maximumharmonic, 40);
    EXPECT_FLOAT_EQ(p.fundamentalfrequency, 50);
    // One period at the rate in use, rounded up, plus 20 margin samples: a rate of 7000 would give
    // 140 + 20 = 160. The product is cast to float before the ceiling, because a double could
    // round up differently.
    EXPECT_EQ(dialog.GetNumberOfSamples(), int(std::ceil(float(p.recordrate * (1.0f / 50)))) + 20);
    ASSERT_EQ(dialog.GetWaveRequests().size(), 1u);
}

TEST_F(SamplingDialogOnSim, AbortGivesNoSamples)
{
    WTSamplingDialog dialog(capture.get(), frame, wxID_ANY, "Select sampling values to transfer");
    // Abort is pressed inside the modal loop as well, with nothing chosen, and has to end the
    // dialog without a refusal.
    dialog.CallAfter([&] { Press(&dialog, WTFFTPanel::kAbortId); });
    EXPECT_EQ(dialog.ShowModal(), WTSamplingDialog::kCancel);
    EXPECT_EQ(dialog.GetNumberOfSamples(), 0);
    EXPECT_EQ(capture->GetWaveformParams().maximumharmonic, 0); // untouched without a start
}

} // namespace
