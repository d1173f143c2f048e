#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>
#include <vector>

class wxDialog;
class wxWindow;

namespace ovk {

// The one place where tests take the place of the person in front of the program. Off unless
// a test switches it on:
//  - in-process GUI tests call Activate() and queue answers, read the records, post commands;
//  - end-to-end tests start the real program with the environment variable
//    WATTORA_TEST_HOOKS=<directory>; the program then talks to the test through files there
//    (see ActivateFromEnvironment).
// While active, no modal message box, file dialog or dialog shown through WTModal.h waits for
// a person: each is recorded and answered from the queue (or with its default button), the
// toolkit's log goes to standard error and a toolkit assertion is printed instead of opening
// a dialog.
class WTTestHooks
{
public:
    // Name of the environment variable that switches the hooks on in a real program.
    static constexpr const char* kEnvironmentVariable = "WATTORA_TEST_HOOKS";
    // How often the program looks for new lines in "<directory>/commands".
    static constexpr int kCommandPollMs = 20;

    struct Record
    {
        wxString kind;    // "message", "file" or "dialog"
        wxString caption; // the box's caption, the file dialog's message or the dialog's title
        wxString message; // the box's text (empty for the others)
        long style = 0;
        int answer = 0; // what the hook answered
        wxString folder;  // a file dialog's start folder
        wxString name;    // a file dialog's proposed file name
    };

    static bool IsActive();

    // In-process: switch the hooks on with no directory (nothing is written to files).
    static void Activate();
    // Switch them off and forget queued answers, records, the dialog handler and reports.
    static void Deactivate();

    // When WATTORA_TEST_HOOKS names a directory, activate the hooks with it:
    //  "<dir>/answers"  read line by line as boxes come: "ok", "yes", "no", "cancel",
    //                   "file:<path>" (several paths separated by "|"), "dialog:<id>",
    //                   "hold:<ms>" (the next message box is the toolkit's real one, or the
    //                   next dialog the real dialog, left open for that long and then
    //                   closed with its default button; while it stands, "<dir>/heldbox"
    //                   says "open", then "closed");
    //                   a box with no line left gets its default button, a file dialog
    //                   and a dialog are cancelled.
    //  "<dir>/boxes"    one line per box: kind, caption, message and answer separated by tabs
    //                   (tab, line feed and backslash written as \t, \n, \\).
    //  "<dir>/<key>"    one file per Report(key, value), written whole (temporary file and
    //                   rename), e.g. "appdir", "port", "started".
    //  "<dir>/commands" polled once the main frame is up (StartCommandPolling): a number
    //                   posts that command id to the main frame, "quit" closes the main frame,
    //                   "dump [path]" writes "<dir>/windows" (every top-level window and its
    //                   children: class, label, name, shown/hidden, tab-separated, indented
    //                   by depth), "screenshot <path>" saves a PNG of the main frame's screen
    //                   area once its windows have done the paints they asked for,
    //                   "painted <token>" has every shown window do those paints and then
    //                   writes "<dir>/painted" ("token\t<token>"): a picture of the screen
    //                   taken after it shows what the program drew; further commands through
    //                   AddCommand.
    // Returns whether the hooks are active.
    static bool ActivateFromEnvironment();
    static wxString GetDirectory();

    // Answers for the next boxes, in order (wxOK, wxYES, wxNO, wxCANCEL for message boxes).
    static void QueueAnswer(int answer);
    // The next message box is the toolkit's real one, closed with its default button after
    // `ms` (the answers file's "hold:<ms>").
    static void QueueHold(int ms);
    // For WTModal.cpp: the time the next message box is to stand open, 0 when the hooks answer
    // it at once. A hold is taken by the call; an answer is left for AnswerMessageBox.
    static int TakeHold();
    // The same for a dialog of the programs' own (WTShowModal): shown for `holdMs`, then ended
    // with its default button; recorded as an answered dialog. Returns the button's id.
    static int ShowHeldDialog(int holdMs, wxDialog& dialog);
    // Shows the real box for `holdMs`, records it as an answered one and reports "heldbox".
    static int ShowHeldBox(int holdMs, const wxString& message, const wxString& caption, long style,
                           wxWindow* parent);

    // The next file dialog chooses these paths (none: cancelled).
    static void QueueFiles(const wxArrayString& paths);
    static void QueueFile(const wxString& path);
    // Called for every dialog shown through WTShowModal; returns the dialog's result.
    // Without a handler such a dialog is answered with wxID_CANCEL.
    static void SetDialogHandler(std::function<int(wxDialog&)> handler);

    // The boxes answered so far, oldest first; taking them clears the list.
    static std::vector<Record> TakeRecords();
    static size_t RecordCount();

    // Queues a menu command event with `id` on `target` (default: the application's top
    // window, i.e. the main frame), as if the user had chosen the menu entry.
    static void PostCommand(int id, wxWindow* target = nullptr);

    // The program tells the test something (application directory, plug-in server port).
    static void Report(const wxString& key, const wxString& value);
    static wxString GetReport(const wxString& key);

    // Starts polling "<dir>/commands" (only with a directory); the program stops it in its
    // exit processing, before the toolkit is torn down.
    static void StartCommandPolling();
    static void StopCommandPolling();
    // Adds a command for "<dir>/commands": a line "<name> <rest>" calls handler(rest). The
    // controller registers "log <level> <text>"; later subsystems may add their own.
    static void AddCommand(const wxString& name, std::function<void(const wxString&)> handler);
    // Runs one command line as if it had been read from "<dir>/commands".
    static bool RunCommand(const wxString& line);

    // Writes the window dump that "dump" produces into `path`.
    static bool DumpWindows(const wxString& path);
    // Saves a PNG of `window`'s screen area (default: the top window).
    static bool SaveScreenshot(const wxString& path, wxWindow* window = nullptr);
    // Shows `dialog` long enough for the window system to map and paint it, then saves its
    // picture. Runs a nested loop, so it also works inside an event handler, where a yield
    // would be refused.
    static bool SaveDialogScreenshot(wxDialog& dialog, const wxString& path);

    // For WTModal.cpp.
    static int AnswerMessageBox(const wxString& message, const wxString& caption, long style);
    // Also notes where the dialog starts and the name it proposes ("filedialogs" in the
    // hook folder: message, folder and name, a line each dialog).
    static int AnswerFileDialog(const wxString& message, long style, wxArrayString& paths,
                                const wxString& folder = wxString(), const wxString& name = wxString());
    static int AnswerDialog(wxDialog& dialog);
};

} // namespace ovk
