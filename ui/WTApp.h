#pragma once

#include "core/WTAppContext.h"
#include "appbase/WTStartupArgs.h"

#include <wx/app.h>

#include <atomic>
#include <functional>

class wxConfigBase;
class wxLocale;

namespace ovk {

class WTMainWindow;

// The controller's application object. Its start-up prepares everything the main frame takes
// for granted (file systems, images, configuration store, working directory, command line,
// language and catalogue, numeric C locale), then builds and shows the main frame and opens a
// recording or project named on the command line. It owns the configuration store and the
// locale for the life of the program and serves the headless libraries through WTAppContext.
class WTApp : public wxApp, public WTAppContext
{
public:
    // Builds the main frame. The default builds WTStartFrame; the controller's main frame
    // registers its own before the toolkit starts (see main.cpp).
    using MainWindowFactory = std::function<WTMainWindow*()>;
    static void SetMainWindowFactory(MainWindowFactory factory);

    WTApp();
    ~WTApp() override;

    bool OnInit() override;
    int OnExit() override;
    // Each handling in the brackets a program installed (WTDispatchHooks).
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
    void ProcessPendingEvents() override;

    // Creates the locale for the language stored under "/misc/language" and adds the catalogue
    // "wattora_de" (looked up below the working directory); whether the catalogue was added.
    bool InitLocale();

    // WTAppContext.
    wxString GetExecutableDir() const override;
    wxString GetLanguageCode() const override;
    wxString MakeAppPath(const wxString& path) const override;

    wxConfigBase* GetConfig() const { return m_config; }
    // The main frame sets this during its construction when it cannot go on.
    void SetAbortStartup(bool abort) { m_abortStartup = abort; }
    bool IsRecordingNamed() const { return m_recordingNamed; }
    bool IsProjectNamed() const { return m_projectNamed; }
    const wxString& GetInputFile() const { return m_inputFile; }

    // True after the version switch ended the start-up (the program then exits with 0).
    static bool EndedByVersionSwitch();

    // The full path of the running program file.
    static wxString GetModulePath();

private:
    void DeleteConfigAndLocale();
    void StoreLanguage(const WTStartupArgs& args);
    // SIGTERM, SIGINT and SIGHUP (a logout, a closed terminal) end the program as a quit
    // from the menu would. The toolkit calls this from the event loop, not in the signal.
    static void OnQuitSignal(int signal);

    bool m_recordingNamed = false;
    bool m_projectNamed = false;
    wxConfigBase* m_config = nullptr;
    wxLocale* m_locale = nullptr;
    bool m_abortStartup = false;

    wxString m_inputFile;
    // Mirrors of "/paths/appdir" and "/misc/language", which only the start-up writes, so
    // that worker threads can ask for them without touching the store.
    wxString m_appDir;
    std::atomic<int> m_language{56};
};

} // namespace ovk

wxDECLARE_APP(ovk::WTApp);
