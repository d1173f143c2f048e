// The recording control against a scripted frame: the additions and refusals of an event
// recording, the start of a recording, the trigger events, and opening a recording for viewing
// with real recording files (a consistent one, one cut off by a crash, an old version).
#include "controller/core/WTCtrlMode.h"
#include "controller/core/WTRecordingControl.h"
#include "controller/core/WTRecordingOwner.h"
#include "controller/core/WTRequestList.h"
#include "core/WTRecordFile.h"
#include "core/WTRecordHeaderBase.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace ovk;

// The value text fills both leading arguments of Set. Leaving both list bounds at -1 makes a plain
// value, so "U" on channel 1 is later expected as "U1", while bounds 5 and 5 turn "UHARM" into
// "UHARM1 (5:5)".
WTRequest Req(const char* value, int channel, int minlist = -1, int maxlist = -1)
{
    WTRequest r;
    r.Set(value, value, KMXModeSet::FromMask(KMXModeSet::AllModes), 2, "", channel, minlist, maxlist);
    return r;
}

// Plays both roles the control talks to, so one object holds the whole scripted state. Answers
// come from the public fields, which a test sets beforehand. Actions append a word and a space to
// `calls`, which lets one string comparison check what happened, in which order, and that nothing
// else did.
class FakeFrame : public WTRecordingSession, public WTRecordingOwner
{
public:
    int GetMode() const override { return mode; }
    void SetMode(int m) override { mode = m; calls += "mode" + std::to_string(m) + " "; }
    int32_t GetFlags() const override { return flags; }
    // Setting and clearing touch just the given bits, so flags a test placed beforehand survive
    // unless the control clears them itself. Tests that need an exact starting state assign
    // `flags` directly.
    void SetFlags(int32_t bits) override { flags |= bits; }
    void ClearFlags(int32_t bits) override { flags &= ~bits; }
    bool HasDeviceCommands() const override { return commands; }
    bool IsKMX2() const override { return kmx2; }
    // Accepts whatever name it is given, so a refusal in these tests can come from the full list
    // but not from the catalogue.
    bool MakeCatalogueRequest(const wxString& value, int channel, WTRequest& r) const override
    {
        r = Req(value.c_str(), channel);
        return true;
    }
    int AddControllerValue(const WTRequest& r) override
    {
        // The check comes before the append, so a refused value leaves no trace in `added`. With a
        // capacity of 1, U1 is taken and I1 gets the full result.
        if (added.size() >= capacity)
            return WTRequestList::RESULT_QUERY_FULL;
        added.push_back(r.GetName().ToStdString());
        return 0;
    }
    // Two values, in this order: they define the columns of the recording files as well, so column
    // 1 is U and each row appended below needs exactly two numbers.
    std::vector<WTRequest> GetBlockRequests() const override { return {Req("DATE_MS", -1), Req("U", 1)}; }
    int ShowProgrammingDialog(const std::vector<WTRequest>& offered) override
    {
        offeredCount = offered.size();
        calls += "program ";
        return programAnswer;
    }
    bool HasDigitalInputsTriggers() const override { return digital; }
    std::vector<WTRequest> GetMeasuringValueRequests() const override { return valueTriggers; }
    // An empty chosen path stands for a cancelled dialog. The comment holds a non-ASCII letter so
    // that a test can see it reach the file header undamaged.
    bool ShowRecordingDialog(const std::vector<WTRequest>&, wxString& path, wxString& comment) override
    {
        calls += "record ";
        path = chosenPath;
        comment = wxString::FromUTF8("Süd");
        return !chosenPath.empty();
    }
    WTRecordFile* CreateRecordFile(const wxString& path) override
    {
        if (!canCreate)
            return nullptr;
        // The frame keeps ownership and hands out a borrowed pointer, valid until the next create
        // or open replaces the file. A failed Create drops the object again, so the caller gets
        // null just as it does when `canCreate` is off.
        file = std::make_unique<WTRecordFile>(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(GetBlockRequests()));
        if (!file->Create(path))
            file.reset();
        return file.get();
    }
    WTRecordFile* GetRecordFile() override { return file.get(); }
    WTRecordFile* OpenRecordFile(const wxString& path, wxString& why) override
    {
        // The previous recording file is given up before the new one is tried, so a failure leaves
        // the frame with none. The reason has to be copied before the reset, since the object that
        // reports it goes away there.
        file = std::make_unique<WTRecordFile>();
        if (!file->Open(path)) {
            why = file->GetLastError();
            file.reset();
        }
        return file.get();
    }
    void StopPlugins() override { calls += "stop "; }
    void CollapsePluginPanel() override { calls += "collapse "; }
    void SendNoSource() override { calls += "nosource "; }
    // Keeps the folder it was offered, so a test can tell that the remembered one was passed on.
    // An empty `openAnswer` means the user cancelled.
    wxString AskRecordingToOpen(const wxString& folder) override
    {
        askedFolder = folder;
        return openAnswer;
    }
    wxString GetRecordFolder() const override { return folder; }
    void SetRecordFolder(const wxString& f) override { folder = f; }
    bool AskYesNo(const wxString& text, const wxString& caption) override
    {
        questions += caption.ToStdString() + "|";
        return yes;
    }
    void SetWriteEveryCycle(bool every) override { calls += every ? "every " : "noevery "; }
    void ShowRecordingToFile(const wxString&) override { calls += "shown "; }
    void LogError(const wxString& text) override { errors += text.ToStdString() + "|"; }

    // The defaults describe an idle controller where everything succeeds and no path is chosen; a
    // test changes just the fields its case depends on.
    int mode = WTCtrlMode::kInteractive;
    int32_t flags = 0;
    bool commands = true, kmx2 = false, digital = false, canCreate = true, yes = true;
    size_t capacity = 100;
    std::vector<std::string> added;
    std::vector<WTRequest> valueTriggers;
    int programAnswer = wxID_OK;
    size_t offeredCount = 0;
    wxString chosenPath, openAnswer, folder = "/last", askedFolder;
    std::unique_ptr<WTRecordFile> file;
    // Errors and question captions each end in "|", so a comparison also shows how many there were
    // and where each one ends.
    std::string calls, errors, questions;
};

class RecordingControl : public ::testing::Test
{
protected:
    wxString Temp(const char* name) { return wxFileName::GetTempDir() + "/" + name; }
    // A saved values recording of `rows` rows, followed by `unsaved` rows the header does not
    // count, as a controller killed during the recording leaves them.
    wxString MakeFile(const char* name, int rows, int unsaved)
    {
        const wxString path = Temp(name);
        int rowSize = 0;
        {
            // The inner scope destroys the writer, so it is gone before the file is reopened for
            // appending. The row size must be taken while its header still exists.
            WTRecordFile out(WTRecordFile::TypeValues, WTRecordFile::CreateHeader(frame.GetBlockRequests()));
            EXPECT_TRUE(out.Create(path));
            // U is 230 plus the row index, so a value read back identifies its row: index 199
            // holds 429. The times advance by 100 per row.
            for (int i = 0; i < rows; ++i)
                EXPECT_TRUE(out.AppendRow(1797328800000LL + i * 100, {1797328800.0, 230.0 + i}));
            EXPECT_TRUE(out.Save());
            rowSize = out.GetHeader()->GetRowSize();
        }
        FILE* f = std::fopen(path.fn_str(), "ab");
        // Whole rows of zero bytes go after the saved data, behind the header's back: 200 saved
        // and 50 unsaved rows give a header that says 200 and a file that holds 250. With
        // `unsaved` at 0 nothing is added and the file stays consistent.
        const std::string bytes(static_cast<size_t>(rowSize) * static_cast<size_t>(unsaved), '\0');
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    // Must stay declared before `control`, which is built with a reference and a pointer to it;
    // members are constructed in declaration order.
    FakeFrame frame;
    WTRecordingControl control{frame, &frame};
};

// Without the event flag neither the programming dialog nor the request list is touched. Comparing
// the flags for equality also shows that the pause set beforehand is cleared and that just the two
// pending bits remain.
TEST_F(RecordingControl, ContinuousRecordingAddsNothingAndStartsTheSwitch)
{
    frame.chosenPath = Temp("cont.wtr");
    frame.flags = WTCtrlMode::kPaused;
    control.StartRecording();
    EXPECT_TRUE(frame.added.empty());
    EXPECT_EQ(frame.calls, "record stop collapse ");
    EXPECT_EQ(frame.flags, WTCtrlMode::kRecordStartPending | WTCtrlMode::kRestartPending);
    ASSERT_TRUE(frame.file);
    EXPECT_EQ(frame.file->GetHeader()->GetComment(), wxString::FromUTF8("Süd"));
}

// Digital input triggers come first, followed by the measured-value triggers in their given order.
// The device kind decides the former: two distance values normally, a single "DIST" for KMX2.
TEST_F(RecordingControl, EventRecordingAddsTheTriggerValues)
{
    struct Case
    {
        bool kmx2;
        std::vector<std::string> added;
    } cases[] = {{false, {"DIST1", "DIST2", "U1", "UHARM1 (5:5)"}}, {true, {"DIST", "U1", "UHARM1 (5:5)"}}};
    for (const Case& c : cases) {
        // A new frame for each case, because `added` accumulates and would carry the first case's
        // values into the second.
        FakeFrame f;
        WTRecordingControl rc(f, &f);
        f.kmx2 = c.kmx2;
        f.digital = true;
        f.flags = WTCtrlMode::kEventRecording;
        f.valueTriggers = {Req("U", 1), Req("UHARM", 1, 5, 5)};
        EXPECT_TRUE(rc.CheckRecordingValues());
        EXPECT_EQ(f.added, c.added);
        EXPECT_EQ(f.offeredCount, 2u) << "the dialog offers the request list's values";
    }
}

TEST_F(RecordingControl, EventRecordingRefusals)
{
    // No command list: nothing is shown.
    frame.flags = WTCtrlMode::kEventRecording;
    frame.commands = false;
    EXPECT_FALSE(control.CheckRecordingValues());
    EXPECT_EQ(frame.errors, "You must request some measuring values first for recording.|");
    EXPECT_EQ(frame.calls, "");

    // Cancelling the programming drops the event kind.
    frame.commands = true;
    // The event flag is not set again here: that the programming dialog appears shows the refusal
    // above left it in place. Cancelling, in contrast, clears it.
    frame.programAnswer = wxID_CANCEL;
    frame.errors.clear();
    control.StartRecording();
    EXPECT_EQ(frame.flags & WTCtrlMode::kEventRecording, 0);
    EXPECT_EQ(frame.calls, "program ") << "no recording dialog after a cancelled programming";

    // A full request list: the values before the failure stay, the kind is dropped.
    frame.flags = WTCtrlMode::kEventRecording;
    frame.programAnswer = wxID_OK;
    frame.valueTriggers = {Req("U", 1), Req("I", 1)};
    // Room for one value out of two: U1 goes in, I1 is refused, and U1 is not taken back.
    frame.capacity = 1;
    EXPECT_FALSE(control.CheckRecordingValues());
    EXPECT_EQ(frame.added, (std::vector<std::string>{"U1"}));
    EXPECT_EQ(frame.flags & WTCtrlMode::kEventRecording, 0);
    EXPECT_NE(frame.errors.find("measuring value queue is full"), std::string::npos);
}

// Both ways of not getting a file must leave the flags alone. `calls` is not cleared in between,
// so the final comparison covers both attempts and would reveal a "stop" from either.
TEST_F(RecordingControl, CancelledDialogOrUnwritableFileChangesNothing)
{
    frame.flags = WTCtrlMode::kStepRecording;
    control.StartRecording(); // no path chosen
    EXPECT_EQ(frame.flags, WTCtrlMode::kStepRecording);
    EXPECT_EQ(frame.calls, "record ");
    // The log shows its texts as HTML: a path is text, never markup.
    frame.chosenPath = Temp("<b>x.wtr");
    frame.canCreate = false;
    control.StartRecording();
    EXPECT_EQ(frame.flags, WTCtrlMode::kStepRecording);
    EXPECT_NE(frame.errors.find("Failed to start record mode. File '"), std::string::npos);
    EXPECT_NE(frame.errors.find("&lt;b&gt;x.wtr"), std::string::npos) << frame.errors;
    EXPECT_EQ(frame.calls, "record record ") << "the run is not stopped";
}

TEST_F(RecordingControl, TriggerEventsOnlyDuringAnEventRecording)
{
    frame.chosenPath = Temp("ev.wtr");
    control.StartRecording();
    frame.calls.clear();
    // The fake does not carry out the pending switch, so the test enters the recording mode by
    // hand.
    frame.mode = WTCtrlMode::kRecording;
    control.OnTriggerStart(); // not an event recording
    EXPECT_EQ(frame.calls, "");
    // Step recording is set along with the event kind so that its removal by the stop can be seen.
    frame.flags = WTCtrlMode::kEventRecording | WTCtrlMode::kStepRecording;
    control.OnTriggerStart();
    EXPECT_EQ(frame.calls, "every shown ");
    // The stop ends the writing of every cycle first, then stops the plug-ins, and leaves the
    // recording paused.
    control.OnTriggerStop();
    EXPECT_EQ(frame.calls, "every shown noevery stop ");
    EXPECT_TRUE(frame.flags & WTCtrlMode::kPaused);
    EXPECT_FALSE(frame.flags & WTCtrlMode::kStepRecording);
    // A measured-value stop fires every cycle it holds: the events queued before the first
    // took effect neither stop the plug-ins again nor switch the writing back on.
    frame.calls.clear();
    control.OnTriggerStop();
    control.OnTriggerStart();
    EXPECT_EQ(frame.calls, "");
    frame.mode = WTCtrlMode::kInteractive;
    frame.calls.clear();
    control.OnTriggerStop(); // a late event after the recording ended
    EXPECT_EQ(frame.calls, "");
}

TEST_F(RecordingControl, OpeningCancelledOrFailedKeepsTheMode)
{
    frame.mode = WTCtrlMode::kInteractive;
    // An empty path makes the control ask the user; `openAnswer` is empty as well, so this is the
    // cancelled case.
    control.OpenRecording(wxString());
    EXPECT_EQ(frame.askedFolder, "/last");
    EXPECT_EQ(frame.mode, WTCtrlMode::kInteractive);
    EXPECT_EQ(frame.calls, "");
    control.OpenRecording(Temp("missing.wtr"));
    EXPECT_EQ(frame.mode, WTCtrlMode::kInteractive);
    EXPECT_NE(frame.errors.find("Error opening file <i>"), std::string::npos);
    EXPECT_EQ(frame.calls, "");

    // The error is HTML: a file name with markup in it shows as written and adds none.
    frame.errors.clear();
    const wxString marked = Temp("<a href=\"kmx://x\">b&c</a>.wtr");
    control.OpenRecording(marked);
    EXPECT_EQ(frame.errors.find("<a "), std::string::npos) << frame.errors;
    // The single "&" in the name must come out as "&amp;" and "<" as "&lt;", each escaped once.
    // The closing "</i>" is the control's own tag and stays markup.
    EXPECT_NE(frame.errors.find("&lt;a href=&quot;kmx://x&quot;&gt;b&amp;c&lt;/a&gt;.wtr</i>"), std::string::npos)
        << frame.errors;
}

// A file that is no recording keeps the permissions hint and says what was found instead, in
// one plain sentence; tried before the plug-ins are given up for it, it changes nothing.
TEST_F(RecordingControl, AFileThatIsNoRecordingSaysWhy)
{
    // The content is a std::string written by its size, because several cases contain NUL bytes at
    // which a C string would end.
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // Bytes as any binary file has them, NULs among them, over several header areas.
    std::string noise(size_t(WTRecordFile::kHeaderSize) * 3, '\0');
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The unsigned
    // arithmetic may wrap, and the byte is taken from the higher bits because the low bits of such
    // a generator repeat quickly.
    uint32_t seed = 12345;
    for (char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    // The expected reasons also fix the order of the checks. The CSV text is too short, lacks a
    // terminator and has the wrong beginning, yet only its length is reported; "big.wtr" is long
    // enough and also begins wrongly, but is reported as not terminated.
    const Case cases[] = {
        {"random.bin", noise, "Reason: the file does not begin with a recording header."},
        {"text.wtr", "<?xml version=\"1.0\"?>\n<head><unclosed>" + std::string(WTRecordFile::kHeaderSize, '\0'),
         "Reason: the file does not begin with a recording header."},
        {"export.csv", "Time;U1\n0.1;230,0\n", "Reason: the file is shorter than a recording header."},
        {"big.wtr", std::string(WTRecordFile::kHeaderSize + 10, 'x'), "Reason: the recording header is not terminated."},
        {"garbage.wtr", std::string("<head") + std::string(WTRecordFile::kHeaderSize, '\0'), "Reason: the file does not begin with a recording header."},
    };
    for (const Case& c : cases) {
        const wxString path = Temp(c.name);
        FILE* f = std::fopen(path.fn_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        std::fclose(f);
        // The trial and the real opening must give the same message and the same lack of side
        // effects, so both run through the checks below from a reset state.
        for (bool tried : {true, false}) {
            frame.errors.clear();
            frame.calls.clear();
            frame.mode = WTCtrlMode::kInteractive;
            if (tried)
                EXPECT_FALSE(control.CheckOpens(path)) << c.name;
            else
                control.OpenRecording(path);
            EXPECT_EQ(frame.mode, WTCtrlMode::kInteractive) << c.name;
            EXPECT_EQ(frame.calls, "") << c.name << ": nothing is stopped or told";
            EXPECT_FALSE(frame.file) << c.name;
            // Including the "|" in the search proves that the message ends with the reason and
            // nothing follows it.
            EXPECT_NE(frame.errors.find("Please check that you have permissions to access the file! " +
                                        std::string(c.reason) + "|"),
                      std::string::npos)
                << c.name << ": " << frame.errors;
            EXPECT_EQ(frame.errors.find(".."), std::string::npos) << frame.errors;
        }
    }
    frame.errors.clear();
    // The counterpart to the refusals: a good file passes silently, and the frame still holds no
    // file because the trial does not go through OpenRecordFile.
    EXPECT_TRUE(control.CheckOpens(MakeFile("good.wtr", 5, 0)));
    EXPECT_EQ(frame.errors, "");
    EXPECT_EQ(frame.calls, "");
    EXPECT_FALSE(frame.file) << "trying it replaces no recording file";
}

// Covers the chosen path from the dialog to the pending view: the folder is remembered, the
// mismatch is asked about, and a Yes brings the count from 200 to 250.
TEST_F(RecordingControl, RecordingCutOffByACrashIsRecovered)
{
    const wxString path = MakeFile("crash.wtr", 200, 50);
    frame.openAnswer = path;
    control.OpenRecording(wxString());
    EXPECT_EQ(frame.folder, wxFileName(path).GetPath());
    EXPECT_EQ(frame.questions, "Inconsistent recording|");
    EXPECT_EQ(frame.calls, "mode0 nosource stop ");
    EXPECT_EQ(frame.flags, WTCtrlMode::kViewRecordPending | WTCtrlMode::kRestartPending);
    ASSERT_TRUE(frame.file);
    EXPECT_EQ(frame.file->GetRowCount(), 250) << "every row on disk is counted again";
    EXPECT_DOUBLE_EQ(frame.file->GetValue(199, 1), 429.0);

    // Answered No, the file stays as it was on disk.
    const wxString other = MakeFile("crash2.wtr", 10, 3);
    FakeFrame f;
    f.yes = false;
    WTRecordingControl rc(f, &f);
    rc.OpenRecording(other);
    EXPECT_EQ(f.questions, "Inconsistent recording|");
    // Reads the file through a separate object, so the check sees the disk and not the state of
    // the control. The count must still disagree: 10 rows in the header, 13 in the file.
    WTRecordFile again;
    ASSERT_TRUE(again.Open(other));
    EXPECT_FALSE(again.CheckRowCount());

    // A consistent recording asks nothing.
    FakeFrame g;
    WTRecordingControl rg(g, &g);
    rg.OpenRecording(MakeFile("fine.wtr", 5, 0));
    EXPECT_EQ(g.questions, "");
}

// The parts are compared as whole numbers: "1.5" is older than "1.06" because 5 is less than 6,
// though both text and decimal order say otherwise. Equal versions are not older, and an empty
// version counts as older.
TEST(RecordingVersion, OlderByNumberNotByText)
{
    struct Case
    {
        const char *a, *b;
        bool older;
    } cases[] = {{"1.05", "1.06", true}, {"1.06", "1.06", false}, {"1.5", "1.06", true},  {"1.10", "1.06", false},
                 {"0.99", "1.06", true}, {"2.0", "1.06", false},  {"", "1.06", true}};
    for (const Case& c : cases)
        EXPECT_EQ(WTRecordingControl::IsVersionOlder(c.a, c.b), c.older) << c.a;
}

} // namespace
