#pragma once

// Time limits of the instrument link in milliseconds, kept in one place. The defaults are
// the instrument's documented needs; tests install shorter ones so that no test waits for a
// real time-out.
#include <string>

namespace ovk {

struct KMXLinkLimits
{
    static constexpr int kWriteMs = 3000;
    static constexpr int kAnswerMs = 10000;
    static constexpr int kOpcMs = 25000;
    static constexpr int kBlockReadMs = 5000;
    static constexpr int kSerialSettleMs = 500;
    // Discarding pending input ends after this long even while the instrument keeps sending
    // (continuous output would otherwise keep the flush going for ever).
    static constexpr int kFlushMs = 250;
    // After a refused or malformed answer the line counts as clean once no byte came for
    // this long (the rest of the answer, and whatever follows it, is dropped until then).
    static constexpr int kSettleMs = 100;
    // An instrument left in continuous output is told to stop before it is identified; what
    // it had queued is dropped until the line is quiet (settleMs), for at most this long.
    static constexpr int kDrainMs = 2000;
    // The pause of a read loop whose wait for input returned at once with nothing to read,
    // so that an interface that cannot block never turns a wait into a busy loop.
    static constexpr int kIdlePauseMs = 2;
    // A question that gave up leaves its answer owed: before the next one is sent, the line
    // is brought back in step (KMXIOBase::BringInStep). That waits for the in-step answer
    // as long as an answer (answerMs) unless lateAnswerMs names another limit; it decides
    // how long the user waits, never whose an answer is.

    int writeMs = kWriteMs;
    int answerMs = kAnswerMs;
    int opcMs = kOpcMs;
    int blockReadMs = kBlockReadMs;
    int serialSettleMs = kSerialSettleMs;
    int flushMs = kFlushMs;
    int settleMs = kSettleMs;
    int drainMs = kDrainMs;
    int idlePauseMs = kIdlePauseMs;
    int lateAnswerMs = -1;

    // The limits every connection uses; Set replaces them process-wide (tests). Get hands
    // out a copy taken under the same lock as Set: a link thread reading while a test
    // installs other limits sees either the old set or the new one, never a mixture or a
    // torn value. The copy costs some 4 ns, nothing beside one read from a line.
    static KMXLinkLimits Get();
    static void Set(const KMXLinkLimits& limits);
    static void Restore();
    // An end-to-end test gives the real program shorter limits through this variable
    // ("answer=300,block=300,instep=300"; names: write, answer, opc, block, instep), read
    // only while the program's test hooks are on. False, and nothing set, on a text with an
    // unknown name or a value that is no number of milliseconds.
    static constexpr const char* kTestVariable = "WATTORA_TEST_LINK_LIMITS";
    static bool SetFromText(const std::string& text);
    // How long bringing the line back in step waits for its answer.
    int InStepMs() const { return lateAnswerMs >= 0 ? lateAnswerMs : answerMs; }
};

} // namespace ovk
