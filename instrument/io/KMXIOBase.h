#pragma once

#include "instrument/io/KMXOwedAnswer.h"

#include <wx/string.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace ovk {

// The byte transport under a connection: serial port or GPIB device. Reads served from a
// small buffer of bytes already taken from the interface and not yet handed out, so that an
// answer read up to its line end never swallows the start of the next one.
class KMXIOBase
{
public:
    KMXIOBase() = default;
    KMXIOBase(const KMXIOBase&) = delete;
    KMXIOBase& operator=(const KMXIOBase&) = delete;
    virtual ~KMXIOBase() = default;

    virtual int Close() = 0;
    virtual bool IsOpen() const = 0;

    // Returns at once with what is there: the count, 0 when nothing, negative on an error.
    int Read(char* buffer, size_t length);
    // For a reader with nothing else to do after Read gave nothing: waits at most timeoutMs
    // until bytes may be there. >0 readable (a GPIB board, which waits inside its reads, says
    // so at once), 0 not within the limit, <0 error.
    int WaitForBytes(int timeoutMs);
    // Moves up to length bytes within the time limit; the count moved (negative on an error
    // before anything moved).
    int Readv(char* buffer, size_t length, int timeoutMs);
    int Writev(const char* buffer, size_t length, int timeoutMs);
    // A command of the link's own: a set-up it holds is noted (NoteSetUp).
    int Write(const char* buffer, size_t length)
    {
        NoteSetUp(buffer, length);
        return Writev(buffer, length, 0);
    }
    // Reads up to the end string that lies outside the quote character (0: no quoting);
    // the result holds the answer without the end string. Returns 1 when the end string came,
    // 0 at the time limit (the result then holds what came, or nothing on a buffered GPIB
    // link, which keeps the bytes for the next read), negative on an error.
    virtual int ReadUntilEOS(std::string& result, const std::string& eos, int timeoutMs, char quote);
    // A 250 ms break on a serial line, a device clear on GPIB.
    virtual int Reset() { return 0; }
    // Whether the line's other end is gone (a hang-up or an error on the port), asked of the
    // interface alone: nothing is sent and no byte is taken, so it costs the instrument
    // nothing and may be asked while another thread reads. A bus that cannot tell says no.
    virtual bool IsHungUp() { return false; }
    // Takes an answer that was refused off the line: drops up to count bytes (its announced
    // data, waiting at most dataMs in all), then whatever follows until no byte came for
    // quietMs (at most dataMs in all again). Returns the number of bytes dropped, negative
    // on a read error.
    long long Discard(uint64_t count, int dataMs, int quietMs);

    // A copy: the reading and a writing thread may both be setting it.
    wxString GetLastError() const;

    // The question now asked on the line, named to the user while its answer is waited for.
    void NoteQuestion(const std::string& question) { m_asking = question; }

    // The answer this line still owes: a question gave up before its answer (or the rest of
    // it) came. It is kept with the line, not with whoever asked, so that the next question
    // on the line, whoever asks it, first brings the line back in step.
    void OweAnswer(const KMXOwedAnswer& owed) { m_owed = owed; }
    bool OwesAnswer() const { return m_owed.IsOwed() || m_inStepAsked; }
    // What the line owes, handed from a link that closes to the next one on the same line:
    // the instrument does not know that its questioner closed, and its late answers arrive
    // all the same.
    struct Debt
    {
        KMXOwedAnswer owed;
        bool inStepAsked = false;
        int inStepCopies = 0; // of "*IDN?" in the last in-step question sent on the line
        std::chrono::steady_clock::time_point inStepAskedAt;
        bool Owes() const { return owed.IsOwed() || inStepAsked; }
    };
    Debt GetDebt() const;
    void TakeOverDebt(const Debt& debt);
    // The in-step question has been asked as often as its answers stay told apart, and the
    // last one has not been answered within an answer's limit: the line cannot be brought
    // in step by asking (an instrument that lost its answers, or one that no longer
    // answers at all).
    bool InStepGivenUp() const;
    // The in-step question went out and its answer has not come yet: whatever the line
    // brings may be a late answer, so no answer read now can be taken for a new question.
    bool IsOutOfStep() const { return m_inStepAsked; }
    // Brings the line back in step when an answer is owed. However late that answer comes,
    // a limit must never decide whose it is: the in-step question, whose answer cannot be
    // mistaken for any other, goes out behind it, and everything up to that answer is
    // dropped (the instrument answers in order). 0 in step; -1 when its answer did not come
    // within limitMs (the line stays out of step), or on an error. The next call waits on
    // for the same answer; once it has been out for an answer's limit (it may have been
    // lost, or the instrument restarted), the question is asked again with one "*IDN?"
    // more, so that its answer is told apart from the earlier one's, and only the newest
    // counts (kMaxInStepCopies at most).
    int BringInStep(int writeMs, int limitMs, std::string& dropped);
    // "*IDN?" is answered, as text, in every format and command set, whatever the instrument
    // is doing; asked twice in one line its answer is one identification twice, joined by
    // ";", a line no other question gets, not even an identification asked on its own.
    static constexpr const char* kInStepQuestion = "*IDN?;*IDN?\n";
    static bool IsInStepAnswer(const std::string& line) { return IsInStepAnswer(line, 2); }
    // The answer to the in-step question with `copies` identifications.
    static bool IsInStepAnswer(const std::string& line, int copies);
    static std::string InStepQuestion(int copies);
    static constexpr int kMaxInStepCopies = 16;
    // How many identifications the device search's probe asks in one line (never a number
    // of copies the in-step question is asked with).
    static constexpr int kSearchIdentifyCopies = 3;
    // One question of a reader that talks to the line itself (the remote setup pages): the
    // line brought in step (waiting at most readMs), what is there dropped, the question
    // written and its text answer read up to the line end outside double quotes; given up
    // at the limit, the answer stays owed. 1 answered, 0 not within the limit, negative
    // when it was not sent or on an error.
    int Ask(const std::string& question, std::string& answer, int writeMs, int readMs);
    // A command without an answer from such a reader: written once the line is in step.
    int WriteInStep(const char* buffer, size_t length, int writeMs, int inStepMs);

    // How the link on this line set the instrument up: its output format ("FRMT 0" or
    // "FRMT 1") and the short command set. The instrument keeps one set-up for whoever talks
    // to it, so a line that was out of step may have been set up by some other link meanwhile
    // (the script editor's in text answers, say), and a set-up command sent while it was out
    // of step was refused. Each time the line comes back in step, this set-up goes out again
    // before anything else is asked.
    struct SetUp
    {
        int format = -1; // -1: never set by this link
        bool shortCommands = false;
        std::string Commands() const;
    };
    // Takes the set-up from commands this link sends (or meant to send): "FRMT n" and the
    // command set, also within a line of several commands; quoted text is not looked into.
    void NoteSetUp(const char* buffer, size_t length);
    const SetUp& GetSetUp() const { return m_setUp; }
    void SetSetUp(const SetUp& setUp) { m_setUp = setUp; }

protected:
    // The interface's own read: returns what it has without waiting (GPIB waits for its
    // short device time-out).
    virtual int RawRead(char* buffer, size_t length) = 0;
    virtual int RawWrite(const char* buffer, size_t length, int timeoutMs) = 0;
    // Waits until input may be there (at most timeoutMs); >0 readable, 0 not, <0 error.
    virtual int WaitReadable(int timeoutMs) = 0;
    // A buffered GPIB link keeps a partial answer at the time limit instead of handing it out.
    virtual bool KeepsPartialAnswer() const { return false; }

    void SetLastError(const wxString& text);
    // Waits for input after a read that brought nothing (WaitReadable), then pauses briefly
    // when the wait returned at once: some interfaces cannot block there.
    int WaitForInput(int timeoutMs);
    // The same pause for any loop round that made no progress: when the call that started at
    // `start` came back within a millisecond, sleeps the idle pause (at most leftMs, at least
    // a millisecond while time is left), so that a loop around a call that cannot block never
    // turns its time limit into a busy wait.
    static void PauseIfAtOnce(std::chrono::steady_clock::time_point start, int leftMs);
    void DropPending() { m_pending.clear(); m_searchFrom = 0; m_quotes = 0; }
    // A link whose bytes before now belong to nobody (a tunnel opened anew) owes nothing.
    void ForgetOwed() { m_owed = KMXOwedAnswer(); m_inStepAsked = false; m_inStepCopies = 0; }

private:
    // The set-up once more (the line has just come back in step): 0, or -1 when not written.
    int SendSetUp(int writeMs);

    std::string m_pending;
    size_t m_searchFrom = 0;
    size_t m_quotes = 0;
    mutable std::mutex m_errorMutex;
    std::string m_lastError; // UTF-8; never shared with a copy handed out
    KMXOwedAnswer m_owed;
    bool m_inStepAsked = false;
    int m_inStepCopies = 0;
    std::chrono::steady_clock::time_point m_inStepAskedAt;
    std::string m_asking;
    SetUp m_setUp;
};

} // namespace ovk
