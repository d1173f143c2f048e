// The script's way to the instrument and back, against the simulator on a pseudo-terminal.
#include "instrument/tests/SimLink.h"
#include "scripteditor/ScriptText.h"
#include "scripteditor/ScriptTransfer.h"

using namespace ovk;
using wttest::SimLink;

namespace {

class ScriptTransferTest : public SimLink
{
protected:
    void SetUp() override
    {
        SimLink::SetUp();
        ASSERT_GT(device->SetLanguage(1), 0);
        ASSERT_GT(device->SendCommand("FRMT 0"), 0);
        Quiet();
    }
};

} // namespace

TEST_F(ScriptTransferTest, ReceiveRemovesQuotesAndShowsBlanksAsTabs)
{
    core->SetScript("# my script\nprint(\"x y\")\n");
    ScriptTransfer transfer(*device);
    wxString text;
    ASSERT_EQ(transfer.Receive(text), ScriptTransfer::kReceived);
    EXPECT_EQ(text, "#\tmy\tscript\nprint(x\ty)\n");
    EXPECT_EQ(Received(), "FORM?\n");
}

TEST_F(ScriptTransferTest, SendCarriesBlanksAndLineFeedsAndTheInstrumentKeepsIt)
{
    ScriptTransfer transfer(*device);
    const wxString text = "$p\t=\tP(1)\r\nif\t$p\t>\t1\r\n\tprint(1)\r\nfi\r\n";
    const ScriptTransfer::SendResult result = transfer.Send(text);
    EXPECT_EQ(result.kind, ScriptTransfer::SendResult::kAccepted) << result.message;
    EXPECT_EQ(core->GetScript(), "$p = P(1)\nif $p > 1\n print(1)\nfi\n");
    EXPECT_EQ(Received(), "FORM \"$p = P(1)\nif $p > 1\n print(1)\nfi\n\"\n*TST? 5;*TST? 4\n");
    // What was stored comes back in the editor's form.
    wxString back;
    ASSERT_EQ(transfer.Receive(back), ScriptTransfer::kReceived);
    EXPECT_EQ(back, "$p\t=\tP(1)\nif\t$p\t>\t1\n\tprint(1)\nfi\n");
}

TEST_F(ScriptTransferTest, ErrorPositionLandsOnTheCharacterInTheEditorsText)
{
    ScriptTransfer transfer(*device);
    // The instrument counts line feeds; the editor's CR LF are two characters each.
    struct Case
    {
        const char* text;
        long expected;
        const char* message;
    } cases[] = {
        {"a\r\nb\r\n)\r\n", 6, "Unexpected )"},
        {"#(\r\nx\tfi\r\n", 6, "fi without if"},
        {"if\ta\nb", 0, "Missing fi"},
        {"x\n\ty(1\n", 4, "Missing )"},
    };
    for (const Case& c : cases) {
        const ScriptTransfer::SendResult r = transfer.Send(c.text);
        ASSERT_EQ(r.kind, ScriptTransfer::SendResult::kRefused) << c.text;
        EXPECT_EQ(r.textPosition, c.expected) << c.text;
        EXPECT_EQ(r.message, c.message) << c.text;
        EXPECT_EQ(wxString(c.text)[static_cast<size_t>(r.textPosition)],
                  wxString(c.text)[static_cast<size_t>(c.expected)]);
    }
    EXPECT_EQ(core->GetScript(), "# user script\n$p = P(1)\n") << "a refused script replaced the stored one";
}

TEST_F(ScriptTransferTest, NoAnswerIsAFailureWithTheErrorList)
{
    KMXLinkLimits::Set(wttest::ShortLimits());
    core->SetFault("*TST?", wttest::Fault(KMXSimFault::SILENCE));
    core->PushError(-350, "Queue overflow");
    ScriptTransfer transfer(*device);
    const ScriptTransfer::SendResult r = transfer.Send("a\n");
    EXPECT_EQ(r.kind, ScriptTransfer::SendResult::kNoAnswer);
    EXPECT_NE(r.message.Find("Queue overflow"), wxNOT_FOUND) << r.message;
}

// The identification asked when the editor's link opened gave up before its answer came,
// 1, 2 and 10 times its limit late: the late answer is never taken for the script. With the
// shipped rule (in step within an answer's limit) a very late one fails the transfers after
// it until it has come, and a loaded machine may fail one more.
TEST_F(ScriptTransferTest, ALateIdentificationIsNeverReceivedAsTheScript)
{
    constexpr int kLimitMs = 150;
    KMXLinkLimits limits = wttest::GenerousLimits();
    limits.answerMs = kLimitMs;
    limits.lateAnswerMs = -1;
    core->SetScript("$a = 1\n");
    for (int times : {1, 2, 10}) {
        KMXLinkLimits::Set(limits);
        KMXSimFault late = wttest::Fault(KMXSimFault::DELAY);
        late.delayMs = times * kLimitMs;
        late.times = 1;
        core->SetFault("*IDN?", late);
        device->SetDeviceData(DeviceData(KMX_IF_SERIAL, link, 38400)); // not identified yet
        device->GetModel();
        ScriptTransfer transfer(*device);
        wxString text;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (transfer.Receive(text) != ScriptTransfer::kReceived)
            ASSERT_LT(std::chrono::steady_clock::now(), until) << times;
        EXPECT_EQ(text, "$a\t=\t1\n") << times;
    }
}

// The editor's Receive answered late (1, 2 and 10 limits) or never, with the first in-step
// answer lost as well: once the late script has come, the editor's next Send sends its
// script; while it has not, a Send says why and sends nothing, and a later one sends it.
// After the editor has closed on the late script, the controller's link, opened again on the
// line, gets its own answer to the script variables, never the late script.
TEST_F(ScriptTransferTest, ALateReceiveStopsNeitherTheNextSendNorTheControllersNextQuestion)
{
    constexpr int kLimitMs = 100;
    wxString variables;
    ASSERT_EQ(device->Query("*TST? 10", variables), 0);
    KMXLinkLimits limits = wttest::GenerousLimits();
    limits.answerMs = limits.blockReadMs = limits.lateAnswerMs = kLimitMs;
    for (int times : {1, 2, 10, 0}) {
        SCOPED_TRACE(times);
        core->SetScript("$a = 1\n");
        KMXLinkLimits::Set(limits);
        KMXSimFault fault = wttest::Fault(times > 0 ? KMXSimFault::DELAY : KMXSimFault::SILENCE);
        // Half a limit more: held just its limit, an answer may still come in time.
        fault.delayMs = times * kLimitMs + kLimitMs / 2;
        fault.times = 1;
        core->SetFault("FORM?", fault);
        // The controller hands the line to the editor.
        device->Close();
        KMXDevice editor(device->GetDeviceData());
        ASSERT_EQ(editor.Open(), 0);
        ScriptTransfer transfer(editor);
        wxString text;
        ASSERT_EQ(transfer.Receive(text), ScriptTransfer::kReceiveLate);
        if (times == 0)
            core->SetFault("*IDN?", fault);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs + 2 * kLimitMs));
        ScriptTransfer::SendResult sent = transfer.Send("$b\t=\t2\n");
        if (times == 0) {
            // The in-step answer is lost too: asked again, the line comes back in step.
            for (int i = 0; i < 100 && sent.kind != ScriptTransfer::SendResult::kAccepted; ++i) {
                EXPECT_EQ(sent.kind, ScriptTransfer::SendResult::kNoAnswer);
                EXPECT_FALSE(sent.message.empty()) << "a Send not sent says why";
                EXPECT_EQ(core->GetScript(), "$a = 1\n");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                sent = transfer.Send("$b\t=\t2\n");
            }
        }
        EXPECT_EQ(sent.kind, ScriptTransfer::SendResult::kAccepted) << sent.message;
        EXPECT_EQ(core->GetScript(), "$b = 2\n");

        // Closed on a second late Receive; the controller's next question is its own.
        core->SetFault("FORM?", fault);
        ASSERT_EQ(transfer.Receive(text), ScriptTransfer::kReceiveLate);
        editor.Close();
        ASSERT_EQ(device->Open(), 0);
        KMXLinkLimits::Set(wttest::GenerousLimits());
        wxString answer;
        EXPECT_EQ(device->Query("*TST? 10", answer), 0) << device->GetLastError();
        EXPECT_EQ(answer, variables);
        core->ClearFaults();
    }
}

TEST_F(ScriptTransferTest, CharactersThatCouldEndTheQuotedScriptAreNeverSent)
{
    ScriptTransfer transfer(*device);
    struct Case
    {
        const char* text;
        long position;
    } cases[] = {
        {"print(1)\"\r\n*RST\r\n", 8},
        {"a\rb\n", 1},
        {"a\r", 1},
        {"\"", 0},
    };
    for (const Case& c : cases) {
        const ScriptTransfer::SendResult r = transfer.Send(c.text);
        EXPECT_EQ(r.kind, ScriptTransfer::SendResult::kInvalidChar) << c.text;
        EXPECT_EQ(r.textPosition, c.position) << c.text;
    }
    // A character beyond ISO-8859-1 would reach the instrument as another byte.
    EXPECT_EQ(transfer.Send(wxString::FromUTF8("a\xe2\x82\xac")).textPosition, 1);
    EXPECT_EQ(Received(), "") << "a refused script reached the instrument";
    EXPECT_EQ(ScriptText::DescribeInvalidChar("ab\r\nc\"", 5), "Invalid character '\"' at line 2, column 2");
}

TEST_F(ScriptTransferTest, AReceivedScriptGoesBackAsItCameAndLatin1AsItsBytes)
{
    // What the typing filter keeps out is no reason to refuse a script: the instrument's own
    // script holds units such as "%", and a file may hold ISO-8859-1 letters.
    const std::string stored = "# Wirkungsgrad\n$p = Ptot.W\n$e = 100 * Eff.% / 1\nif $e > 1\n print(1)\nfi\n";
    core->SetScript(stored);
    ScriptTransfer transfer(*device);
    wxString text;
    ASSERT_EQ(transfer.Receive(text), ScriptTransfer::kReceived);
    Quiet();
    ScriptTransfer::SendResult r = transfer.Send(text);
    EXPECT_EQ(r.kind, ScriptTransfer::SendResult::kAccepted) << r.message;
    EXPECT_EQ(Received(), "FORM \"" + stored + "\"\n*TST? 5;*TST? 4\n");
    EXPECT_EQ(core->GetScript(), stored);

    Quiet();
    const wxString latin1 = wxString::FromUTF8("# Messung f\xc3\xbcr Kan\xc3\xa4le \xc3\xa9\xc2\xb0\r\n$a\t=\t1\r\n");
    r = transfer.Send(latin1);
    EXPECT_EQ(r.kind, ScriptTransfer::SendResult::kAccepted) << r.message;
    EXPECT_EQ(Received(), "FORM \"# Messung f\xfcr Kan\xe4le \xe9\xb0\n$a = 1\n\"\n*TST? 5;*TST? 4\n");
    ASSERT_EQ(transfer.Receive(text), ScriptTransfer::kReceived);
    EXPECT_EQ(text, wxString::FromUTF8("#\tMessung\tf\xc3\xbcr\tKan\xc3\xa4le\t\xc3\xa9\xc2\xb0\n$a\t=\t1\n"));
}

TEST_F(ScriptTransferTest, AFaultOnTheLineFeedOfACrLfStandsAtTheEndOfThatLine)
{
    ScriptTransfer transfer(*device);
    // "=" with nothing after it: the instrument names the line feed of line 2.
    const wxString text = "$a\t=\t1\r\n$b\t=\r\n$c\r\n";
    const ScriptTransfer::SendResult r = transfer.Send(text);
    ASSERT_EQ(r.kind, ScriptTransfer::SendResult::kRefused);
    EXPECT_EQ(r.message, "Missing value");
    EXPECT_EQ(r.textPosition, 12) << "the CR that ends line 2, not the start of line 3";
    EXPECT_EQ(text[12], '\r');
}

TEST_F(ScriptTransferTest, ClosedConnection)
{
    device->Close();
    ScriptTransfer transfer(*device);
    wxString text = "kept";
    EXPECT_EQ(transfer.Receive(text), ScriptTransfer::kReceiveNotOpen);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(transfer.Send("a\n").kind, ScriptTransfer::SendResult::kNotOpen);
}

TEST(ScriptTextForms, WireAndEditorPositions)
{
    EXPECT_EQ(ScriptText::ToWire("a\tb\r\nc\n"), "a b\nc\n");
    EXPECT_EQ(ScriptText::FromWire("\"a b\"\"c\""), "a\tbc");
    EXPECT_EQ(ScriptText::WireToTextPosition("ab\r\ncd", 3), 4);
    EXPECT_EQ(ScriptText::WireToTextPosition("ab\r\ncd", 2), 2) << "the line feed of a CR LF: its CR";
    EXPECT_EQ(ScriptText::WireToTextPosition("ab\r\n\r\ncd", 3), 4);
    EXPECT_EQ(ScriptText::WireToTextPosition("ab\r\n", 3), 4);
    EXPECT_EQ(ScriptText::FindInvalidChar(wxString::FromUTF8("Eff.% !?&'@\\`{|}~\x7f\xc3\xa9\t \r\n")), -1);
    EXPECT_EQ(ScriptText::WireToTextPosition("ab", 9), 2);
    EXPECT_EQ(ScriptText::LeadingInteger("-1;No error"), -1);
    EXPECT_EQ(ScriptText::LeadingInteger("12;x"), 12);
    EXPECT_EQ(ScriptText::LeadingInteger("x"), 0);
    for (int c : std::initializer_list<int>{' ', '"', '!', '%', '&', '\'', '?', '@', '\\', '`', '{', '|', '}', '~', 127, 0xe4, '\t', '\r'})
        EXPECT_FALSE(ScriptText::IsTypedCharAllowed(c)) << c;
    for (int c : std::initializer_list<int>{'_', ';', '#', '$', '^', 'a', 'Z', '0'})
        EXPECT_TRUE(ScriptText::IsTypedCharAllowed(c)) << c;
}
