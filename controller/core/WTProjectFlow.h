#pragma once

// The controller's project commands: new, open, save, save as, the save prompt when a project
// is closed, and the project side of quitting. Replacing the project, opening a recording and
// quitting all wait until every plug-in has closed; the pending flags below carry the chosen
// action across that wait, and OnAllPluginsClosed continues it. Headless: the controller's
// state is reached through WTProjectOwner, the boxes, file dialogs, busy windows and the title
// through WTProjectView, so that a test drives the whole machine with fakes. GUI thread only.

#include "controller/core/WTProject.h"

#include <wx/string.h>

#include <memory>
#include <string>
#include <vector>

namespace ovk {

class DeviceData;
class KMXConfigValueList;
class RecordingTriggerList;

// What the project commands need of the controller.
class WTProjectOwner
{
public:
    virtual ~WTProjectOwner() = default;

    virtual int GetMode() const = 0;
    virtual int32_t GetFlags() const = 0;
    virtual void SetFlags(int32_t bits) = 0;
    virtual void ClearFlags(int32_t bits) = 0;
    virtual bool IsRestricted() const = 0;

    // Plug-ins that named themselves (the ones that owe the handshakes).
    virtual bool HasPlugins() const = 0;
    virtual void StopPlugins() = 0;
    virtual void CloseAllPlugins() = 0;
    // Message 14 to every plug-in, each now owing its configuration; false with none connected.
    virtual bool RequestPluginConfigs() = 0;

    // The instrument.
    virtual bool IsInstrumentConnected() const = 0;
    virtual DeviceData GetConnectedDevice() const = 0;
    virtual void SaveLastDevice(const DeviceData& device) = 0;
    // The results of WTInstrumentConnection::ConnectMatchingDevice.
    virtual int ConnectMatchingDevice(const DeviceData& wanted) = 0;
    // After ConnectMatchingDevice found nothing: searches the device panel's ports for the
    // wanted instrument (model and serial number) and connects it; 0 or 1, -1 when none.
    virtual int SearchMatchingDevice(const DeviceData& wanted) = 0;
    // Every setting the instrument's firmware lists, read from it into `into` (with its
    // identification, date and time); false when nothing could be read.
    virtual bool DownloadSettings(KMXConfigValueList& into) = 0;
    // The project's settings, checked as a settings file's are, written to the instrument.
    virtual void UploadSettings(const KMXConfigValueList& settings) = 0;
    virtual void RefreshValueCatalogue() = 0;

    virtual RecordingTriggerList& GetTriggers() = 0;

    // Starts the scanned plug-in program `program` names with the project slot; false when
    // no plug-in of the scan has that program (a project never decides what runs).
    virtual bool StartProjectPlugin(const wxString& program, int slot) = 0;

    // "Open recording" chose its file and waits for the plug-ins to close: true when it was
    // pending and now goes on.
    virtual bool ContinueOpenRecording() = 0;
    virtual void ForgetOpenRecording() = 0;
    virtual void StopMeasuring() = 0;
};

// What the project commands show.
class WTProjectView
{
public:
    // The levels of the controller's log (WTInstrumentOwner::Level).
    enum Level
    {
        kError = 0,
        kWarning = 1,
        kMessage = 2,
        kErrorBox = 3
    };
    virtual ~WTProjectView() = default;
    // "Do you want to save project '%s'?" (for a project never saved, whether to save the
    // plug-ins as one): wxYES, wxNO or wxCANCEL.
    virtual int AskSaveProject(const wxString& text) = 0;
    // Empty when cancelled. The save dialog asks before it overwrites when `overwritePrompt`.
    virtual wxString ChooseSaveFile(bool overwritePrompt) = 0;
    virtual wxString ChooseOpenFile(const wxString& folder) = 0;
    // A busy window with this text until called with an empty one.
    virtual void ShowBusy(const wxString& text) = 0;
    virtual void Report(int level, const wxString& text) = 0;
    virtual void ShowTitle(const wxString& title) = 0;
    // The main window's position and size and whether the plug-in panel is expanded.
    virtual void GetGeometry(int& x, int& y, int& width, int& height, bool& expanded) const = 0;
    virtual void SetGeometry(int x, int y, int width, int height, bool expanded) = 0;
    // The program ends: the main window goes.
    virtual void DestroyFrame() = 0;
    // The configuration store's "/paths/projectdir".
    virtual wxString GetProjectFolder() const = 0;
    virtual void SetProjectFolder(const wxString& folder) = 0;
};

class WTProjectFlow
{
public:
    // The answer of CloseProject when the project was deleted (the second call).
    static constexpr int kDeleted = -1;
    // The answer of CloseProject while it asks the plug-ins for their configurations to tell
    // whether the project changed since it was saved: the close goes on (or is given up)
    // once the last has answered.
    static constexpr int kComparing = -2;

    WTProjectFlow(WTProjectOwner& owner, WTProjectView* view = nullptr);
    ~WTProjectFlow();
    WTProjectFlow(const WTProjectFlow&) = delete;
    WTProjectFlow& operator=(const WTProjectFlow&) = delete;

    void SetView(WTProjectView* view) { m_view = view; }
    // The program was started with a project on its command line: the first close of that
    // project does not ask to save it.
    void SetStartedWithProject(bool named) { m_startedWithProject = named; }

    // The commands.
    void NewProject();
    int CloseProject();
    int AskSaveProject();
    // "Save project" (1002): asks for a path only when the project has none yet.
    void Save();
    // "Save project as" (1003): always asks for the path; cancelling changes nothing.
    void SaveAs();
    void BeginSaveProject();
    void RequestPluginConfigs();
    void FinishSaveProject();
    void OpenProject(const wxString& path);
    // The close box or "Quit": true to veto (the window stays). A close that cannot be vetoed
    // is not held up here. When the session ends (a termination signal, a logout) nobody
    // answers questions and a recording ends saved: the plug-ins simply close.
    bool OnClose(bool canVeto, bool sessionEnds = false);
    // The last plug-in has closed: the pending action goes on.
    void OnAllPluginsClosed();

    // A plug-in's configuration (message 1) during a save or a close's comparison.
    void AddProjectPlugin(const std::string& program, const std::string& config);
    // The configuration stored for a project slot ("-c n"); false when there is none.
    bool FindProjectConfig(int slot, std::string& config) const;

    void UpdateTitle();
    wxString GetTitle() const;

    const WTProject* GetProject() const { return m_project.get(); }
    WTProject* GetProject() { return m_project.get(); }

    // The pending actions.
    bool IsNewPending() const { return m_newPending; }
    bool IsClosing() const { return m_closing; }
    bool IsOpenPending() const { return m_openPending; }
    const wxString& GetPathToOpen() const { return m_pathToOpen; }
    bool IsQuitPending() const { return m_quitPending; }

    // Lines for the controller's state report (test hooks).
    wxString DescribeState() const;

private:
    void Report(int level, const wxString& text);
    void Busy(const wxString& text);
    // The pending new, open, close and quit actions are given up (a failed or cancelled save).
    void CancelPending();
    // CloseProject's answer carried out: Yes saves (the plug-ins close after), No closes the
    // plug-ins, Cancel ends the close.
    int TakeCloseAnswer(int answer);
    // The last plug-in's configuration came for the close's comparison.
    void FinishComparison();
    // The plug-ins' configurations (as they answered now), the instrument and the trigger
    // program differ from what the project's file holds.
    bool ChangedSinceSave() const;
    void StartProjectPlugins();

    WTProjectOwner& m_owner;
    WTProjectView* m_view;
    std::unique_ptr<WTProject> m_project;
    bool m_newPending = false;
    bool m_closing = false;
    bool m_openPending = false;
    wxString m_pathToOpen;
    bool m_quitPending = false;
    bool m_startedWithProject = false;
    // The plug-in list came from the file (numbered by its slots), not from a save's answers.
    bool m_slotsFromFile = false;
    // The project holds what its file holds (it was saved or opened): a close asks to save it
    // only when something changed since.
    bool m_asInFile = false;
    // A close is collecting the plug-ins' configurations to compare (kComparing).
    bool m_comparing = false;
    std::vector<WTProjectPlugin> m_answers;
};

} // namespace ovk
