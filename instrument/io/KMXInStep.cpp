#include "instrument/io/KMXIOBase.h"

#include "instrument/io/KMXLinkLimits.h"
#include "instrument/io/KMXWaitBudget.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

namespace ovk {

namespace {

using Clock = std::chrono::steady_clock;

// Longer than any identification kMaxInStepCopies times: a longer answer is some other one.
constexpr size_t kLongestInStepAnswer = 2048;

} // namespace

std::string KMXIOBase::InStepQuestion(int copies)
{
    std::string question = "*IDN?";
    for (int i = 1; i < copies; ++i)
        question += ";*IDN?";
    return question + "\n";
}

bool KMXIOBase::IsInStepAnswer(const std::string& line, int copies)
{
    std::string text = line;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (copies < 2 || text.size() < static_cast<size_t>(2 * copies - 1) || (text.size() + 1) % copies != 0)
        return false;
    const size_t part = (text.size() + 1) / copies - 1;
    // Every part is the same identification (manufacturer, model, serial, firmware), each
    // but the last followed by ";".
    const std::string first = text.substr(0, part);
    if (first.find(',') == std::string::npos || first.find_first_of(";\"\n") != std::string::npos)
        return false;
    for (int i = 1; i < copies; ++i) {
        const size_t at = static_cast<size_t>(i) * (part + 1);
        if (text[at - 1] != ';' || text.compare(at, part, first) != 0)
            return false;
    }
    return true;
}

std::string KMXIOBase::SetUp::Commands() const
{
    std::string commands;
    if (shortCommands)
        commands += ":SYST:LANG OVK\n";
    if (format >= 0)
        commands += "FRMT " + std::to_string(format) + "\n";
    return commands;
}

void KMXIOBase::NoteSetUp(const char* buffer, size_t length)
{
    auto take = [this](std::string command) {
        const size_t start = command.find_first_not_of(" \t\r:");
        command.erase(0, start == std::string::npos ? command.size() : start);
        while (!command.empty() && (command.back() == ' ' || command.back() == '\t' || command.back() == '\r'))
            command.pop_back();
        for (char& c : command)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (command == "FRMT 0" || command == "FRMT 1")
            m_setUp.format = command.back() - '0';
        else if (command == "SYST:LANG OVK" || command == "LANG OVK")
            m_setUp.shortCommands = true;
        else if (command == "SYST:LANG SCPI" || command == "LANG SCPI")
            m_setUp.shortCommands = false;
    };
    std::string command;
    bool quoted = false;
    for (size_t i = 0; i <= length; ++i) {
        const char c = i < length ? buffer[i] : '\n';
        if (c == '"')
            quoted = !quoted;
        if (quoted || (c != ';' && c != '\n')) {
            // A set-up command is short: of a longer one (a script) only its start is kept.
            if (command.size() < 64)
                command.push_back(c);
            continue;
        }
        take(command);
        command.clear();
    }
}

int KMXIOBase::SendSetUp(int writeMs)
{
    const std::string commands = m_setUp.Commands();
    if (commands.empty())
        return 0;
    return Writev(commands.data(), commands.size(), writeMs) == static_cast<int>(commands.size()) ? 0 : -1;
}

KMXIOBase::Debt KMXIOBase::GetDebt() const
{
    Debt debt;
    debt.owed = m_owed;
    debt.inStepAsked = m_inStepAsked;
    debt.inStepCopies = m_inStepCopies;
    debt.inStepAskedAt = m_inStepAskedAt;
    return debt;
}

void KMXIOBase::TakeOverDebt(const Debt& debt)
{
    m_owed = debt.owed;
    m_inStepAsked = debt.inStepAsked;
    m_inStepCopies = debt.inStepCopies;
    m_inStepAskedAt = debt.inStepAskedAt;
}

bool KMXIOBase::InStepGivenUp() const
{
    return m_inStepAsked && m_inStepCopies >= kMaxInStepCopies &&
           Clock::now() - m_inStepAskedAt >= std::chrono::milliseconds(KMXLinkLimits::Get().InStepMs());
}

int KMXIOBase::BringInStep(int writeMs, int limitMs, std::string& dropped)
{
    dropped.clear();
    if (!OwesAnswer())
        return 0;
    if (!IsOpen())
        return -1;
    // Asked again once the last one has been out for an answer's limit: its answer may be
    // lost. An earlier question's answer that comes after all is dropped with the rest.
    const bool askAgain = m_inStepAsked && m_inStepCopies < kMaxInStepCopies &&
                          Clock::now() - m_inStepAskedAt >=
                              std::chrono::milliseconds(KMXLinkLimits::Get().InStepMs());
    if (!m_inStepAsked || askAgain) {
        int copies = m_inStepAsked ? m_inStepCopies + 1 : 2;
        // The device search identifies with three: a probe's answer that came late on the
        // line is never taken for this question's.
        if (copies == kSearchIdentifyCopies)
            ++copies;
        const std::string question = InStepQuestion(copies);
        if (Writev(question.data(), question.size(), writeMs) != static_cast<int>(question.size()))
            return -1;
        m_inStepAsked = true;
        m_inStepCopies = copies;
        m_inStepAskedAt = Clock::now();
    }
    const int copies = m_inStepCopies;
    // The answers up to the in-step one are taken apart as they come (a block's data may
    // hold line feeds and semicolons), starting where the owed one stopped; each that ends
    // is looked at whole. An answer that never came (a question the instrument does not
    // answer) simply is not there: the in-step answer is then the first one that ends. An
    // answer whose rest never comes (cut off inside its quotes) would hide every line end
    // after it, so each line is looked at on its own as well.
    KMXOwedAnswer answer = m_owed.IsOwed() ? m_owed : KMXOwedAnswer::Block(std::string(), 0);
    std::string current, line;
    KMXWaitBudget::Wait wait(KMXWaitBudget::Wait::kInStep,
                             m_owed.IsOwed() && !m_owed.GetQuestion().empty() ? m_owed.GetQuestion() : m_asking);
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(limitMs, 0));
    auto giveUp = [&](int code) {
        m_owed = answer;
        return code;
    };
    // Kept up to one byte past the longest in-step answer: a longer one is some other.
    auto keep = [](std::string& text, char c) {
        if (text.size() <= kLongestInStepAnswer)
            text.push_back(c);
    };
    auto isInStep = [copies](const std::string& text) {
        return text.size() <= kLongestInStepAnswer && IsInStepAnswer(text, copies);
    };
    char chunk[1024];
    bool pastLimit = false;
    for (size_t at = 0;;) {
        while (at < m_pending.size()) {
            const char c = m_pending[at++];
            if (dropped.size() < 160)
                dropped.push_back(c);
            keep(current, c);
            keep(line, c);
            const bool ended = answer.Feed(c);
            if ((ended && isInStep(current)) || (c == '\n' && isInStep(line))) {
                m_pending.erase(0, at);
                m_searchFrom = 0;
                m_quotes = 0;
                m_owed = KMXOwedAnswer();
                m_inStepAsked = false;
                m_inStepCopies = 0;
                return SendSetUp(writeMs);
            }
            if (c == '\n')
                line.clear();
            if (ended) {
                current.clear();
                answer = KMXOwedAnswer::Block(std::string(), 0);
            }
        }
        DropPending();
        at = 0;
        // The limit counts once what came by then has been looked at; while bytes keep
        // coming (an instrument left streaming) it still ends the wait.
        if (pastLimit)
            return giveUp(-1);
        const int n = RawRead(chunk, sizeof chunk);
        if (n < 0)
            return giveUp(n);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pastLimit = left <= 0;
        if (n > 0) {
            wait.Came();
            m_pending.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (pastLimit)
            return giveUp(-1);
        const int step = wait.Step(static_cast<int>(std::min<long long>(left, 50)));
        if (step == 0)
            return giveUp(-1);
        if (WaitForInput(step) < 0)
            return giveUp(-1);
    }
}

int KMXIOBase::WriteInStep(const char* buffer, size_t length, int writeMs, int inStepMs)
{
    NoteSetUp(buffer, length);
    std::string dropped;
    if (BringInStep(writeMs, inStepMs, dropped) != 0)
        return -1;
    return Writev(buffer, length, writeMs);
}

int KMXIOBase::Ask(const std::string& question, std::string& answer, int writeMs, int readMs)
{
    answer.clear();
    std::string dropped;
    if (!IsOpen() || BringInStep(writeMs, readMs, dropped) != 0)
        return -1;
    char drain[4096];
    while (Read(drain, sizeof drain) > 0) {
    }
    NoteQuestion(question);
    if (Writev(question.data(), question.size(), writeMs) != static_cast<int>(question.size()))
        return -1;
    const int rc = ReadUntilEOS(answer, "\n", readMs, '"');
    if (rc == 0)
        OweAnswer(KMXOwedAnswer::Text(question, readMs, std::count(answer.begin(), answer.end(), '"') % 2 != 0));
    return rc;
}

} // namespace ovk
