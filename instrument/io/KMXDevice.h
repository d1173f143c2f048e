#pragma once

#include "instrument/io/DeviceData.h"
#include "instrument/io/KMXIOBase.h"
#include "instrument/io/KMXOwedAnswer.h"

#include <wx/arrstr.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ovk {

// Block read results beyond the plain counts. A time-out and a short block are failures of
// their own, never a success with fewer bytes.
enum KMXBlockResult
{
    KMX_BLOCK_TIMEOUT = -1,
    KMX_BLOCK_NO_HASH = -2,
    KMX_BLOCK_BAD_DIGIT = -3,
    KMX_BLOCK_BAD_LENGTH = -4,
    KMX_BLOCK_NO_LINE_END = -5,
    KMX_BLOCK_TOO_LONG = -6, // more data than the caller expects or can hold
    KMX_BLOCK_SHORT = -7     // the block's data stopped before its length
};

// The one connection to an instrument. Every operation returns an int status (0 or a count
// on success, negative on failure) and never throws.
class KMXDevice
{
public:
    // Largest block answer taken when the caller gives no expected count.
    static constexpr size_t kMaxBlockBytes = 16u << 20;

    KMXDevice();
    explicit KMXDevice(const DeviceData& description);
    KMXDevice(const KMXDevice&) = delete;
    KMXDevice& operator=(const KMXDevice&) = delete;
    virtual ~KMXDevice();

    int Open();
    int Close();
    bool IsOpen() const { return m_open; }
    KMXIOBase* GetIO() const { return m_open ? m_io : nullptr; }
    // The open link's line has hung up or failed (its cause in GetLastError); nothing is sent.
    bool IsHungUp() const { return m_open && m_io != nullptr && m_io->IsHungUp(); }
    // The I/O object for interface type 3 (not owned; the caller keeps it alive and open).
    void SetExternalIO(KMXIOBase* io);
    int SetDeviceData(const DeviceData& description);
    const DeviceData& GetDeviceData() const { return m_device; }
    wxString GetDescription() const;
    // Why the last Open failed (permission, port in use, no GPIB library), or, on an open
    // connection, the interface's last failure (a line that hung up), for the user.
    wxString GetLastError() const;

    int FlushInput();
    int Write(const wxString& command);
    int SendCommand(const wxString& command);
    int ReadAnswer(wxString& answer, int timeoutMs);
    int ReadLine(wxString& answer);
    int Query(const wxString& command, wxString& answer);
    int SendWithOpc(const wxString& command, wxString& errors);
    int ReadErrorQueue(wxString& errors);
    int ClearStatus();
    int SetLanguage(int mode);
    int GetLanguage() const { return m_language; }
    void GoToLocal();
    wxString GetModel();
    wxString GetSerialNumber();
    wxString GetSerial() { return GetSerialNumber(); }
    wxString GetFirmware() const { return m_device.GetFirmware(); }
    wxString GetDate();
    wxString GetTime();
    int ReadBlock(std::vector<unsigned char>& bytes, size_t expected);

    // Whether a question gave up before its answer came; the next question (or a flush)
    // first brings the line back in step (KMXIOBase::BringInStep). While that has not
    // happened, nothing is sent and nothing is read as an answer.
    bool OwesAnswer() const { return m_open && m_io != nullptr && m_io->OwesAnswer(); }
    // Brings the line in step when it owes an answer, waiting at most limitMs (0: only what
    // has come by now is looked at): 0 in step, -1 not (yet). For a caller that must not
    // start anything on a line out of step, or that looks again later without blocking.
    int BringInStep(int limitMs);
    // Asking again will not bring this line in step (KMXIOBase::InStepGivenUp).
    bool InStepGivenUp() const;
    // Someone else talked on the line (a plug-in through the controller's link): whatever
    // they asked may still be answered, so the next question brings the line in step first.
    void OweUnknownAnswer();

protected:
    // For a question written past Write (straight to the I/O object): brings the line in
    // step and notes the question, as Write does; negative when the line is out of step
    // (the question must not be sent).
    int BeginQuestion(const wxString& command);
    // Drops the rest of an answer that was refused: its announced data bytes, then whatever
    // follows until the line is quiet (limits of the block read and the settle time).
    void DiscardAnswer(uint64_t announced);
    // An answer of known length stopped coming with `left` bytes still to come: they are
    // owed, and the next question brings the line back in step past them.
    void OweRest(size_t left);

    // Filled and read by the configuration device.
    wxArrayString m_cachedList;
    int m_cachedInt = -1;

private:
    int Identify();
    int BringInStep();
    // The debt of the line (KMXIOBase::Debt) is left to the next link on it at Close and
    // taken over at Open.
    void TakeOverLineDebt();
    void LeaveLineDebt();
    void Owe(const KMXOwedAnswer& owed);
    int WriteBytes(const std::string& bytes);
    int ReadText(wxString& answer, int timeoutMs, bool& error);
    int ReadBlockByte(char& c, int timeoutMs);
    size_t ReadBlockBytes(char* buffer, size_t length, int timeoutMs);

    bool m_open = false;
    int m_language = 0;
    KMXIOBase* m_io = nullptr;
    std::unique_ptr<KMXIOBase> m_ownedIO;
    DeviceData m_device;
    wxString m_lastError;
    bool m_stepError = false; // m_lastError says the line is out of step
    std::string m_question; // the last one written, for the debug log
    // This link's set-up of the instrument, kept while the link is closed: it is sent again
    // whenever the line comes back in step (KMXIOBase::SetUp).
    KMXIOBase::SetUp m_setUp;
};

} // namespace ovk
