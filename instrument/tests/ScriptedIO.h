#pragma once

// An in-memory instrument link for driver tests: every line written is recorded, and a line
// with a scripted answer puts that answer's bytes on the input at once. Lines without one
// stay unanswered (a silent instrument), so tests shorten the link limits. A write can be
// made to fail, as a link whose cable was pulled between two writes does. Safe for a reading
// thread beside a writing one (the acquisition thread reads while the controller writes).
#include "instrument/io/KMXIOBase.h"
#include "instrument/io/KMXLinkLimits.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace wttest {

class ScriptedIO : public ovk::KMXIOBase
{
public:
    // Like an instrument it answers the question that brings a line back in step after a
    // question the script leaves silent.
    ScriptedIO()
    {
        Shorten();
        const std::string question = ovk::KMXIOBase::kInStepQuestion;
        m_answers[question.substr(0, question.size() - 1)] = "OVK,KMX8,12345,4.066;OVK,KMX8,12345,4.066\n";
    }
    ~ScriptedIO() override { ovk::KMXLinkLimits::Restore(); }

    static void Shorten()
    {
        ovk::KMXLinkLimits limits;
        limits.writeMs = limits.answerMs = limits.opcMs = limits.blockReadMs = 20;
        limits.serialSettleMs = 0;
        limits.flushMs = 5;
        limits.settleMs = 5;
        ovk::KMXLinkLimits::Set(limits);
    }

    static std::string Text(const std::string& s) { return s + "\n"; }
    static std::string Int(int32_t v)
    {
        std::string b = "#14";
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
        return b + "\n";
    }
    static std::string Float(float f)
    {
        int32_t v;
        std::memcpy(&v, &f, 4);
        return Int(v);
    }

    // The answer to a line (without its line feed).
    void Answer(const std::string& line, const std::string& bytes)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_answers[line] = bytes;
    }
    void Silence(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_answers.erase(line);
    }
    // Bytes on the input now, whatever was asked.
    void Push(const std::string& bytes)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_input += bytes;
    }

    // The n-th write from now (1: the next one) fails: nothing of it goes out and the link
    // reports an error. The writes before and after it go out.
    void FailWriteNumber(int n)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_failAfter = n;
    }
    // Every write that holds this line (without its line feed) fails.
    void FailWriteOf(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_failLine = line;
    }
    void ClearWriteFailures()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_failAfter = 0;
        m_failLine.clear();
    }
    // The writes refused so far, as they were handed to the link.
    std::vector<std::string> FailedWrites() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_failed;
    }

    // Every line received, "*CLS" left out (the link sends it after every failure), and the
    // question that brings the line back in step after a silent one.
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<std::string> out;
        for (const std::string& l : m_lines) {
            if (l != "*CLS" && l + "\n" != ovk::KMXIOBase::kInStepQuestion)
                out.push_back(l);
        }
        return out;
    }
    std::string Written() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_written;
    }
    void ClearTranscript()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lines.clear();
        m_written.clear();
    }
    // Lines that set something rather than ask.
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> out;
        for (const std::string& l : Lines()) {
            if (l.find('?') == std::string::npos)
                out.push_back(l);
        }
        return out;
    }

    int Close() override
    {
        m_open = false;
        return 0;
    }
    bool IsOpen() const override { return m_open; }

protected:
    int RawRead(char* buffer, size_t length) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        size_t n = std::min(length, m_input.size());
        std::memcpy(buffer, m_input.data(), n);
        m_input.erase(0, n);
        return static_cast<int>(n);
    }
    int RawWrite(const char* buffer, size_t length, int) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (Refuses(std::string(buffer, length))) {
            m_failed.emplace_back(buffer, length);
            SetLastError("write refused");
            return -1;
        }
        m_written.append(buffer, length);
        m_partial.append(buffer, length);
        size_t end;
        while ((end = m_partial.find('\n')) != std::string::npos) {
            std::string line = m_partial.substr(0, end);
            m_partial.erase(0, end + 1);
            m_lines.push_back(line);
            auto it = m_answers.find(line);
            if (it != m_answers.end())
                m_input += it->second;
        }
        return static_cast<int>(length);
    }
    int WaitReadable(int) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_input.empty() ? 0 : 1;
    }

private:
    bool Refuses(const std::string& bytes)
    {
        if (m_failAfter > 0 && --m_failAfter == 0)
            return true;
        if (m_failLine.empty())
            return false;
        for (size_t from = 0; from < bytes.size();) {
            size_t end = bytes.find('\n', from);
            if (end == std::string::npos)
                end = bytes.size();
            if (bytes.compare(from, end - from, m_failLine) == 0 && end - from == m_failLine.size())
                return true;
            from = end + 1;
        }
        return false;
    }

    mutable std::mutex m_lock;
    std::atomic<bool> m_open{true};
    int m_failAfter = 0;
    std::string m_failLine;
    std::vector<std::string> m_failed;
    std::map<std::string, std::string> m_answers;
    std::string m_input;
    std::string m_partial;
    std::string m_written;
    std::vector<std::string> m_lines;
};

} // namespace wttest
