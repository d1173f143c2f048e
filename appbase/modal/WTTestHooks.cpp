/*
 * Answers the programs' boxes and dialogs in place of a user and lets a test steer and observe a
 * running program. One shared state holds the queued answers, the records and the reports. A test
 * in the same process fills the queues directly; a test outside works through files in a directory
 * named by the environment, where it appends answers and commands and reads boxes and reports.
 * Queued answers go before the answer file, and a default applies when neither has one. A caller
 * asks for a hold first and for an ordinary answer only when there is none.
 */
#include "appbase/modal/WTTestHooks.h"

#include "appbase/modal/WTHeldBox.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>

namespace ovk {

namespace {

// Runs the lines a test appends to the command file from the event loop, as the program's own
// events are.
class CommandPoller : public wxTimer
{
public:
    explicit CommandPoller(const wxString& path) : m_path(path) {}
    void Notify() override;

private:
    // Worked out once: the poll comes every few milliseconds for the whole run.
    const wxString m_path;
};

struct HookState
{
    bool active = false;
    wxString directory;
    std::deque<int> boxAnswers; // a negative one holds a real box open for that many ms
    // An empty list stands for a cancelled dialog.
    std::deque<wxArrayString> fileAnswers;
    std::function<int(wxDialog&)> dialogHandler;
    std::vector<WTTestHooks::Record> records;
    std::map<wxString, wxString> reports;
    // Byte offsets of the first line not yet used in the answer and command files; they make each
    // line count once.
    wxFileOffset answersRead = 0;
    wxFileOffset commandsRead = 0;
    // Raw on purpose: a toolkit object must not outlive the toolkit in a static destructor;
    // StopCommandPolling deletes it while the toolkit still runs.
    CommandPoller* poller = nullptr;
    std::map<wxString, std::function<void(const wxString&)>> commands;
};

HookState& State()
{
    static HookState state;
    return state;
}

// Keeps a record on one line with its fields apart. Backslashes are doubled so that a reader can
// tell an escaped tab from a backslash followed by "t" in the text.
wxString EscapeField(const wxString& text)
{
    wxString out;
    for (wxUniChar c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

wxString InDirectory(const wxString& name)
{
    return wxFileName(State().directory, name).GetFullPath();
}

// Writes a whole file so that a test polling for it never reads half of it.
bool WriteWholeFile(const wxString& path, const wxString& text)
{
    const wxString temporary = path + ".tmp";
    {
        // The inner block closes the file before the rename; otherwise text still in the buffer
        // could be missing under the final name.
        wxFFile file(temporary, "wb");
        if (!file.IsOpened() || !file.Write(text, wxConvUTF8))
            return false;
    }
    return wxRenameFile(temporary, path, true);
}

// Complete new lines of a file the test appends to, from `offset` on.
std::vector<wxString> ReadNewLines(const wxString& path, wxFileOffset& offset, size_t maxLines)
{
    std::vector<wxString> lines;
    // Polled every few milliseconds while nothing comes: one stat, no open, when the file has
    // not grown.
    struct stat info{};
    if (::stat(path.fn_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= offset)
        return lines;
    wxFFile file(path, "rb");
    // The length is checked again on the open file, because the subtraction below must not become
    // negative: cast to size_t it would ask for a huge buffer.
    if (!file.IsOpened() || file.Length() <= offset || !file.Seek(offset))
        return lines;
    std::string data(static_cast<size_t>(file.Length() - offset), '\0');
    const size_t got = file.Read(data.data(), data.size());
    data.resize(got);
    size_t start = 0;
    while (lines.size() < maxLines) {
        const size_t end = data.find('\n', start);
        // A line without its line feed is still being written. With "ok\nye" only "ok" is
        // returned, the offset moves by 3, and "ye" is read again once it is complete.
        if (end == std::string::npos)
            break;
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(wxString::FromUTF8(line));
        start = end + 1;
    }
    offset += static_cast<wxFileOffset>(start);
    return lines;
}

// The next answer line of an end-to-end test, or empty when there is none; a look leaves it
// for the next read.
wxString NextAnswerLine(bool take = true)
{
    HookState& state = State();
    if (state.directory.empty())
        return wxString();
    // Reading moves only this copy of the offset, which is stored back when the line is taken. An
    // empty line is taken too, but looks to the caller like no answer.
    wxFileOffset at = state.answersRead;
    const std::vector<wxString> lines = ReadNewLines(InDirectory("answers"), at, 1);
    if (take)
        state.answersRead = at;
    return lines.empty() ? wxString() : lines.front();
}

constexpr const char* kHoldPrefix = "hold:";

void Remember(WTTestHooks::Record record)
{
    HookState& state = State();
    if (!state.directory.empty()) {
        // Opened and closed for each record, so a test can read the line as soon as the box is
        // answered. The style and a file dialog's folder and name are kept in the memory record
        // only.
        wxFFile file(InDirectory("boxes"), "ab");
        if (file.IsOpened())
            file.Write(record.kind + "\t" + EscapeField(record.caption) + "\t" +
                           EscapeField(record.message) + "\t" +
                           wxString::Format("%d", record.answer) + "\n",
                       wxConvUTF8);
    }
    state.records.push_back(std::move(record));
}

// The answer of the button Enter would press: a box with wxYES_NO gives wxYES, or wxNO with
// wxNO_DEFAULT. WTHeldBox makes the same choice for a real box, so the two must change together.
int DefaultBoxAnswer(long style)
{
    if (style & wxYES_NO)
        return (style & wxNO_DEFAULT) ? wxNO : wxYES;
    if ((style & wxCANCEL) && (style & wxCANCEL_DEFAULT))
        return wxCANCEL;
    return wxOK;
}

// Letter case does not matter, and a word that is none of the four gives the box's default. The
// word is not compared with the buttons in `style`, so the test must name one the box has.
int BoxAnswerFromLine(const wxString& line, long style)
{
    const wxString word = line.Lower();
    if (word == "ok")
        return wxOK;
    if (word == "yes")
        return wxYES;
    if (word == "no")
        return wxNO;
    if (word == "cancel")
        return wxCANCEL;
    return DefaultBoxAnswer(style);
}

// Has the signature wxWidgets asks of an assertion handler; it returns after printing, so the
// program runs on.
void PrintAssertion(const wxString& file, int line, const wxString& func, const wxString& cond,
                    const wxString& msg)
{
    std::fprintf(stderr, "toolkit assertion %s:%d %s: %s %s\n", (const char*)file.utf8_str(), line,
                 (const char*)func.utf8_str(), (const char*)cond.utf8_str(),
                 (const char*)msg.utf8_str());
}

// Writes one line per window, indented by two spaces a level: class, label, name and visibility,
// then a status bar's fields. Labels are escaped so that one with several lines cannot break this
// layout.
void DumpWindow(wxString& out, wxWindow* window, int depth)
{
    out += wxString(' ', depth * 2);
    out += window->GetClassInfo() ? wxString(window->GetClassInfo()->GetClassName()) : "?";
    out += "\t" + EscapeField(window->GetLabel());
    out += "\t" + EscapeField(window->GetName());
    out += window->IsShown() ? "\tshown" : "\thidden";
    // dynamic_cast, not wxDynamicCast: that casts the pointer to the target class before it
    // checks the type, an invalid downcast for every other window.
    if (auto* bar = dynamic_cast<wxStatusBar*>(window)) {
        for (int i = 0; i < bar->GetFieldsCount(); ++i)
            out += "\t" + EscapeField(bar->GetStatusText(i));
    }
    out += "\n";
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel())
            DumpWindow(out, child, depth + 1);
}

// The paints `window` (every shown top-level window when null) and its children asked for are
// done now: the toolkit paints at a lower priority than the timers, and the command poller is
// one of them.
void FinishPaints(wxWindow* window)
{
    if (window) {
        window->Update();
        return;
    }
    for (wxWindow* top : wxTopLevelWindows)
        if (top->IsShown())
            top->Update();
}

void CommandPoller::Notify()
{
    HookState& state = State();
    // The offset is past the whole batch before its first command runs. A command that runs an
    // event loop of its own may let the timer come again without its lines being run twice.
    for (const wxString& line : ReadNewLines(m_path, state.commandsRead, 100))
        if (!line.empty())
            WTTestHooks::RunCommand(line);
}

// In a real program under test, a toolkit error or assertion must not open a box that nobody
// answers. (In-process GUI tests get the same from their test main.)
void RouteToolkitMessagesToStderr()
{
    delete wxLog::SetActiveTarget(new wxLogStderr); // the toolkit owns the active target
    wxSetAssertHandler(PrintAssertion);
}

} // namespace

bool WTTestHooks::IsActive()
{
    return State().active;
}

// Starts from an empty state, so answers or records left by an earlier test do not reach the next
// one.
void WTTestHooks::Activate()
{
    Deactivate();
    State().active = true;
}

void WTTestHooks::Deactivate()
{
    // Polling ends before the state is cleared, so no poll runs with the directory and the offsets
    // already reset.
    StopCommandPolling();
    HookState& state = State();
    state.active = false;
    state.directory.clear();
    state.boxAnswers.clear();
    state.fileAnswers.clear();
    state.dialogHandler = nullptr;
    state.records.clear();
    state.reports.clear();
    state.commands.clear();
    state.answersRead = 0;
    state.commandsRead = 0;
}

bool WTTestHooks::ActivateFromEnvironment()
{
    wxString directory;
    if (!wxGetEnv(kEnvironmentVariable, &directory) || directory.empty())
        return false;
    Activate();
    // Set after Activate, which clears the directory.
    State().directory = directory;
    RouteToolkitMessagesToStderr();
    return true;
}

wxString WTTestHooks::GetDirectory()
{
    return State().directory;
}

// `answer` is wxOK, wxYES, wxNO or wxCANCEL, all positive; negative entries are reserved for
// QueueHold.
void WTTestHooks::QueueAnswer(int answer)
{
    State().boxAnswers.push_back(answer);
}

void WTTestHooks::QueueFiles(const wxArrayString& paths)
{
    State().fileAnswers.push_back(paths);
}

// An empty path queues an empty list and so a cancelled dialog.
void WTTestHooks::QueueFile(const wxString& path)
{
    wxArrayString paths;
    if (!path.empty())
        paths.push_back(path);
    QueueFiles(paths);
}

void WTTestHooks::SetDialogHandler(std::function<int(wxDialog&)> handler)
{
    State().dialogHandler = std::move(handler);
}

// Hands the records over and leaves none behind, so RecordCount starts again from zero.
std::vector<WTTestHooks::Record> WTTestHooks::TakeRecords()
{
    std::vector<Record> records;
    records.swap(State().records);
    return records;
}

size_t WTTestHooks::RecordCount()
{
    return State().records.size();
}

void WTTestHooks::PostCommand(int id, wxWindow* target)
{
    if (target == nullptr && wxTheApp)
        target = wxTheApp->GetTopWindow();
    if (target == nullptr)
        return;
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(target);
    // Queued, not processed here: the caller returns before the menu handler runs, so a handler
    // that opens a box does not hold it up. wxQueueEvent takes ownership and deletes the event
    // later, hence the clone of the local one.
    wxQueueEvent(target->GetEventHandler(), event.Clone());
}

void WTTestHooks::Report(const wxString& key, const wxString& value)
{
    HookState& state = State();
    if (!state.active)
        return;
    // A later value replaces the earlier one under the same key, in memory and in the file named
    // after the key.
    state.reports[key] = value;
    if (!state.directory.empty())
        WriteWholeFile(InDirectory(key), value);
}

wxString WTTestHooks::GetReport(const wxString& key)
{
    const auto& reports = State().reports;
    // Looked up with find, since operator[] would add an empty entry. A missing report and an
    // empty one both give an empty string.
    const auto it = reports.find(key);
    return it == reports.end() ? wxString() : it->second;
}

void WTTestHooks::StartCommandPolling()
{
    HookState& state = State();
    // Does nothing without a directory to read from, and a second call keeps the running timer.
    if (!state.active || state.directory.empty() || state.poller)
        return;
    state.poller = new CommandPoller(InDirectory("commands"));
    state.poller->Start(kCommandPollMs);
}

void WTTestHooks::StopCommandPolling()
{
    HookState& state = State();
    // Deleting the timer also stops it. A null pointer is fine here, so this may be called when
    // polling never began.
    delete state.poller;
    state.poller = nullptr;
}

// A second handler under a name replaces the first. RunCommand tries numbers and its built-in
// names before this table, so a handler called "dump" would not be reached from there.
void WTTestHooks::AddCommand(const wxString& name, std::function<void(const wxString&)> handler)
{
    State().commands[name] = std::move(handler);
}

// Returns whether the line was understood, not whether it succeeded: a dump that could not be
// written still gives true. "5003" posts that menu id, while "dump /tmp/w" splits at the first
// space into a name and a rest, so a path may contain further spaces.
bool WTTestHooks::RunCommand(const wxString& line)
{
    long id = 0;
    if (line.ToLong(&id)) {
        PostCommand(static_cast<int>(id));
        return true;
    }
    const wxString name = line.BeforeFirst(' ');
    const wxString rest = line.AfterFirst(' ');
    if (name == "quit") {
        // Goes through the window's close event as a user's click would, so the program can still
        // ask or refuse.
        if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
            top->Close();
    } else if (name == "dump") {
        DumpWindows(rest.empty() ? InDirectory("windows") : rest);
    } else if (name == "screenshot") {
        SaveScreenshot(rest);
    } else if (name == "painted") {
        FinishPaints(nullptr);
        // Reported only after the paints are done. The token comes back unchanged, which lets a
        // test tell this answer from that of an earlier command.
        WTTestHooks::Report("painted", "token\t" + rest.BeforeFirst(' ') + "\n");
    } else {
        const auto& commands = State().commands;
        const auto it = commands.find(name);
        if (it == commands.end()) {
            std::fprintf(stderr, "test hooks: unknown command '%s'\n",
                         static_cast<const char*>(line.utf8_str()));
            return false;
        }
        it->second(rest);
    }
    return true;
}

bool WTTestHooks::DumpWindows(const wxString& path)
{
    wxString out;
    for (wxWindow* window : wxTopLevelWindows)
        DumpWindow(out, window, 0);
    return WriteWholeFile(path, out);
}

bool WTTestHooks::SaveDialogScreenshot(wxDialog& dialog, const wxString& path)
{
    // The dialog's first paint comes once the display has mapped it at its size; until then
    // its events are taken here. The limit only costs time when that paint never comes.
    constexpr long kFirstPaintLimitMs = 30000;
    bool painted = false;
    auto onPaint = [&painted](wxPaintEvent& event) {
        painted = true;
        event.Skip();
    };
    // Bound before Show so that the first paint cannot be missed.
    dialog.Bind(wxEVT_PAINT, onPaint);
    dialog.Show();
    dialog.Raise();
    wxGUIEventLoop loop;
    wxStopWatch watch;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // The paint handler only sets a flag and the timer ends the loop, so the skipped event
        // reaches the dialog's own painting first. After the limit the picture is taken all the
        // same.
        if (painted || watch.Time() > kFirstPaintLimitMs)
            loop.Exit();
    });
    timer.Start(10);
    loop.Run();
    timer.Stop();
    // The handler refers to the local `painted` and must not stay bound after this method returns.
    // Unbind needs the same lambda object that was bound.
    dialog.Unbind(wxEVT_PAINT, onPaint);
    return SaveScreenshot(path, &dialog);
}

// Copies the pixels from the screen rather than from the window, so whatever covers the window is
// in the picture too.
bool WTTestHooks::SaveScreenshot(const wxString& path, wxWindow* window)
{
    if (window == nullptr && wxTheApp)
        window = wxTheApp->GetTopWindow();
    if (window == nullptr)
        return false;
    FinishPaints(window);
    const wxRect rect = window->GetScreenRect();
    wxScreenDC screen;
    wxBitmap bitmap(rect.width, rect.height);
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    // Releases the bitmap from the memory DC, which wxWidgets asks for before the bitmap is used
    // elsewhere.
    memory.SelectObject(wxNullBitmap);
    return bitmap.SaveFile(path, wxBITMAP_TYPE_PNG);
}

void WTTestHooks::QueueHold(int ms)
{
    // Stored negated to tell it from an answer: 500 becomes -500. At least 1 is used because zero
    // has no sign and would pass for an answer.
    State().boxAnswers.push_back(-std::max(ms, 1));
}

// Returns the milliseconds to hold the next box, or 0 for none. It removes an entry only when that
// is a hold, so an ordinary answer stays in place for the Answer method called next.
int WTTestHooks::TakeHold()
{
    HookState& state = State();
    if (!state.active)
        return 0;
    if (!state.boxAnswers.empty()) {
        const int answer = state.boxAnswers.front();
        // An ordinary queued answer comes first, so the answer file is not even looked at.
        if (answer >= 0)
            return 0;
        state.boxAnswers.pop_front();
        return -answer;
    }
    const wxString line = NextAnswerLine(false);
    long ms = 0;
    // "hold:1500" gives 1500, the 5 being the length of the prefix. "hold:0" or a hold without a
    // number is no hold and stays in the file.
    if (!line.StartsWith(kHoldPrefix) || !line.Mid(5).ToLong(&ms) || ms <= 0)
        return 0;
    NextAnswerLine();
    return int(ms);
}

int WTTestHooks::ShowHeldBox(int holdMs, const wxString& message, const wxString& caption, long style,
                             wxWindow* parent)
{
    // One key serves both states, so the report shows whether the box is open now. "closed"
    // follows the record, so a test that sees it finds the answer already recorded.
    Report("heldbox", "open\t" + caption + "\n");
    const int answer = WTHeldBox::Show(holdMs, message, caption, style, parent);
    Remember({"message", caption, message, style, answer, {}, {}});
    Report("heldbox", "closed\t" + caption + "\n");
    return answer;
}

// Works as ShowHeldBox does, but the answer is a button's id instead of wxOK or wxYES.
int WTTestHooks::ShowHeldDialog(int holdMs, wxDialog& dialog)
{
    Report("heldbox", "open\t" + dialog.GetTitle() + "\n");
    const int answer = WTHeldBox::ShowDialog(holdMs, dialog);
    Remember({"dialog", dialog.GetTitle(), wxString(), dialog.GetWindowStyle(), answer, {}, {}});
    Report("heldbox", "closed\t" + dialog.GetTitle() + "\n");
    return answer;
}

// TakeHold must have been called before: it removes a hold from the front of the queue, which
// would otherwise be returned here as a negative answer.
int WTTestHooks::AnswerMessageBox(const wxString& message, const wxString& caption, long style)
{
    HookState& state = State();
    int answer = DefaultBoxAnswer(style);
    if (!state.boxAnswers.empty()) {
        answer = state.boxAnswers.front();
        state.boxAnswers.pop_front();
    } else {
        const wxString line = NextAnswerLine();
        if (!line.empty())
            answer = BoxAnswerFromLine(line, style);
    }
    Remember({"message", caption, message, style, answer, {}, {}});
    return answer;
}

int WTTestHooks::AnswerFileDialog(const wxString& message, long style, wxArrayString& paths, const wxString& folder,
                                  const wxString& name)
{
    HookState& state = State();
    paths.clear();
    if (!state.fileAnswers.empty()) {
        paths = state.fileAnswers.front();
        state.fileAnswers.pop_front();
    } else {
        // The line is used up even when it does not begin with "file:", and the dialog then counts
        // as cancelled.
        const wxString line = NextAnswerLine();
        if (line.StartsWith("file:"))
            paths = wxSplit(line.Mid(5), '|', '\0');
    }
    const int answer = paths.empty() ? wxID_CANCEL : wxID_OK;
    if (!state.directory.empty()) {
        // Notes where the dialog would have started, which the "boxes" file does not hold.
        wxFFile file(InDirectory("filedialogs"), "ab");
        if (file.IsOpened())
            file.Write(EscapeField(message) + "\t" + EscapeField(folder) + "\t" + EscapeField(name) + "\n", wxConvUTF8);
    }
    Remember({"file", message, wxJoin(paths, '|', '\0'), style, answer, folder, name});
    return answer;
}

// The dialog is not shown. A handler set by the test decides alone, and the answer file is read
// only without one; "dialog:5100" returns 5100, which is wxID_OK. Anything else counts as
// cancelled.
int WTTestHooks::AnswerDialog(wxDialog& dialog)
{
    HookState& state = State();
    int answer = wxID_CANCEL;
    if (state.dialogHandler) {
        answer = state.dialogHandler(dialog);
    } else {
        const wxString line = NextAnswerLine();
        long id = 0;
        if (line.StartsWith("dialog:") && line.Mid(7).ToLong(&id))
            answer = static_cast<int>(id);
    }
    Remember({"dialog", dialog.GetTitle(), wxString(), dialog.GetWindowStyle(), answer, {}, {}});
    return answer;
}

} // namespace ovk
