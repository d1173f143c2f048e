#pragma once

#include <wx/string.h>

namespace ovk {

class KMXDevice;

// The two exchanges of a script with the instrument over a connection in text answers
// ("FRMT 0") and the short command set. The GUI thread runs them; they block for up to the
// link's answer limit.
class ScriptTransfer
{
public:
    struct SendResult
    {
        enum Kind
        {
            kAccepted,    // the instrument took the script
            kRefused,     // it reported a fault at `textPosition`
            kNoAnswer,    // no answer within the limit; `message` holds its error list
            kNotOpen,
            kInvalidChar  // nothing was sent: the script holds a character at `textPosition`
        };
        Kind kind = kNotOpen;
        long textPosition = -1; // in the editor's text, line ends as the editor has them
        wxString message;
    };

    enum ReceiveResult
    {
        kReceived = 0,
        kReceiveNotOpen = -1,
        kReceiveWriteFailed = -2,
        kReceiveReadFailed = -3,
        kReceiveLate = -4 // asked, but no whole answer came within the limit: the line owes it
    };

    explicit ScriptTransfer(KMXDevice& device) : m_device(device) {}

    // The command that carries `text` to the instrument, with the position query after it.
    static wxString BuildSendCommand(const wxString& text);
    // Sends the editor's text (which the caller has ended with a line feed).
    SendResult Send(const wxString& text);
    // The instrument's script in the editor's form.
    ReceiveResult Receive(wxString& text);

private:
    KMXDevice& m_device;
};

} // namespace ovk
