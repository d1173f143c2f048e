#pragma once

#include "instrument/io/DeviceData.h"
#include "instrument/OVKEventPoster.h"
#include "instrument/OVKThread.h"

#include <memory>
#include <vector>

namespace ovk {

// Time limits and pauses of a probe in milliseconds, kept in one place; tests install shorter
// ones (the instrument needs the defaults).
struct DeviceSearchTimes
{
    int settleMs = 500;   // after setting a baud rate
    int quietMs = 1000;   // before pending input is discarded
    int writeMs = 2000;   // the identification query
    int answerMs = 2000;  // its answer
    int goLocalMs = 1000; // "GTL" to a found serial instrument
    // An instrument left in continuous output (its cable pulled while it measured) is told
    // to stop before it is asked who it is; its backlog is then dropped until the line has
    // been quiet for drainQuietMs, for at most drainMs (it may never fall quiet).
    int drainMs = 2000;
    int drainQuietMs = 100;
    int pollMs = 200;     // the search thread's look at its probe threads
    // Identification queries of one probe value when none was answered: on a loaded machine
    // an instrument that answers may still be missed once.
    int tries = 2;

    // A copy taken under the lock Set takes (probe threads read while a test sets).
    static DeviceSearchTimes Get();
    static void Set(const DeviceSearchTimes& times);
    static void Restore();
};

// What a search looks for and where. Empty identification texts accept any instrument, empty
// interfaces mean every interface of the machine, empty probe values the values that suit
// each interface.
struct SearchCriteria : public ThreadContext
{
    wxString manufacturer;
    wxString model;
    wxString serialNumber;
    wxString firmware;
    wxString interfaces;  // comma-separated interface names
    wxString probeValues; // comma-separated baud rates or GPIB addresses
    int progressStep = 0; // set by the search thread
    // Serial names to search beside those the machine lists (such as a simulator's link).
    std::vector<wxString> extraPorts;
    // Ports that must not be opened (the controller's own link holds them).
    std::vector<wxString> skipPorts;

    bool Matches(const DeviceData& device) const;
};

// Probes one interface: a serial port at each baud rate until an instrument answers, or a
// GPIB board at each listening address.
class QueryInterfaceThread : public Thread
{
public:
    QueryInterfaceThread(SearchCriteria* criteria, OVKEventPoster* poster, const DeviceData& interface,
                         const wxString& probeValues);
    ~QueryInterfaceThread() override;

    const DeviceDataArray& GetFound() const { return m_found; }
    const DeviceData& GetInterface() const { return m_interface; }

protected:
    int Entry(int argument) override;

private:
    void PostStep();
    [[noreturn]] void End(int code, const wxString& message);
    void CloseIO();
    void CheckStop();
    // Identification on the open interface, asked up to `tries` times; the answer, empty when
    // none came.
    wxString Probe();
    // One identification query and its answer; what it sent and saw goes to the debug log.
    wxString Ask(int attempt);

    SearchCriteria* m_criteria;
    DeviceData m_interface;
    wxString m_probeValues;
    std::unique_ptr<class KMXIOBase> m_io;
    DeviceDataArray m_found;
};

// Lists the interfaces (when none are given), starts one probe thread per interface and
// reports the count of instruments found.
class SearchThread : public Thread
{
public:
    SearchThread(SearchCriteria* criteria, OVKEventPoster* poster);
    ~SearchThread() override;

    // The interface names of the machine: the GPIB boards that open, then the serial ports.
    // A machine without GPIB is a message with the thread id given.
    static wxString ListInterfaces(const std::vector<wxString>& extraPorts, OVKEventPoster* poster,
                                   int threadId = 0);
    // The probe values that suit an interface name.
    static wxString ProbeValuesFor(const wxString& interface);

    // The instruments found, once the thread has ended (read after Wait).
    const DeviceDataArray& GetFound() const { return m_found; }

protected:
    int Entry(int argument) override;

private:
    [[noreturn]] void Abort();

    SearchCriteria* m_criteria;
    std::vector<std::unique_ptr<QueryInterfaceThread>> m_probes;
    DeviceDataArray m_found;
};

// What a finished search tells the user: that it is complete and how many it found.
wxString SearchOutcomeText(int found);

// One user's device search (the device panel, the configuration core): runs the search
// thread and posts every result to the event target.
class DeviceSearch
{
public:
    DeviceSearch();
    ~DeviceSearch();
    DeviceSearch(const DeviceSearch&) = delete;
    DeviceSearch& operator=(const DeviceSearch&) = delete;

    // The configuration key whose comma-separated serial names every user of a search
    // searches beside those the machine lists.
    static constexpr const char* kExtraPortsKey = "/device/extraports";
    // The search's progress events count steps: their code is kProgressSteps plus the steps
    // done since the last one (a share of 100 for every interface done, 1 for every probe
    // value tried), and their text kKeepText: the progress text stays as it is.
    static constexpr int kProgressSteps = 1000;
    static constexpr const char* kKeepText = "$$nochange$$";

    int SetEventTarget(wxEvtHandler* target, bool silent);
    void SetExtraPorts(const std::vector<wxString>& ports) { m_extraPorts = ports; }
    // The same from the key's comma-separated text.
    void SetExtraPortsFrom(const wxString& names);
    void SetSkipPorts(const std::vector<wxString>& ports) { m_skipPorts = ports; }

    // -1 while a search thread object exists (also a finished one nobody waited for).
    int Start(const wxString& manufacturer, const wxString& model, const wxString& serialNumber,
              const wxString& firmware, const wxString& interfaces, const wxString& probeValues);
    int StartOnInterface(const wxString& interfaces, const wxString& probeValues);
    bool IsRunning() const;
    // The search thread's id (its events carry it); 0 when there is none.
    int GetThreadId() const { return m_thread ? m_thread->GetThreadId() : 0; }
    // 0, -2 after a stop, -11 when there is no search.
    int Wait();
    // The instruments the search waited for last found (empty after a stop).
    const DeviceDataArray& GetLastFound() const { return m_lastFound; }
    // The thread id of that search (its events carry it).
    int GetLastThreadId() const { return m_lastThreadId; }
    int Stop();

private:
    std::unique_ptr<SearchCriteria> m_criteria;
    std::unique_ptr<SearchThread> m_thread;
    OVKEventPoster m_poster;
    std::vector<wxString> m_extraPorts;
    std::vector<wxString> m_skipPorts;
    DeviceDataArray m_lastFound;
    int m_lastThreadId = 0;
};

} // namespace ovk
