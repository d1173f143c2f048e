// The problem report with the real controller under Xvfb and a simulated KMX8: the menu
// command, the freeze box, the form and the file choice answered through the test hooks, the
// PDF written and handed to the viewer (a script that writes down its arguments).
#include "tests/support/WTProgramRun.h"
#include "tests/support/WTConnectedRun.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/stopwatch.h>

#include <cstdio>
#include <sys/stat.h>

using wttest::Env;
using wttest::ProgramRun;
using wttest::SimInstrument;

namespace {

constexpr long kWaitLimitMs = 120000; // only a broken report waits this long

wxString PdfText(const wxString& path)
{
    std::string out;
    const std::string command = "pdftotext -raw '" + path.utf8_string() + "' - 2>&1";
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return wxString::FromUTF8(out);
}

} // namespace

TEST(ReportE2E, TheMenuCommandWritesAReportOfTheInstrumentAndShowsIt)
{
    SimInstrument kmx("ReportE2E");
    ProgramRun run("report");
    const wxString viewer = run.home + "/viewer.sh";
    const wxString viewed = run.home + "/viewed.txt";
    // Written aside and moved into place, so the test never reads the file between its creation
    // and the viewer's write.
    wttest::WriteFile(viewer, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + viewed + ".part' && mv '" + viewed +
                                  ".part' '" + viewed + "'\n");
    ::chmod(viewer.utf8_string().c_str(), 0700);
    run.environment.emplace_back("WATTORA_PDF_VIEWER", viewer.utf8_string());
    const wxString pdf = run.home + "/KMX8 report.pdf";

    run.Answer("ok");          // freeze the values
    run.Answer("dialog:5100"); // the form as it stands (empty): OK
    run.Answer("file:" + pdf);
    ASSERT_NO_FATAL_FAILURE(wttest::StartConnected(run, kmx));

    run.Command("1025");
    wxStopWatch watch;
    while (!wxFileExists(viewed) && watch.Time() < kWaitLimitMs)
        wxMilliSleep(50);
    ASSERT_TRUE(wxFileExists(viewed)) << "the viewer was not started";
    EXPECT_EQ(wttest::ReadFile(viewed), pdf + "\n");

    const wxString text = PdfText(pdf);
    size_t at = 0;
    for (const char* part : {"Function fault at a KMX8", "Exact problem description", "Serial number:", "12345",
                                 "General settings", "Channel 01", "Channel 08", "Group A"}) {
        const size_t found = text.find(part, at);
        ASSERT_NE(found, wxString::npos) << part << " in\n" << text.utf8_string();
        at = found;
    }
    EXPECT_EQ(text.find("Channel 09"), wxString::npos) << "the KMX8's template repeats channels 1 to 8 only";
    EXPECT_NE(run.Hook("boxes").find("Freeze KMX values"), wxString::npos);
    EXPECT_TRUE(kmx.core->IsLocal() || kmx.core->GetReceived().find("GTL") != std::string::npos);
    run.Command("quit");
}

// A report the user gives up, at its form or at its file choice, ends without a word: no
// error in the log and no bubble (the file choice's own box says what happened). A settings
// file choice given up afterwards tells its abort once, as a warning, and marks where the
// report's rows would have been.
TEST(ReportE2E, AReportGivenUpAtTheFormOrTheFileChoiceTellsNoError)
{
    SimInstrument kmx("ReportCancel");
    ProgramRun run("report-cancel");
    ASSERT_NO_FATAL_FAILURE(wttest::StartConnected(run, kmx));
    auto bubblesIn = [](const wxString& state) {
        wxArrayString bubbles;
        for (const wxString& line : wxSplit(state, '\n', '\0'))
            if (line.StartsWith("bubble="))
                bubbles.push_back(line);
        return bubbles;
    };
    const wxArrayString before = bubblesIn(run.Hook("state")); // the connection's own

    run.Answer("ok");          // freeze the values
    run.Answer("dialog:5101"); // the form: Cancel
    run.Command("1025");
    run.Answer("ok");          // freeze the values
    run.Answer("dialog:5100"); // the form: OK
    run.Answer("cancel");      // its file choice
    run.Answer("ok");          // "No file selected!"
    run.Command("1025");
    run.Answer("cancel");      // the settings file choice
    run.Command("1024");

    const wxString aborted = "log=1 No file selected!\\nSaving aborted.";
    run.StateWhen([&](auto&) { return run.Hook("state").Contains(aborted); });
    const wxString told = run.Hook("state");
    ASSERT_TRUE(told.Contains(aborted)) << told;
    for (const wxString& line : wxSplit(told, '\n', '\0'))
        EXPECT_FALSE(line.StartsWith("log=0 ")) << line;
    wxArrayString added;
    for (const wxString& bubble : bubblesIn(told))
        if (before.Index(bubble) == wxNOT_FOUND)
            added.push_back(bubble);
    EXPECT_EQ(added, wxArrayString(1, wxString("bubble=No file selected!\\nSaving aborted."))) << told;
    const wxString boxes = run.Hook("boxes");
    EXPECT_NE(boxes.find("No file selected!"), wxString::npos) << boxes;
    EXPECT_EQ(run.WaitForState("connected", "1")["connected"], "1") << "the main link is back";
    run.Command("quit");
}
