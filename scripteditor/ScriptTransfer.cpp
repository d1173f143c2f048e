#include "scripteditor/ScriptTransfer.h"

#include "instrument/io/KMXDevice.h"
#include "instrument/io/KMXLinkLimits.h"
#include "scripteditor/ScriptText.h"

namespace ovk {

wxString ScriptTransfer::BuildSendCommand(const wxString& text)
{
    return "FORM \"" + ScriptText::ToWire(text) + "\"\n*TST? 5;*TST? 4";
}

ScriptTransfer::SendResult ScriptTransfer::Send(const wxString& text)
{
    SendResult result;
    if (!m_device.IsOpen())
        return result;
    // A quote or a bare CR would end the instrument's quoted text early and let the rest
    // of the script run as commands: such a script is not sent at all.
    const long invalid = ScriptText::FindInvalidChar(text);
    if (invalid >= 0) {
        result.kind = SendResult::kInvalidChar;
        result.textPosition = invalid;
        result.message = ScriptText::DescribeInvalidChar(text, invalid);
        return result;
    }
    m_device.FlushInput();
    wxString answer;
    if (m_device.Query(BuildSendCommand(text), answer) != 0) {
        // Query leaves the instrument's error list in the answer when no line came; a script
        // not sent at all (the line out of step after a late answer) says why.
        result.kind = SendResult::kNoAnswer;
        result.message = answer.empty() ? m_device.GetLastError() : answer;
        return result;
    }
    const long position = ScriptText::LeadingInteger(answer);
    if (position < 0) {
        result.kind = SendResult::kAccepted;
        return result;
    }
    result.kind = SendResult::kRefused;
    const long wireLength = static_cast<long>(ScriptText::ToWire(text).length());
    result.textPosition = ScriptText::WireToTextPosition(text, position < wireLength ? position : wireLength);
    const int semicolon = answer.Find(';');
    if (semicolon != wxNOT_FOUND)
        result.message = answer.Mid(static_cast<size_t>(semicolon) + 1);
    return result;
}

ScriptTransfer::ReceiveResult ScriptTransfer::Receive(wxString& text)
{
    if (!m_device.IsOpen())
        return kReceiveNotOpen;
    if (m_device.Write("FORM?\n") <= 0)
        return kReceiveWriteFailed;
    wxString answer;
    if (m_device.ReadAnswer(answer, KMXLinkLimits::Get().answerMs) < 0)
        return m_device.OwesAnswer() && !m_device.IsHungUp() ? kReceiveLate : kReceiveReadFailed;
    text = ScriptText::FromWire(answer);
    return kReceived;
}

} // namespace ovk
