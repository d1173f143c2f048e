// The problem report from the controller's menu, in-process under Xvfb against a simulator on
// a pseudo-terminal: the freeze box, the form, the file choice answered through the test
// hooks, the PDF written and handed to the viewer (a script standing in for it); the form's
// texts are kept for the next report, also when its file choice is cancelled.
#include "controller/WTCtrl.h"
#include "controller/WTCtrlReport.h"
#include "controller/core/WTCommandRules.h"
#include "tests/support/WTSimInstrument.h"
#include "instrument/io/KMXLinkLimits.h"
#include "service/gui/ErrorReportDialog.h"
#include "service/tests/ReportTestUtil.h"
#include "tests/support/WTGuiTestUtil.h"
#include "ui/WTLogWnd.h"
#include "appbase/modal/WTTestHooks.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/textfile.h>

#include <sys/stat.h>

using namespace ovk;
using wttest::SimInstrument;

namespace {

class Report : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WTTestHooks::Activate();
        ASSERT_TRUE(wxSetWorkingDirectory(wttest::AppDir()));
        const wxString path = wttest::TempDir() + "/report.ini";
        if (wxFileExists(path))
            wxRemoveFile(path);
        delete wxConfigBase::Set(new wxFileConfig("t", "", path, "", wxCONFIG_USE_LOCAL_FILE));
        // The shipped template asks only what the instrument answers: a limit only a broken
        // link runs out.
        KMXLinkLimits l;
        l.writeMs = l.answerMs = l.opcMs = l.blockReadMs = 60000;
        l.serialSettleMs = 0;
        KMXLinkLimits::Set(l);
        // The viewer: a script that writes down the arguments it was started with.
        viewer = wttest::TempDir() + "/viewer.sh";
        viewed = wttest::TempDir() + "/viewed.txt";
        if (wxFileExists(viewed))
            wxRemoveFile(viewed);
        {
            wxTextFile script(viewer);
            script.Create();
            script.AddLine("#!/bin/sh");
            // Moved into place once written: the test waits for the file and reads it at once.
            script.AddLine("printf '%s\\n' \"$#\" \"$@\" > '" + viewed + ".part' && mv '" + viewed + ".part' '" +
                           viewed + "'");
            script.Write();
        }
        ::chmod(viewer.utf8_string().c_str(), 0700);
        wxSetEnv("WATTORA_PDF_VIEWER", viewer);
        frame = new WTCtrl();
        ASSERT_FALSE(frame->IsStartupAborted());
        wxTheApp->SetTopWindow(frame);
        frame->Show();
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        test::PumpFor(50);
        delete wxConfigBase::Set(nullptr);
        KMXLinkLimits::Restore();
        WTTestHooks::Deactivate();
        wxUnsetEnv("WATTORA_PDF_VIEWER");
    }
    bool Logged(const wxString& text)
    {
        for (const WTLogEntry& e : frame->GetLogWindow()->GetEntries())
            if (e.text.Contains(text))
                return true;
        return false;
    }
    // Answers the form with texts and remembers what it showed first.
    void AnswerForm(const wxArrayString& texts, int answer = wxID_OK)
    {
        WTTestHooks::SetDialogHandler([this, texts, answer](wxDialog& d) -> int {
            auto* form = dynamic_cast<ErrorReportDialog*>(&d);
            if (!form)
                return wxID_CANCEL;
            shown = form->GetValues();
            form->SetValues(texts);
            return answer;
        });
    }

    WTCtrl* frame = nullptr;
    wxString viewer, viewed;
    wxArrayString shown;
};

wxArrayString Texts(const char* name)
{
    wxArrayString t;
    t.Add(wxString::FromUTF8(name));
    for (const char* s : {"Grüne Meßtechnik", "Hauptstraße 5", "Köln", "Deutschland", "+49 1", "+49 2",
                          "a@example.org", "2026-01-02", "2026-03-04", ""})
        t.Add(wxString::FromUTF8(s));
    return t;
}

} // namespace

TEST_F(Report, TheMenuCommandWritesTheReportShowsItAndKeepsTheFormTexts)
{
    SimInstrument sim("KMX6", "GuiReport");
    ASSERT_EQ(frame->ApplyDevice(DeviceData("OVK,KMX6,12345,4.066", sim.link, 38400, KMX_IF_SERIAL)), 0);
    frame->RefreshCommandStates();
    const std::string pdf = wttest::TempDir() + "/report one.pdf";
    // The service the report goes to is a setting; what it does not set keeps the default.
    wxConfigBase::Get()->Write("/report/company", wxString::FromUTF8("Prüfdienst Nord GmbH"));
    wxConfigBase::Get()->Write("/report/email", "hilfe@example.net");

    WTTestHooks::QueueAnswer(wxOK); // the freeze box
    AnswerForm(Texts("Jürgen Müßig"));
    WTTestHooks::QueueFile(wxString::FromUTF8(pdf));
    sim.Quiet();
    WTTestHooks::PostCommand(WTCommandRules::kProblemReport, frame);
    ASSERT_TRUE(test::PumpUntil([&] { return Logged("Report saved.") || Logged("Action aborted"); }, 120000));
    EXPECT_TRUE(Logged("Report saved."));
    ASSERT_TRUE(test::PumpUntil([&] { return wxFileExists(viewed); }, 60000)) << "the viewer was started";

    bool freeze = false;
    for (const WTTestHooks::Record& r : WTTestHooks::TakeRecords())
        freeze = freeze || (r.kind == "message" && r.caption == "Freeze KMX values");
    EXPECT_TRUE(freeze);
    EXPECT_TRUE(shown.IsEmpty() || shown == wxArrayString(11, wxString())) << "the first form is empty";
    const std::string received = sim.core->GetReceived();
    EXPECT_NE(received.find("GTL\n"), std::string::npos);
    EXPECT_NE(received.find("inim\n"), std::string::npos);
    EXPECT_LT(received.find("GTL\n"), received.find("inim\n")) << "local first, then the values frozen";

    const wxString text = reporttest::PdfText(pdf, "-raw");
    wxString missing;
    EXPECT_TRUE(reporttest::InOrder(text, {"Function fault at a KMX6", wxString::FromUTF8("Name: Jürgen Müßig"),
                                           wxString::FromUTF8("Prüfdienst Nord GmbH"), "Service Street 1",
                                           "hilfe@example.net", "Exact problem description", "Serial number:", "12345",
                                           "General settings", "Channel 01", "Channel 04", "Group A"},
                                    &missing))
        << missing.utf8_string() << "\n" << text.utf8_string();
    wxTextFile args(viewed);
    ASSERT_TRUE(args.Open());
    ASSERT_EQ(args.GetLineCount(), 2u);
    EXPECT_EQ(args[0], "1") << "one argument: the path with its blank, no shell";
    EXPECT_EQ(args[1].utf8_string(), pdf);

    // The second report shows the texts of the first; cancelling its file choice keeps the
    // new texts and writes nothing.
    WTTestHooks::QueueAnswer(wxOK);
    AnswerForm(Texts("Second"));
    WTTestHooks::QueueFiles(wxArrayString());
    WTTestHooks::QueueAnswer(wxOK); // "No file selected!"
    WTTestHooks::PostCommand(WTCommandRules::kProblemReport, frame);
    ASSERT_TRUE(test::PumpUntil([&] { return WTTestHooks::RecordCount() >= 3; }, 60000));
    EXPECT_EQ(shown, Texts("Jürgen Müßig"));
    bool noFile = false;
    for (const WTTestHooks::Record& r : WTTestHooks::TakeRecords())
        noFile = noFile || (r.kind == "message" && r.message == "No file selected!\nSaving aborted.");
    EXPECT_TRUE(noFile);
    test::PumpFor(100);

    WTTestHooks::QueueAnswer(wxOK);
    AnswerForm(Texts("Third"), wxID_CANCEL);
    WTTestHooks::PostCommand(WTCommandRules::kProblemReport, frame);
    ASSERT_TRUE(test::PumpUntil([&] { return WTTestHooks::RecordCount() >= 2; }, 60000));
    EXPECT_EQ(shown, Texts("Second"));
    test::PumpFor(100);
    EXPECT_TRUE(IsDeviceConnected()) << "the main link is back after each report";
    // Neither cancel was the report failing.
    for (const char* error : {"No action started.", "Could not start action"})
        EXPECT_FALSE(Logged(error)) << error;
}

// What the report's fonts cannot print is said before anything is written: a typed "Ω" is a
// question (No opens the form again with its texts, Yes writes them as "?"), a service line
// of the settings with one is a warning naming the line; a long service line keeps both
// columns on the page, and the service's non-ASCII e-mail address makes a readable link.
TEST_F(Report, UnprintableCharactersAreNamedAndLongServiceLinesKeepBothColumns)
{
    SimInstrument sim("KMX8", "GuiReportOmega");
    ASSERT_EQ(frame->ApplyDevice(DeviceData("OVK,KMX8,12345,4.075", sim.link, 38400, KMX_IF_SERIAL)), 0);
    frame->RefreshCommandStates();
    const std::string pdf = wttest::TempDir() + "/report omega.pdf";
    const wxString company = wxString::FromUTF8("Prüfdienst ") + wxString('N', 20) + " " +
                             wxString::FromUTF8("Leistungsmessgeräte Kundendienst und Kalibrierlabor für "
                                                "Oberschwingungen und Flicker Süd GmbH & Co. KG Ende");
    ASSERT_GE(company.length(), 127u);
    wxConfigBase::Get()->Write("/report/company", company);
    wxConfigBase::Get()->Write("/report/street", wxString::FromUTF8("Ωmega-Straße 1"));
    wxConfigBase::Get()->Write("/report/email", wxString::FromUTF8("prüfung@kmx-dienst.example"));

    wxArrayString texts = Texts("Jürgen Müßig");
    texts[10] = wxString::FromUTF8("Der Shunt hat 5 mΩ statt 50 mΩ.");
    int forms = 0;
    WTTestHooks::SetDialogHandler([&](wxDialog& d) -> int {
        auto* form = dynamic_cast<ErrorReportDialog*>(&d);
        if (!form)
            return wxID_CANCEL;
        ++forms;
        shown = form->GetValues();
        if (forms == 1)
            form->SetValues(texts);
        return wxID_OK;
    });
    WTTestHooks::QueueAnswer(wxOK);  // the freeze box
    WTTestHooks::QueueAnswer(wxNO);  // change the texts
    WTTestHooks::QueueAnswer(wxYES); // write them with "?"
    WTTestHooks::QueueFile(wxString::FromUTF8(pdf));
    sim.Quiet();
    WTTestHooks::PostCommand(WTCommandRules::kProblemReport, frame);
    ASSERT_TRUE(test::PumpUntil([&] { return Logged("Report saved.") || Logged("Action aborted"); }, 120000));
    EXPECT_TRUE(Logged("Report saved."));
    EXPECT_EQ(forms, 2) << "No opened the form again";
    EXPECT_EQ(shown, texts) << "with the texts typed";
    std::vector<wxString> questions;
    for (const WTTestHooks::Record& r : WTTestHooks::TakeRecords())
        if (r.kind == "message" && r.caption == "Problem report")
            questions.push_back(r.message);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_TRUE(questions[0].Contains(wxString::FromUTF8("\nProblem description: Ω\n"))) << questions[0];
    EXPECT_TRUE(Logged(wxString::FromUTF8("\"Ω\" of the service address's \"street\""))) << "the settings' line named";

    const wxString text = reporttest::PdfText(pdf, "-raw");
    EXPECT_TRUE(text.Contains("Der Shunt hat 5 m? statt 50 m?.")) << text.utf8_string();
    EXPECT_NE(reporttest::Run("pdfinfo", "-url", pdf, "").find("mailto:pr%C3%BCfung@kmx-dienst.example?subject="),
              std::string::npos);
    const std::vector<reporttest::PdfWord> words = reporttest::PdfWords(pdf);
    for (const reporttest::PdfWord& w : words)
        EXPECT_LE(w.xMax, 200.5) << w.text << " past the right margin";
    EXPECT_EQ(reporttest::Overlap(words), "");
    const reporttest::AddressBlock block = reporttest::ReadAddressBlock(words, 85.5, "Exact", "To");
    EXPECT_TRUE(reporttest::Flat(block.Text(false)).Contains(company)) << block.Text(false);
    EXPECT_TRUE(reporttest::Flat(block.Text(true)).Contains(wxString::FromUTF8("Name: Jürgen Müßig Company: Grüne Meßtechnik")))
        << block.Text(true);
    for (const reporttest::PdfWord& w : block.right)
        EXPECT_LE(w.xMax, 181.5) << w.text;
    if (const char* keep = std::getenv("WT_SCREENSHOT_DIR"))
        wxCopyFile(wxString::FromUTF8(pdf), wxString::FromUTF8(keep) + "/report-omega.pdf");
}
