#include "instrument/io/KMXDevice.h"

#include "core/WTXmlValue.h"

#include "instrument/io/KMXGPIB.h"
#include "instrument/io/KMXLinkLimits.h"
#include "instrument/io/KMXLinkLog.h"
#include "instrument/io/KMXSerialPort.h"
#include "instrument/io/wxGPIBBuffered.h"

#include <wx/datetime.h>
#include <wx/intl.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace ovk {

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

bool ParseLength(const char* digits, size_t n, size_t& value)
{
    value = 0;
    for (size_t i = 0; i < n; ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return false;
        value = value * 10 + static_cast<size_t>(digits[i] - '0');
    }
    return true;
}

// What each line owes, from the link that closed on it to the next one opened there (the
// controller's link and the script editor's, the configuration core's, a probe of the
// search: all reach the same instrument in turn).
struct LineDebts
{
    std::mutex mutex;
    std::map<std::string, KMXIOBase::Debt> debts;
};

LineDebts& Debts()
{
    static LineDebts debts;
    return debts;
}

std::string LineKey(const DeviceData& device)
{
    std::string key = std::to_string(device.GetInterfaceType()) + ":" + ToLatin1(device.GetPort());
    if (device.GetInterfaceType() == KMX_IF_GPIB || device.GetInterfaceType() == KMX_IF_GPIB_BUFFERED)
        key += ":" + std::to_string(device.GetPrimaryAddress());
    return key;
}

} // namespace

KMXDevice::KMXDevice() = default;

KMXDevice::KMXDevice(const DeviceData& description) : m_device(description) {}

KMXDevice::~KMXDevice()
{
    if (m_device.GetInterfaceType() != KMX_IF_EXTERNAL)
        Close();
}

void KMXDevice::SetExternalIO(KMXIOBase* io)
{
    if (m_device.GetInterfaceType() == KMX_IF_EXTERNAL || !m_ownedIO) {
        m_ownedIO.reset();
        m_io = io;
        m_open = io && io->IsOpen() && m_device.GetInterfaceType() == KMX_IF_EXTERNAL;
    }
}

wxString KMXDevice::GetLastError() const
{
    if (m_lastError.empty() && m_open && m_io)
        return m_io->GetLastError();
    return m_lastError;
}

int KMXDevice::SetDeviceData(const DeviceData& description)
{
    m_device = description;
    return 0;
}

int KMXDevice::Open()
{
    const KMXLinkLimits limits = KMXLinkLimits::Get();
    int type = m_device.GetInterfaceType();
    m_lastError.clear();
    if (type == KMX_IF_NONE)
        return -5;
    if (type == KMX_IF_EXTERNAL) {
        if (!m_io || !m_io->IsOpen())
            return -1;
        m_open = true;
        if (m_device.IsValid())
            return 0;
        wxString answer;
        if (Query("*IDN?", answer) != 0)
            return -1;
        DeviceData d(answer, wxString(), -1, KMX_IF_EXTERNAL);
        m_device = d;
        return 0;
    }
    Close();
    if (type == KMX_IF_SERIAL) {
        auto port = std::make_unique<KMXSerialPort>();
        if (port->Open(m_device.GetPort()) != 0) {
            m_lastError = port->GetLastError();
            return -1;
        }
        m_ownedIO = std::move(port);
        m_io = m_ownedIO.get();
        m_open = true;
        if (static_cast<KMXSerialPort*>(m_io)->SetBaudRate(m_device.GetBaudRate()) != 0) {
            m_lastError = m_io->GetLastError();
            Close();
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(limits.serialSettleMs));
    } else if (type == KMX_IF_GPIB || type == KMX_IF_GPIB_BUFFERED) {
        std::unique_ptr<KMXGPIB> gpib;
        if (type == KMX_IF_GPIB)
            gpib = std::make_unique<KMXGPIB>();
        else
            gpib = std::make_unique<wxGPIBBuffered>();
        if (gpib->Open(m_device.GetPort(), static_cast<int>(m_device.GetPrimaryAddress()), 0,
                       KMXGPIB::kTimeout100ms, true, 0) != 0) {
            m_lastError = gpib->GetLastError();
            return -1;
        }
        m_ownedIO = std::move(gpib);
        m_io = m_ownedIO.get();
        m_open = true;
    } else {
        return -1;
    }
    m_io->SetSetUp(m_setUp);
    TakeOverLineDebt();
    ClearStatus();
    return 0;
}

void KMXDevice::TakeOverLineDebt()
{
    LineDebts& all = Debts();
    KMXIOBase::Debt debt;
    {
        std::lock_guard<std::mutex> lock(all.mutex);
        auto it = all.debts.find(LineKey(m_device));
        if (it == all.debts.end())
            return;
        debt = it->second;
        all.debts.erase(it);
    }
    // A line whose in-step questions all went unanswered is asked afresh by a new link
    // (the user's Reconnect): still in step first, from the first form of the question.
    if (debt.inStepCopies >= KMXIOBase::kMaxInStepCopies) {
        debt.inStepAsked = false;
        debt.inStepCopies = 0;
        debt.owed = KMXOwedAnswer::Text(m_question, 0, false);
    } else if (debt.inStepAsked) {
        // The in-step question went out on the last link; the instrument may have been
        // switched off and on since (a Reconnect after a lost line), and then it will never
        // answer it. It is asked again at once with one identification more: an answer to
        // the old one that still comes is dropped with the rest.
        debt.inStepAskedAt = std::chrono::steady_clock::time_point();
    }
    m_io->TakeOverDebt(debt);
    KMXLinkLog::Debug(wxString::Format("%s still owes an answer from its last link", m_device.GetPort()));
}

void KMXDevice::LeaveLineDebt()
{
    LineDebts& all = Debts();
    std::lock_guard<std::mutex> lock(all.mutex);
    if (m_io->OwesAnswer())
        all.debts[LineKey(m_device)] = m_io->GetDebt();
    else
        all.debts.erase(LineKey(m_device));
}

void KMXDevice::OweUnknownAnswer()
{
    if (m_open && m_io && !m_io->OwesAnswer())
        Owe(KMXOwedAnswer::Text(m_question, 0, false));
}

int KMXDevice::BringInStep(int limitMs)
{
    if (!m_open || !m_io)
        return -1;
    if (!m_io->OwesAnswer())
        return 0;
    const KMXLinkLimits limits = KMXLinkLimits::Get();
    std::string dropped;
    const int rc = m_io->BringInStep(limits.writeMs, limitMs, dropped);
    if (rc == 0) {
        if (m_stepError)
            m_lastError.clear();
        m_stepError = false;
        KMXLinkLog::Debug(wxString::Format("back in step after \"%s\", dropped: \"%s\"",
                                           KMXLinkLog::Shown(m_question), KMXLinkLog::Shown(dropped)));
    }
    return rc;
}

bool KMXDevice::InStepGivenUp() const
{
    return m_open && m_io && m_io->InStepGivenUp();
}

int KMXDevice::Close()
{
    if (m_device.GetInterfaceType() == KMX_IF_EXTERNAL)
        return 1;
    m_cachedList.Clear();
    m_cachedInt = -1;
    int rc = 0;
    if (m_open && m_io) {
        m_setUp = m_io->GetSetUp();
        LeaveLineDebt();
        rc = m_io->Close();
    }
    m_ownedIO.reset();
    m_io = nullptr;
    m_open = false;
    return rc;
}

wxString KMXDevice::GetDescription() const
{
    switch (m_device.GetInterfaceType()) {
    case KMX_IF_SERIAL:
        return wxString::Format(_("%s, Serial %s at %s with %li baud"), m_device.GetModel(),
                                m_device.GetSerialNumber(), m_device.GetPort(), m_device.GetBaudRate());
    case KMX_IF_GPIB:
    case KMX_IF_GPIB_BUFFERED:
        return wxString::Format(_("%s, Serial %s at GPIB interface %s with primary address %li"),
                                m_device.GetModel(), m_device.GetSerialNumber(), m_device.GetPort(),
                                m_device.GetPrimaryAddress());
    default:
        return m_device.ToString();
    }
}

void KMXDevice::Owe(const KMXOwedAnswer& owed)
{
    if (m_io)
        m_io->OweAnswer(owed);
}

void KMXDevice::OweRest(size_t left)
{
    Owe(KMXOwedAnswer::Bytes(m_question, KMXLinkLimits::Get().blockReadMs, left));
}

int KMXDevice::BringInStep()
{
    if (!m_open || !m_io)
        return -1;
    if (!m_io->OwesAnswer())
        return 0;
    const KMXLinkLimits limits = KMXLinkLimits::Get();
    const auto start = Clock::now();
    std::string dropped;
    const int rc = m_io->BringInStep(limits.writeMs, limits.InStepMs(), dropped);
    const wxString question = KMXLinkLog::Shown(m_question);
    if (rc == 0) {
        if (m_stepError)
            m_lastError.clear();
        m_stepError = false;
        KMXLinkLog::Debug(wxString::Format("back in step after \"%s\" in %ld ms, dropped: \"%s\"", question,
                                           ElapsedMs(start), KMXLinkLog::Shown(dropped)));
        return 0;
    }
    KMXLinkLog::Debug(wxString::Format("still out of step after \"%s\" (%d ms, bytes seen: \"%s\")", question,
                                       limits.InStepMs(), KMXLinkLog::Shown(dropped)));
    m_lastError = _("The instrument's answers are late and no longer match the questions asked; "
                    "nothing was sent. Try again, or reconnect the instrument.");
    m_stepError = true;
    return -1;
}

int KMXDevice::BeginQuestion(const wxString& command)
{
    if (BringInStep() != 0)
        return -1;
    m_question = ToLatin1(command);
    while (!m_question.empty() && m_question.back() == '\n')
        m_question.pop_back();
    m_io->NoteQuestion(m_question);
    return 0;
}

int KMXDevice::FlushInput()
{
    if (!m_open || !m_io)
        return -1;
    // Input is only dropped on a line in step: dropped while out of step, the answer that
    // brings it back could go with it. Only a question waits for that answer again, so that
    // a user's one action on a line out of step costs one wait, not one for each step in it.
    if (m_io->IsOutOfStep() || BringInStep() != 0)
        return -1;
    // Bounded in time: an instrument in continuous output never falls silent.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(KMXLinkLimits::Get().flushMs);
    char buffer[4096];
    while (m_io->Read(buffer, sizeof buffer) > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
    return 0;
}

int KMXDevice::WriteBytes(const std::string& bytes)
{
    return m_io->Writev(bytes.data(), bytes.size(), KMXLinkLimits::Get().writeMs);
}

int KMXDevice::Write(const wxString& command)
{
    if (!m_open || !m_io)
        return -1;
    std::string bytes = ToLatin1(command);
    // Noted also when the line refuses it (out of step): it is sent with the set-up once
    // the line is in step again.
    m_io->NoteSetUp(bytes.data(), bytes.size());
    if (BringInStep() != 0 || FlushInput() != 0 || BeginQuestion(command) != 0)
        return -1;
    if (bytes.empty() || bytes.back() != '\n')
        bytes.push_back('\n');
    return WriteBytes(bytes);
}

int KMXDevice::SendCommand(const wxString& command)
{
    if (!m_open || !m_io)
        return -1;
    int rc = Write(command);
    FlushInput();
    return rc;
}

int KMXDevice::ReadText(wxString& answer, int timeoutMs, bool& error)
{
    std::string bytes;
    // Out of step, whatever the line brings may be a late answer to an earlier question.
    if (m_io->IsOutOfStep()) {
        error = true;
        answer.clear();
        return -1;
    }
    int rc = m_io->ReadUntilEOS(bytes, "\n", timeoutMs, '"');
    error = rc < 0;
    // A line read whole leaves nothing owed (a read with no question since takes the late
    // answer itself). Given up at the limit, the answer's line end is still to come; a part
    // handed out as the answer leaves only its rest.
    if (rc == 1)
        Owe(KMXOwedAnswer());
    else if (rc == 0)
        Owe(KMXOwedAnswer::Text(m_question, timeoutMs, std::count(bytes.begin(), bytes.end(), '"') % 2 != 0));
    answer = FromLatin1(bytes);
    return static_cast<int>(bytes.size());
}

int KMXDevice::ReadAnswer(wxString& answer, int timeoutMs)
{
    answer.clear();
    if (!m_open || !m_io)
        return -1;
    bool error = false;
    int n = ReadText(answer, timeoutMs, error);
    if (n <= 0) {
        answer.clear();
        return -1;
    }
    FlushInput();
    return n;
}

int KMXDevice::ReadLine(wxString& answer)
{
    answer.clear();
    if (!m_open || !m_io)
        return -1;
    bool error = false;
    int n = ReadText(answer, KMXLinkLimits::Get().answerMs, error);
    if (n > 0)
        return n;
    return error ? -1 : -2;
}

int KMXDevice::Query(const wxString& command, wxString& answer)
{
    if (!m_open || !m_io)
        return -1;
    answer.clear();
    // Not sent (the line is out of step): there is no answer, and no error list to ask.
    if (Write(command) < 0)
        return -1;
    if (ReadAnswer(answer, KMXLinkLimits::Get().answerMs) > 0)
        return 0;
    ReadErrorQueue(answer);
    return -1;
}

int KMXDevice::SendWithOpc(const wxString& command, wxString& errors)
{
    if (!m_open || !m_io)
        return -1;
    errors.clear();
    // A command that already ends in a line feed still gets its completion query: sent
    // unchanged it would leave nothing to wait for, and silence would pass for failure.
    wxString text = command;
    while (text.EndsWith("\n"))
        text.RemoveLast();
    text += ";*opc?\n";
    if (Write(text) < 0) {
        errors = m_lastError;
        return -1;
    }
    wxString answer;
    if (ReadAnswer(answer, KMXLinkLimits::Get().opcMs) > 0) {
        ClearStatus();
        return 0;
    }
    ReadErrorQueue(errors);
    ClearStatus();
    return -1;
}

int KMXDevice::ReadErrorQueue(wxString& errors)
{
    errors.clear();
    if (!m_open || !m_io)
        return -1;
    int w = Write(m_language == 1 ? "ERRALL?" : ":syst:err:all?");
    if (w < 0)
        return -1;
    int r = ReadAnswer(errors, KMXLinkLimits::Get().answerMs);
    if (m_open) {
        Write("*CLS");
        FlushInput();
    }
    return (w > 0 && r > 0) ? 0 : -1;
}

int KMXDevice::ClearStatus()
{
    if (!m_open || !m_io)
        return -1;
    Write("*CLS");
    FlushInput();
    return 0;
}

int KMXDevice::SetLanguage(int mode)
{
    if (!m_open || !m_io)
        return -1;
    int rc = 0;
    if (mode == 1)
        rc = SendCommand(":SYST:LANG OVK");
    m_language = mode;
    Write("*CLS");
    FlushInput();
    return rc;
}

void KMXDevice::GoToLocal()
{
    SendCommand("GTL");
}

int KMXDevice::Identify()
{
    wxString answer;
    if (Query("*IDN?", answer) != 0)
        return -1;
    return m_device.ParseIdn(answer);
}

wxString KMXDevice::GetModel()
{
    if (!m_device.IsValid() && Identify() != 0)
        return "invalid";
    return m_device.GetModel();
}

wxString KMXDevice::GetSerialNumber()
{
    if (!m_device.IsValid() && m_open)
        Identify();
    return m_device.GetSerialNumber();
}

wxString KMXDevice::GetDate()
{
    wxString answer;
    Query(m_language == 1 ? "DATE?" : ":SYST:DATE?", answer);
    wxDateTime dt;
    wxString::const_iterator end;
    if (!answer.empty() && dt.ParseDate(answer, &end))
        return dt.Format("%x");
    return answer; // an answer that does not parse is shown as the instrument gave it
}

wxString KMXDevice::GetTime()
{
    wxString answer;
    Query(m_language == 1 ? "TIME?" : ":SYST:TIME?", answer);
    wxString text = answer;
    text.Replace(",", ":");
    wxDateTime dt;
    wxString::const_iterator end;
    if (!text.empty() && dt.ParseTime(text, &end))
        return dt.Format("%X");
    return text;
}

int KMXDevice::ReadBlockByte(char& c, int timeoutMs)
{
    return m_io->Readv(&c, 1, timeoutMs) == 1 ? 1 : 0;
}

size_t KMXDevice::ReadBlockBytes(char* buffer, size_t length, int timeoutMs)
{
    // Each byte may take the whole limit after the one before, as with single-byte reads: a
    // long block over a slow line is not cut off while it keeps coming. What is already
    // there is taken in one read.
    size_t got = 0;
    while (got < length) {
        if (!ReadBlockByte(buffer[got], timeoutMs))
            break;
        ++got;
        int n = m_io->Read(buffer + got, length - got);
        if (n > 0)
            got += static_cast<size_t>(n);
    }
    return got;
}

void KMXDevice::DiscardAnswer(uint64_t announced)
{
    // Out of step nothing was asked: what is arriving is not the refused answer's rest.
    if (!m_open || !m_io || m_io->IsOutOfStep())
        return;
    const KMXLinkLimits limits = KMXLinkLimits::Get();
    m_io->Discard(announced, limits.blockReadMs, limits.settleMs);
    // A quiet moment does not prove the refused answer over (a loaded line may pause in
    // it): its rest, if any, stays owed, and the next question brings the line in step.
    Owe(KMXOwedAnswer::Block(m_question, limits.blockReadMs));
}

int KMXDevice::ReadBlock(std::vector<unsigned char>& bytes, size_t expected)
{
    if (!m_open || !m_io || m_io->IsOutOfStep())
        return KMX_BLOCK_TIMEOUT;
    // A malformed or refused answer is still arriving: left on the line, the rest of it
    // would become the answer to the next query.
    auto refuse = [this](int code, uint64_t announced = 0) {
        DiscardAnswer(announced);
        return code;
    };
    const int limit = KMXLinkLimits::Get().blockReadMs;
    // Given up at the limit: the answer's rest is still to come. What of the current block's
    // header was read is fed to the owed answer, so it is read away from where this stopped.
    auto owe = [this, limit](const char* seen, size_t n) {
        KMXOwedAnswer owed = KMXOwedAnswer::Block(m_question, limit);
        for (size_t i = 0; i < n; ++i)
            owed.Feed(seen[i]);
        Owe(owed);
        return KMX_BLOCK_TIMEOUT;
    };
    size_t total = 0;
    for (;;) {
        char c = 0;
        if (!ReadBlockByte(c, limit))
            return owe(nullptr, 0);
        if (c == '\n' && (expected == 0 || total == expected)) {
            Owe(KMXOwedAnswer()); // a read with no question since takes the late answer itself
            return static_cast<int>(total);
        }
        if (expected != 0 && total == expected)
            return refuse(KMX_BLOCK_NO_LINE_END);
        if (c != '#')
            return refuse(KMX_BLOCK_NO_HASH);
        char header[11] = {'#'};
        if (!ReadBlockByte(header[1], limit))
            return owe(header, 1);
        const char d = header[1];
        if (d < '1' || d > '9')
            return refuse(KMX_BLOCK_BAD_DIGIT);
        size_t n = static_cast<size_t>(d - '0');
        char* digits = header + 2;
        const size_t gotDigits = ReadBlockBytes(digits, n, limit);
        if (gotDigits != n)
            return owe(header, 2 + gotDigits);
        size_t length = 0;
        if (!ParseLength(digits, n, length))
            return refuse(KMX_BLOCK_BAD_LENGTH);
        // The length comes from the instrument: check it against what the caller expects
        // before anything is allocated for it.
        size_t room = expected != 0 ? expected - total : kMaxBlockBytes - total;
        if (length > room)
            return refuse(KMX_BLOCK_TOO_LONG, length);
        size_t at = bytes.size();
        bytes.resize(at + length);
        if (ReadBlockBytes(reinterpret_cast<char*>(bytes.data() + at), length, limit) != length) {
            bytes.resize(at);
            return refuse(KMX_BLOCK_SHORT);
        }
        total += length;
    }
}

} // namespace ovk
