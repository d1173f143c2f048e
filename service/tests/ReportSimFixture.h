#pragma once

// The report tests' instrument: a simulator on a pseudo-terminal, a configuration device on
// it, and what a report thread posts.
#include "instrument/drivers/KMXConfigDevice.h"
#include "instrument/io/KMXLinkLimits.h"
#include "instrument/tests/SimLink.h"
#include "service/KMXConfigCore.h"
#include "service/KMXReportJob.h"
#include "service/KMXReportWalk.h"
#include "service/tests/ReportTestUtil.h"
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPty.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/sstream.h>
#include <wx/translation.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace reporttest {

using namespace ovk;

// What the walk wrote: "# text @pt" for a heading, the cells joined by "|" for a table.
class Recorder : public KMXReportSink
{
public:
    void Table(const wxArrayString& cells) override
    {
        out.push_back(wxJoin(cells, '|', '\0').utf8_string());
    }
    void Heading(const wxString& text, double points) override
    {
        out.push_back("# " + text.utf8_string() + " @" + std::to_string(static_cast<int>(points)));
    }
    std::vector<std::string> out;
};

inline std::unique_ptr<wxFileConfig> Template(const char* text)
{
    wxStringInputStream in(wxString::FromUTF8(text));
    return std::make_unique<wxFileConfig>(in, wxConvUTF8);
}

// For a case whose template asks what the instrument does not know: such a query is answered
// by silence and costs the answer limit.
inline KMXLinkLimits Short()
{
    KMXLinkLimits l = wttest::ShortLimits();
    l.writeMs = 2000;
    l.blockReadMs = 400;
    l.flushMs = 20;
    l.settleMs = 20;
    // The instrument stays silent for good: the line is back in step as soon as the
    // in-step question is answered, which takes no longer than any answer.
    return l;
}

// For a case that expects every answer: a limit only a broken link runs out (a minute, as
// under sanitizers on a loaded machine).
inline KMXLinkLimits Generous()
{
    KMXLinkLimits l = wttest::GenerousLimits();
    l.flushMs = 20;
    l.settleMs = 20;
    return l;
}

class Walk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KMXLinkLimits::Set(Generous());
        core = std::make_unique<KMXSimCore>(KMXSimCore::Options{});
        const char* app = std::getenv("WT_APP_DIR");
        ASSERT_NE(app, nullptr);
        ASSERT_TRUE(core->LoadCatalogue(std::string(app) + "/dist/kmxcommands.db"));
        pty = std::make_unique<KMXSimPty>(*core);
        link = TempPath("ttyReport");
        std::string error;
        ASSERT_TRUE(pty->Open(link, 38400, &error)) << error;
    }
    void TearDown() override
    {
        device.reset();
        pty.reset();
        core.reset();
        KMXLinkLimits::Restore();
    }
    void Connect(const std::string& model, const std::string& maker = "OVK",
                 const std::string& serial = "12345", const std::string& firmware = "4.066")
    {
        core->SetModel(model);
        core->SetIdentity(maker, model, serial, firmware);
        device = std::make_unique<KMXConfigDevice>(DeviceData(KMX_IF_SERIAL, link, 38400));
        ASSERT_EQ(device->Open(), 0) << device->GetLastError();
        device->SetLanguage(1);
        device->SendCommand("FRMT 0");
    }
    std::vector<std::string> Run(const char* text, const wxString& language = "en")
    {
        auto templ = Template(text);
        Recorder sink;
        KMXReportWalk walk(*device, sink, language);
        EXPECT_TRUE(walk.Run(*templ));
        return sink.out;
    }

    std::unique_ptr<KMXSimCore> core;
    std::unique_ptr<KMXSimPty> pty;
    std::unique_ptr<KMXConfigDevice> device;
    std::string link;
};

using Lines = std::vector<std::string>;

class Events : public wxEvtHandler
{
public:
    Events()
    {
        Bind(OVKEVT_PROGRESS, [this](OVKEvent& e) { progress.push_back(e.GetCode()); });
        Bind(OVKEVT_THREAD_END, [this](OVKEvent& e) {
            ended = true;
            code = e.GetCode();
            text = e.GetMessage();
        });
    }
    bool WaitEnd()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            wxAppConsole::GetInstance()->ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ended;
    }
    std::vector<int> progress;
    bool ended = false;
    int code = 99;
    wxString text;
};

inline void WriteArchive(const std::string& path, const std::map<std::string, std::string>& members)
{
    wxFFileOutputStream file(path);
    wxZipOutputStream zip(file);
    for (const auto& [name, text] : members) {
        zip.PutNextEntry(name);
        zip.Write(text.data(), text.size());
    }
    zip.Close();
}

// A whole report of the connected instrument from the shipped templates, written by the
// report thread and saved to pdf; the thread's end code (99 when it did not end).
// The report's language is the configuration core's, as in the program; the texts of the
// program's catalogue (GermanTexts) are the fixed part's.
inline int WriteShippedReport(KMXConfigDevice& device, const std::string& pdf,
                              const wxArrayString& sender, const KMXServiceAddress* service = nullptr)
{
    KMXReportJob job(device, wxString::FromUTF8(pdf), sender, KMXConfigCore().GetLanguage());
    if (service)
        job.GetReport().SetServiceAddress(*service);
    job.SetTemplateArchive(wxString::FromUTF8(std::getenv("WT_APP_DIR")) + "/dist/kmxconfig.rsc");
    Events events;
    ThreadContext context;
    {
        KMXReportThread thread(&context, job, &events);
        if (thread.Start() != 0 || !events.WaitEnd())
            return 99;
    }
    job.Finish(events.code, [](const std::vector<std::string>&) { return true; });
    return events.code;
}

// The program's German catalogue while it lives (the report's own texts are translated on
// its thread, which starts and ends within the scope).
class GermanTexts
{
public:
    explicit GermanTexts(bool on)
    {
        if (!on)
            return;
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(
            wxString::FromUTF8(std::getenv("WT_APP_DIR")));
        auto* translations = new wxTranslations;
        translations->SetLanguage("de");
        loaded = translations->AddCatalog("wattora_de");
        wxTranslations::Set(translations);
    }
    ~GermanTexts() { wxTranslations::Set(nullptr); }
    bool loaded = false;
};

} // namespace reporttest
