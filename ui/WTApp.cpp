#include "ui/WTApp.h"

#include "ui/WTDispatchHooks.h"
#include "ui/WTEmbeddedImages.h"
#include "appbase/WTLanguage.h"
#include "appbase/WTSessionBus.h"
#include "ui/WTLog.h"
#include "ui/WTMainWindow.h"
#include "appbase/modal/WTModal.h"
#include "ui/WTStartFrame.h"
#include "appbase/modal/WTTestHooks.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/sysopt.h>

#include <clocale>
#include <malloc.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace ovk {

namespace {

WTApp::MainWindowFactory& Factory()
{
    static WTApp::MainWindowFactory factory;
    return factory;
}

bool g_endedByVersionSwitch = false;

const char* const kAppDirKey = "/paths/appdir";
const char* const kLanguageKey = "/misc/language";
const char* const kLogDebugKey = "/settings/logdebug";

wxString InputKindName(WTInputKind kind)
{
    switch (kind) {
    case WTInputKind::Recording:
        return "recording";
    case WTInputKind::Project:
        return "project";
    default:
        return "none";
    }
}

} // namespace

void WTApp::SetMainWindowFactory(MainWindowFactory factory)
{
    Factory() = std::move(factory);
}

bool WTApp::EndedByVersionSwitch()
{
    return g_endedByVersionSwitch;
}

WTApp::WTApp()
{
    // Before the toolkit starts, which reads the choice once.
    WTSessionBus::QuietWithoutBus();
}

WTApp::~WTApp()
{
    if (&WTAppContext::Get() == this)
        WTAppContext::Install(nullptr);
    DeleteConfigAndLocale();
}

void WTApp::DeleteConfigAndLocale()
{
    delete m_locale;
    m_locale = nullptr;
    if (m_config != nullptr) {
        if (wxConfigBase::Get(false) == m_config)
            wxConfigBase::Set(nullptr);
        delete m_config; // a file store writes itself out here
        m_config = nullptr;
    }
}

void WTApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const
{
    WTDispatchHooks::Scope scope;
    wxApp::CallEventHandler(handler, functor, event);
}

void WTApp::ProcessPendingEvents()
{
    // Posted events handled in one round are one stretch of the window standing still,
    // calls queued with CallAfter among them.
    WTDispatchHooks::Scope scope;
    wxApp::ProcessPendingEvents();
}

bool WTApp::OnInit()
{
    // Not wxApp::OnInit: the toolkit's own command-line handling would print its usage and
    // quit on "-h" or on an option it does not know.
    WTTestHooks::ActivateFromEnvironment();
    // Large buffers (a plug-in's frame may be 16 MiB) come from their own mappings and go back
    // to the system when freed: the allocator's default raises that bound after the first such
    // free, and the memory of every later one then stays with the process.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);

    RegisterFileSystemsAndImages();
    AddEmbeddedImages();

    m_config = new wxFileConfig("Wattora", wxEmptyString, wxEmptyString, wxEmptyString,
                                wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
    // Stored paths are file names as the user chose them; a "$" in one is not a variable.
    m_config->SetExpandEnvVars(false);
    wxConfigBase::Set(m_config);
    wxConfigBase::DontCreateOnDemand();
    WTAppContext::Install(this);
    WTLog::SetDebugEnabled(m_config->ReadBool(kLogDebugKey, false));

    // The application directory. No locale exists yet, so these texts appear as written.
    m_appDir = m_config->Read(kAppDirKey, wxString());
    if (!m_appDir.empty()) {
        if (!wxSetWorkingDirectory(m_appDir))
            WTMessageBox(_("Error setting directory!: ") + m_appDir, _("Message"), wxOK);
    } else if (wxFileExists("dist/kmxcommands.db")) {
        m_appDir = wxGetCwd();
        m_config->Write(kAppDirKey, m_appDir);
        m_config->Flush();
    } else {
        WTMessageBox(_("Error locating application components.\nPlease reinstall Wattora for "
                       "this user."),
                     _("Message"), wxOK);
        std::exit(1);
    }

    wxArrayString arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i]);
    const WTStartupArgs args = ParseStartupArgs(arguments);

    if (args.version) {
        // Where the version goes is ours to choose: standard output, for scripts.
        std::printf("%s\n", static_cast<const char*>(VersionText().utf8_str()));
        std::fflush(stdout);
        g_endedByVersionSwitch = true;
        DeleteConfigAndLocale();
        return false;
    }

    m_inputFile = ResolveInputFile(args.inputFile, wxGetCwd());

    StoreLanguage(args);
    InitLocale();
    std::setlocale(LC_NUMERIC, "C");
    wxSystemOptions::SetOption("msw.remap", 0);
    m_abortStartup = false;

    const WTInputKind kind = ClassifyInputFile(m_inputFile);
    m_recordingNamed = kind == WTInputKind::Recording;
    m_projectNamed = kind == WTInputKind::Project;

    WTMainWindow* main = Factory() ? Factory()() : new WTStartFrame();
    if (m_abortStartup || main == nullptr) {
        DeleteConfigAndLocale();
        return false;
    }
    wxFrame* frame = main->GetFrame();
    frame->Show(true);
    SetTopWindow(frame);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        SetSignalHandler(signal, &WTApp::OnQuitSignal);

    if (m_recordingNamed)
        main->OpenRecording(m_inputFile);
    else if (m_projectNamed)
        main->OpenProject(m_inputFile);

    if (WTTestHooks::IsActive()) {
        WTTestHooks::Report("appdir", wxGetCwd());
        WTTestHooks::Report("input", m_inputFile);
        WTTestHooks::Report("opened", InputKindName(kind));
        WTTestHooks::Report("language", wxString::Format("%d", m_language.load()));
        WTTestHooks::AddCommand("log", [](const wxString& rest) {
            long level = 0;
            if (rest.BeforeFirst(' ').ToLong(&level))
                WTLog::Post(static_cast<int>(level), rest.AfterFirst(' '));
        });
        WTTestHooks::StartCommandPolling();
        WTTestHooks::Report("started", "1");
    }
    return true;
}

void WTApp::StoreLanguage(const WTStartupArgs& args)
{
    // An unknown name gives no language; the system language is stored then, as if the
    // option had not been given.
    int stored = args.languageGiven ? StoredLanguageFromName(args.language) : -1;
    if (stored < 0)
        stored = StoredSystemLanguage();
    m_config->Write(kLanguageKey, static_cast<long>(stored));
    // Plug-ins read the same key from the same store while the controller runs.
    m_config->Flush();
    m_language = stored;
}

bool WTApp::InitLocale()
{
    long stored = kStoredLanguageEnglish;
    if (!m_config->Read(kLanguageKey, &stored)) {
        stored = kStoredLanguageEnglish;
        m_config->Write(kLanguageKey, stored);
    }
    m_language = static_cast<int>(stored);

    delete m_locale;
    m_locale = new wxLocale;
    const int language = StoredLanguageToWx(static_cast<int>(stored));
    if (language == wxLANGUAGE_UNKNOWN)
        return false; // texts stay as written
    {
        // A language the system has no locale for only means English texts: no message.
        wxLogNull quiet;
        m_locale->Init(language, wxLOCALE_LOAD_DEFAULT);
    }
    m_locale->AddCatalogLookupPathPrefix(".");
    wxLogNull quiet;
    return m_locale->AddCatalog("wattora_de");
}

void WTApp::OnQuitSignal(int)
{
    // The first signal closes as the menu does (recording saved, plug-ins asked to close);
    // a second one does not wait for plug-ins that do not answer.
    static int received = 0;
    const bool force = ++received > 1;
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (top == nullptr) {
        if (wxTheApp)
            wxTheApp->ExitMainLoop();
        return;
    }
    // After the handler has returned: a box open in a nested loop gets to finish its turn.
    // The main window hears that the session ends (nobody may be there to answer a question).
    top->CallAfter([top, force] {
        if (force) {
            top->Close(true);
            return;
        }
        wxCloseEvent ending(wxEVT_END_SESSION, top->GetId());
        ending.SetEventObject(top);
        ending.SetCanVeto(true);
        top->GetEventHandler()->ProcessEvent(ending);
    });
}

int WTApp::OnExit()
{
    WTTestHooks::StopCommandPolling();
    DeleteConfigAndLocale();
    return wxApp::OnExit();
}

wxString WTApp::GetModulePath()
{
    return wxStandardPaths::Get().GetExecutablePath().Left(2048);
}

wxString WTApp::GetExecutableDir() const
{
    return DirectoryOfProgram(GetModulePath());
}

wxString WTApp::GetLanguageCode() const
{
    return LanguageCodeOf(m_language.load());
}

wxString WTApp::MakeAppPath(const wxString& path) const
{
    return JoinAppPath(m_appDir, path);
}

} // namespace ovk
