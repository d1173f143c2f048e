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
