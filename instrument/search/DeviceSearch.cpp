/*
 * Looks for instruments on GPIB boards and serial ports with threads on two levels. DeviceSearch
 * owns the criteria and starts one SearchThread, which lists the interfaces and runs a
 * QueryInterfaceThread for each of them. A probe thread tries its baud rates or bus addresses in
 * turn, asks for an identification and keeps the devices that match. The threads share the
 * criteria by pointer, so DeviceSearch must outlive them, and progressStep is written before the
 * first probe starts. Thread code relies on Exit not returning. Wait or Stop must follow a search
 * before Start accepts another.
 */
#include "instrument/search/DeviceSearch.h"

#include "core/WTXmlValue.h"

#include "instrument/io/GPIBLibrary.h"
#include "instrument/io/KMXIOBase.h"
#include "instrument/io/KMXGPIB.h"
#include "instrument/io/KMXLinkLog.h"
#include "instrument/io/KMXSerialPort.h"
#include "instrument/TextUtil.h"

#include <wx/intl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace ovk {

namespace {

// Guards g_times. Get hands out a copy, so a thread works with one consistent set even if Set is
// called meanwhile.
std::mutex g_timesMutex;
DeviceSearchTimes g_times;

void Sleep(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Expects a name already in lower case.
bool IsSerialName(const wxString& lower)
{
    return lower.Contains("com") || lower.Contains("tty");
}

constexpr int kGpibListeners = 31;
constexpr size_t kDiscardBytes = 10000;
// KMXIOBase::kSearchIdentifyCopies identifications: a number the in-step question of a link
// never asks, so that a probe's late answer is never taken for that one's.
const char kIdentifyQuery[] = "*idn?;*idn?;*idn?\n";
// Each "*idn?" with its separator or line end takes 6 characters; three make 18, and the
// terminating zero makes 19.
static_assert(sizeof(kIdentifyQuery) == 6 * KMXIOBase::kSearchIdentifyCopies + 1);
const char kStopStreaming[] = "CONT OFF\n";

} // namespace

DeviceSearchTimes DeviceSearchTimes::Get()
{
    std::lock_guard<std::mutex> lock(g_timesMutex);
    return g_times;
}

void DeviceSearchTimes::Set(const DeviceSearchTimes& times)
{
    std::lock_guard<std::mutex> lock(g_timesMutex);
    g_times = times;
}

void DeviceSearchTimes::Restore()
{
    Set(DeviceSearchTimes());
}

// All four fields must match. A criterion matches anywhere in its field whatever the case, so
// "abc" finds "XABC1", and an empty one accepts everything.
bool SearchCriteria::Matches(const DeviceData& device) const
{
    const auto contains = [](const wxString& field, const wxString& wanted) {
        return wanted.empty() || field.Lower().Contains(wanted.Lower());
    };
    return contains(device.GetManufacturer(), manufacturer) && contains(device.GetModel(), model) &&
           contains(device.GetSerialNumber(), serialNumber) && contains(device.GetFirmware(), firmware);
}

// --- probe thread ---

QueryInterfaceThread::QueryInterfaceThread(SearchCriteria* criteria, OVKEventPoster* poster,
                                           const DeviceData& interface, const wxString& probeValues)
    : Thread(criteria, poster), m_criteria(criteria), m_interface(interface), m_probeValues(probeValues)
{
}

// The thread works on this object's members, so it is stopped before they go.
QueryInterfaceThread::~QueryInterfaceThread()
{
    Stop();
}

void QueryInterfaceThread::PostStep()
{
    GetPoster()->PostProgress(DeviceSearch::kProgressSteps + m_criteria->progressStep, DeviceSearch::kKeepText,
                              GetThreadId(), GetTag());
}

// May be called again: once m_io is reset, nothing happens.
void QueryInterfaceThread::CloseIO()
{
    if (m_io) {
        m_io->Close();
        m_io.reset();
    }
}

// The port is closed first because Exit does not come back; by the time the thread reports its
// end, the interface is free for others.
void QueryInterfaceThread::End(int code, const wxString& message)
{
    CloseIO();
    Exit(code, message);
}

// Stands between the steps that can block, so a stop request waits for the current step rather
// than the whole probe. It does not return when a stop is wanted.
void QueryInterfaceThread::CheckStop()
{
    if (StopRequested())
        End(-12, "Thread aborted");
}

// Brings the line to rest before asking: reset, pause, throw away what has come, stop any
// streaming, drain the rest. Without this, old bytes could be taken for the identification.
wxString QueryInterfaceThread::Probe()
{
    const DeviceSearchTimes times = DeviceSearchTimes::Get();
    m_io->Reset();
    CheckStop();
    Sleep(times.quietMs);
    char discard[kDiscardBytes];
    m_io->Read(discard, sizeof(discard));
    CheckStop();
    // Otherwise the answer is looked for among the stream's blocks and never found.
    m_io->Writev(kStopStreaming, sizeof(kStopStreaming) - 1, times.writeMs);
    m_io->Discard(0, times.drainMs, times.drainQuietMs);
    CheckStop();
    // Asks at least once, even when `tries` is 0. With 3 tries, the third result is returned even
    // if it is empty.
    for (int attempt = 1;; ++attempt) {
        const wxString answer = Ask(attempt);
        if (!answer.empty() || attempt >= times.tries)
            return answer;
    }
}

// Sends the question once and returns what came, empty if nothing did. Part of a line cut off by
// the time limit is returned too, and since it is not empty it ends the retries in Probe.
wxString QueryInterfaceThread::Ask(int attempt)
{
    const DeviceSearchTimes times = DeviceSearchTimes::Get();
    // Taken before the write, so the logged time includes sending the question.
    const auto start = std::chrono::steady_clock::now();
    const size_t length = sizeof(kIdentifyQuery) - 1;
    const int written = m_io->Writev(kIdentifyQuery, length, times.writeMs);
    CheckStop();
    std::string answer;
    const int rc = m_io->ReadUntilEOS(answer, "\n", times.answerMs, 0);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    wxString saw;
    if (rc < 0)
        saw = wxString::Format("read error %d (%s)", rc, m_io->GetLastError());
    else if (answer.empty())
        saw = wxString::Format("no answer within %d ms", times.answerMs);
    else
        saw = wxString::Format("%s \"%s\"", rc == 1 ? "answer" : "part of a line", KMXLinkLog::Shown(answer));
    KMXLinkLog::Debug(wxString::Format("probe of %s at %ld, try %d of %d: sent \"%s\" (%d of %zu bytes), %s after %ld ms",
                                       m_interface.GetPort(), m_interface.GetParameter(), attempt, times.tries,
                                       KMXLinkLog::Shown(kIdentifyQuery), written, length, saw, ms));
    return FromLatin1(answer);
}

// Leaves through End or Exit with a code. A serial line has one instrument, so the first answer
// settles it; a GPIB board may have several, so the loop goes on through every address.
int QueryInterfaceThread::Entry(int)
{
    const DeviceSearchTimes times = DeviceSearchTimes::Get();
    const bool serial = m_interface.GetInterfaceType() == KMX_IF_SERIAL;
    const wxString port = m_interface.GetPort();
    if (serial) {
        auto device = std::make_unique<KMXSerialPort>();
        // This first open only finds out whether the port can be had. m_io is not set yet, so Exit
        // is called directly with nothing to close.
        if (device->Open(port) != 0) {
            PostStep();
            Exit(-1, "interface " + port + " not available");
        }
        m_io = std::move(device);
    } else {
        m_io = std::make_unique<KMXGPIB>();
    }

    // All values are parsed before the first is tried: "38400,x" ends with -2 before any question
    // is sent.
    std::vector<long> values;
    for (const wxString& text : SplitString(m_probeValues, ",")) {
        long value = 0;
        if (text.empty() || !text.ToLong(&value) || value < 0) {
            PostStep();
            End(-2, "illegal interfaceparameter " + text);
        }
        values.push_back(value);
    }
    CheckStop();

    for (long value : values) {
        GetPoster()->PostProgress(DeviceSearch::kProgressSteps + 1, DeviceSearch::kKeepText, GetThreadId(),
                                  GetTag());
        // Set before probing, because the log line in Ask and the device reported as found both
        // take the value from here.
        m_interface.SetParameter(value);
        if (serial) {
            auto* device = static_cast<KMXSerialPort*>(m_io.get());
            // Each rate starts on a newly opened port, whose Open drops pending bytes: those
            // garbled at the previous rate are not read as an answer at this one.
            device->Close();
            if (device->Open(port) != 0) {
                PostStep();
                End(-1, "interface " + port + " not available");
            }
            const int set = device->SetBaudRate(value);
            // Gives the line time at the new rate before Probe uses it.
            Sleep(times.settleMs);
            if (set != 0) {
                PostStep();
                End(-3, wxString::Format("baudrate %ld could not be set", value));
            }
        } else {
            auto* device = static_cast<KMXGPIB*>(m_io.get());
            device->Close();
            // An address that cannot be opened is passed over, whereas a serial port that cannot
            // be reopened ends the thread.
            if (device->Open(port, static_cast<int>(value), 0, KMXGPIB::kTimeout100ms, true, 0) != 0)
                continue;
        }
        const wxString answer = Probe();
        if (answer.empty()) {
            m_io->Reset();
            // m_interface is reused for every value, so an identity read at an earlier address
            // must not remain for this one.
            m_interface.Invalidate();
            continue;
        }
        // The question asks for the identification several times, so the answer may repeat it:
        // from "A,B,1,2;A,B,1,2;A,B,1,2" only "A,B,1,2" is parsed. An answer without ';' is parsed
        // whole.
        m_interface.ParseIdn(answer.BeforeFirst(';'));
        CheckStop();
        if (m_interface.IsValid()) {
            PostStep();
            const bool matches = m_criteria->Matches(m_interface);
            if (matches) {
                // Posted at once so that a window can show the device while the search runs; the
                // copy in m_found is what SearchThread gathers later.
                GetPoster()->PostFound(1, wxString(), m_interface, GetThreadId(), GetTag());
                m_found.Add(m_interface);
            }
            // The remaining rates are not tried once the instrument has identified itself, even if
            // it does not match the criteria.
            if (serial) {
                m_io->Writev("GTL\n", 4, times.goLocalMs);
                if (matches)
                    End(0, "valid device found");
                End(-10, "device found, but not matching search criteria");
            }
        } else if (serial) {
            End(-4, "communication with device failed");
        }
    }
    End(0, "port search complete");
}

// --- search thread ---

SearchThread::SearchThread(SearchCriteria* criteria, OVKEventPoster* poster)
    : Thread(criteria, poster), m_criteria(criteria)
{
}

SearchThread::~SearchThread()
{
    Stop();
}

// Returns the names joined with commas, boards before ports, such as "gpib0,/dev/ttyUSB0".
// `poster` may be null, and a missing GPIB library then goes unreported.
wxString SearchThread::ListInterfaces(const std::vector<wxString>& extraPorts, OVKEventPoster* poster,
                                      int threadId)
{
    std::vector<wxString> names;
    wxString error;
    if (GPIBLibrary::Instance().Get(&error) != nullptr) {
        for (const char* board : {"gpib0", "gpib1"}) {
            KMXGPIB device;
            // Opened only to see whether the board exists, and closed again right away.
            if (device.Open(board, 0, 0, KMXGPIB::kTimeout1ms, true, 0) == 0) {
                names.push_back(board);
                device.Close();
            }
        }
    } else if (poster != nullptr) {
        // No GPIB library is a machine without GPIB, not a failed search.
        poster->PostMessage(2, _("GPIB is not available"), threadId, 0);
    }
    for (const wxString& port : KMXSerialPort::ListPorts(extraPorts))
        names.push_back(port);
    wxString joined;
    for (const wxString& name : names)
        joined += (joined.empty() ? "" : ",") + name;
    return joined;
}

// Gives the values to try as a comma-separated list: fixed baud rates for a serial name, or the
// addresses where a listener responds on a GPIB board. The result is empty for other names,
// without the library, or on a bus error.
wxString SearchThread::ProbeValuesFor(const wxString& interface)
{
    const wxString lower = interface.Lower();
    if (IsSerialName(lower))
        return "38400,115200,57600,230400";
    if (!lower.Contains("gpib"))
        return wxString();
    const GPIBLibrary::Calls* calls = GPIBLibrary::Instance().Get();
    if (calls == nullptr)
        return wxString();
    wxString number = interface;
    // The longer prefix goes first. Taking "gpib" out of "/dev/gpib1" first would leave "/dev/1",
    // which is not a number.
    number.Replace("/dev/gpib", "");
    number.Replace("gpib", "");
    long board = -1;
    if (!number.ToLong(&board) || board < 0)
        return wxString();
    const int ud = static_cast<int>(board);
    // Clears the bus and makes the board controller in charge, which FindLstn needs. From here on,
    // each way out calls ibonl to release the board.
    calls->SendIFC(ud);
    if (calls->ThreadIbsta() & GPIBLibrary::kERR) {
        calls->ibonl(ud, 0);
        return wxString();
    }
    unsigned short pads[kGpibListeners];
    // Entries 0 to 29 hold the addresses 1 to 30, so address 0 is not asked; the last entry ends
    // the list for FindLstn.
    for (int i = 0; i < 30; ++i)
        pads[i] = static_cast<unsigned short>(i + 1);
    pads[30] = GPIBLibrary::kNoAddr;
    unsigned short results[kGpibListeners] = {};
    calls->FindLstn(ud, pads, results, kGpibListeners);
    wxString values;
    // After FindLstn this is the number of listeners found. Count and status belong to the last
    // GPIB call, so they are read before ibonl, and the count is checked before it indexes
    // `results`.
    const long count = calls->ThreadIbcntl();
    if (!(calls->ThreadIbsta() & GPIBLibrary::kERR) && count >= 0 && count <= kGpibListeners) {
        for (long i = 0; i < count; ++i)
            if (results[i] > 0 && results[i] != GPIBLibrary::kNoAddr)
                values += (values.empty() ? "" : ",") + wxString::Format("%u", unsigned(results[i]));
    }
    calls->ibonl(ud, 0);
    return values;
}

// Does not return. The probes are stopped and destroyed before this thread ends.
void SearchThread::Abort()
{
    // The probes already waited for are gone from the list (null).
    for (auto& probe : m_probes)
        if (probe)
            probe->Stop();
    m_probes.clear();
    Exit(-12, "Thread aborted");
}

int SearchThread::Entry(int)
{
    // Ports are listed only when the caller named none; the list found is kept in the criteria.
    if (m_criteria->interfaces.empty())
        m_criteria->interfaces = ListInterfaces(m_criteria->extraPorts, GetPoster(), GetThreadId());
    if (m_criteria->interfaces.empty())
        Exit(0, "No interfaces to search");

    for (const wxString& name : SplitString(m_criteria->interfaces, ",")) {
        if (name.empty())
            continue;
        if (StopRequested())
            Abort();
        const auto& skip = m_criteria->skipPorts;
        // The name must be exactly the same, including its case.
        if (std::find(skip.begin(), skip.end(), name) != skip.end())
            continue;
        const int type = name.Lower().Contains("gpib") ? KMX_IF_GPIB_BUFFERED : KMX_IF_SERIAL;
        // Values given by the caller go to every interface alike, be it serial or GPIB.
        const wxString values = m_criteria->probeValues.empty() ? ProbeValuesFor(name) : m_criteria->probeValues;
        // The probes are only created here. Starting them must wait until their number is known
        // and progressStep is set, as they read it without a lock.
        m_probes.push_back(std::make_unique<QueryInterfaceThread>(m_criteria, GetPoster(),
                                                                  DeviceData(type, name, -1), values));
    }
    // Each interface's share of 100: three probes give 33 each.
    m_criteria->progressStep = m_probes.empty() ? 100 : RoundToInt(100.0f / m_probes.size());

    for (auto& probe : m_probes) {
        probe->SetTag(1);
        probe->Start();
        if (StopRequested())
            Abort();
    }
    int count = 0;
    // The probes run side by side but are collected in list order, so m_found follows the order of
    // the interfaces, not of the answers.
    for (auto& probe : m_probes) {
        // Polls instead of going straight to Wait, so that a stop request is noticed within about
        // pollMs.
        while (probe->IsRunning()) {
            if (StopRequested())
                Abort();
            Sleep(DeviceSearchTimes::Get().pollMs);
        }
        probe->Wait();
        for (const DeviceData& device : probe->GetFound())
            if (device.IsValid()) {
                ++count;
                m_found.push_back(device);
            }
        // Frees the probe and leaves the null that Abort checks for.
        probe.reset();
        if (StopRequested())
            Abort();
    }
    m_probes.clear();
    GetPoster()->PostSearchComplete(count, "devices found", GetThreadId(), GetTag());
    Exit(0, "search completed");
}

wxString SearchOutcomeText(int found)
{
    const wxString text = _("Search complete.") + "\n";
    if (found >= 2)
        return text + wxString::Format(_("%i devices found"), found);
    if (found == 1)
        return text + _("One device found");
    return text + _("No devices could be found");
}

// --- the search object ---

DeviceSearch::DeviceSearch() = default;

// The thread holds pointers to m_criteria and m_poster, so it must end before they are destroyed.
DeviceSearch::~DeviceSearch()
{
    Stop();
}

// Replaces the earlier names. Start copies them into the criteria, so a running search keeps its
// own.
void DeviceSearch::SetExtraPortsFrom(const wxString& names)
{
    m_extraPorts.clear();
    for (const wxString& name : SplitString(names, ","))
        if (!name.empty())
            m_extraPorts.push_back(name);
}

int DeviceSearch::SetEventTarget(wxEvtHandler* target, bool silent)
{
    m_poster.SetTarget(target, silent);
    return 0;
}

int DeviceSearch::Start(const wxString& manufacturer, const wxString& model, const wxString& serialNumber,
                        const wxString& firmware, const wxString& interfaces, const wxString& probeValues)
{
    // m_thread stays set after the search has ended, until Wait or Stop takes it away; a finished
    // search not yet collected still refuses a new one.
    if (m_thread)
        return -1;
    auto criteria = std::make_unique<SearchCriteria>();
    criteria->manufacturer = manufacturer;
    criteria->model = model;
    criteria->serialNumber = serialNumber;
    criteria->firmware = firmware;
    criteria->interfaces = interfaces;
    criteria->probeValues = probeValues;
    criteria->extraPorts = m_extraPorts;
    criteria->skipPorts = m_skipPorts;
    m_criteria = std::move(criteria);
    m_thread = std::make_unique<SearchThread>(m_criteria.get(), &m_poster);
    m_thread->Start();
    return 0;
}

// Four empty criteria accept any device that identifies itself.
int DeviceSearch::StartOnInterface(const wxString& interfaces, const wxString& probeValues)
{
    return Start(wxString(), wxString(), wxString(), wxString(), interfaces, probeValues);
}

bool DeviceSearch::IsRunning() const
{
    return m_thread && m_thread->IsRunning();
}

// Blocks until the search ends and returns its code, or -11 when there is none. A result other
// than 0 leaves an empty list.
int DeviceSearch::Wait()
{
    if (!m_thread)
        return -11;
    const int result = m_thread->Wait();
    // The devices and the id live in the thread object, so they are copied before it is destroyed.
    m_lastFound = result == 0 ? m_thread->GetFound() : DeviceDataArray();
    m_lastThreadId = m_thread->GetThreadId();
    m_thread.reset();
    return result;
}

// Ends the search without taking its devices: m_lastFound keeps what the last Wait stored.
int DeviceSearch::Stop()
{
    if (!m_thread)
        return -11;
    const int result = m_thread->Stop();
    m_thread.reset();
    return result;
}

} // namespace ovk
