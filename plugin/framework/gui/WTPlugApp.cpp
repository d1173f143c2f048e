#include "plugin/framework/gui/WTPlugApp.h"

#include "core/WTNumberFormat.h"

#include "plugin/framework/WTPlugConfig.h"
#include "plugin/framework/WTPlugEvents.h"
#include "plugin/framework/WTPlugFifoSrc.h"
#include "plugin/framework/WTPlugFifoThread.h"
#include "plugin/framework/WTPlugLimits.h"
#include "plugin/framework/WTPlugPayload.h"
#include "plugin/framework/WTPlugRecSrc.h"
#include "plugin/framework/WTPlugRecThread.h"
#include "plugin/framework/WTPlugStarter.h"
#include "plugin/framework/gui/WTPluginFrame.h"
#include "appbase/WTLanguage.h"
#include "appbase/WTSessionBus.h"
#include "appbase/modal/WTBoxQueue.h"
#include "appbase/modal/WTModal.h"
#include "appbase/modal/WTTestHooks.h"

#include <clocale>
#include <csignal>

#include <tinyxml.h>
#include <wx/config.h>
#include <wx/ffile.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stopwatch.h>
#include <wx/sysopt.h>
#include <wx/utils.h>

namespace ovk {

namespace {

const char* const kLanguageKey = "/misc/language";

// Paths travel as the bytes of the file name; names that are not UTF-8 are taken as Latin-1.
wxString PathFromBytes(const std::string& bytes)
{
    wxString path = wxString::FromUTF8(bytes.c_str());
    if (path.empty() && !bytes.empty())
        path = wxString(bytes.c_str(), wxConvISO8859_1);
    return path;
}

std::string Latin1(const wxString& text)
{
    const wxCharBuffer b = text.mb_str(wxConvISO8859_1);
    return b.data() ? std::string(b.data()) : std::string();
}

} // namespace

WTPlugApp::WTPlugApp() : m_retryTimer(this)
{
    Bind(wxEVT_TIMER, &WTPlugApp::OnRetryTimer, this, m_retryTimer.GetId());
    // Before the toolkit starts, which reads the choice once.
    WTSessionBus::QuietWithoutBus();
}

void WTPlugApp::UseOwnHookDirectory()
{
    // A plug-in the controller starts inherits the controller's hook directory; it takes a
    // folder of its own there, named after the program, so that the two never read each
    // other's commands.
    wxString dir;
    if (!wxGetEnv(WTTestHooks::kEnvironmentVariable, &dir) || dir.empty() || argc < 1)
        return;
    const wxString own = dir + "/" + wxFileName(argv[0]).GetFullName();
    if (!wxFileName::DirExists(own))
        wxFileName::Mkdir(own, 0700, wxPATH_MKDIR_FULL);
    wxSetEnv(WTTestHooks::kEnvironmentVariable, own);
}

WTPlugApp::~WTPlugApp()
{
    StopReader();
    delete m_locale;
}

bool WTPlugApp::Init(const wxString& name)
{
    UseOwnHookDirectory();
    WTTestHooks::ActivateFromEnvironment();
    WTPlugLimits::LoadFromEnvironment();
    // A plug-in has no log window: protocol faults and toolkit notes go to standard error
    // instead of a box nobody asked for.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // Heard before anything else, so that the controller's end ends the program wherever its
    // start has come; a starter already gone is not waited for.
    WTPlugStarter::Load();
    if (!WTPlugStarter::Lives()) {
        WTPlugStarter::TellGone();
        return false;
    }
    if (WTTestHooks::IsActive() && wxGetEnv("WATTORA_PLUGIN_STOP_BEFORE_CONNECT", nullptr)) {
        // For a test that lets the starter go, and another controller come, while this program
        // is held before its first connection; the test sends SIGCONT.
        std::raise(SIGSTOP);
    }

    m_closeReason = kNotClosing;
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i].ToStdString());
    m_args = std::make_unique<WTPlugArgs>(std::move(args));

    if (!Connect(m_args->GetPort()))
        return false;

    wxImage::AddHandler(new wxPNGHandler);
    wxSystemOptions::SetOption("msw.remap", 0);

    auto* config = new wxFileConfig("Wattora", wxEmptyString, wxEmptyString, wxEmptyString,
                                    wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
    config->SetExpandEnvVars(false);
    delete wxConfigBase::Set(config);
    long stored = kStoredLanguageEnglish;
    if (!config->Read(kLanguageKey, &stored)) {
        stored = kStoredLanguageEnglish;
        config->Write(kLanguageKey, stored);
        config->Flush();
    }
    // The number format the user chose in the controller's options, fixed for this window's life.
    wxString badFormat;
    m_values.SetNumberFormat(WTNumberFormat::Read(*config, &badFormat));
    if (!badFormat.empty())
        wxLogWarning("number format: using the default for %s", badFormat);

    m_locale = new wxLocale;
    const int language = StoredLanguageToWx(int(stored));
    if (language != wxLANGUAGE_UNKNOWN) {
        wxLogNull quiet;
        m_locale->Init(language, wxLOCALE_LOAD_DEFAULT);
        m_locale->AddCatalogLookupPathPrefix(".");
        // The programs lie in "plugins" below the application directory, which holds the
        // catalogue; the controller starts them there, a person may start them anywhere.
        const wxString dir = GetExecutableDir();
        if (!dir.empty())
            m_locale->AddCatalogLookupPathPrefix(dir + "/..");
        m_locale->AddCatalog("wattora_de");
    }
    WTPlugStarter::TranslateGoneText();
    std::setlocale(LC_NUMERIC, "C");

    m_name = wxGetTranslation(name);
    if (WTTestHooks::IsActive()) {
        // "loadconfig <file>": the document in the file arrives as the controller's
        // configuration would, so an end-to-end test can give a started plug-in its values.
        WTTestHooks::AddCommand("loadconfig", [this](const wxString& path) {
            wxFFile file(path, "rb");
            wxString text;
            if (!file.IsOpened() || !file.ReadAll(&text, wxConvISO8859_1))
                return;
            WTMessage m(WTPROTOCOL_CONFIG);
            m.AppendText(Latin1(text));
            Dispatch(m);
        });
    }
    WTTestHooks::StartCommandPolling();
    return true;
}

bool WTPlugApp::Connect(int port)
{
    m_port = port;
    m_link = std::make_unique<WTPlugLink>();
    if (!m_link->Connect(port)) {
        m_link.reset();
        // No locale yet: the box is always in English.
        WTMessageBox("Cannot connect to Wattora. Please make sure that your firewall is not "
                     "blocking Wattora",
                     "Error", wxOK | wxICON_ERROR);
        return false;
    }
    // Whoever listens on the port now is the starter only while the starter lives: one that
    // ended before the connect may have left the port to another controller. Checked before
    // anything is read, so that the other one never hears this program's name.
    if (!WTPlugStarter::Lives()) {
        m_link.reset();
        WTPlugStarter::TellGone();
        return false;
    }
    m_link->SetHandler([this](WTPlugLink::Notice n) { OnLink(n); });
    m_link->SetNotify(true);
    return true;
}

int WTPlugApp::OnExit()
{
    if (!m_closing)
        Shutdown();
    WTPlugStarter::SetEnding();
    Raise(wtEVT_PLUGIN_CLOSE);
    WTTestHooks::StopCommandPolling();
    m_link.reset();
    StopReader();
    DeleteSource();
    delete m_locale;
    m_locale = nullptr;
    return wxApp::OnExit();
}

// --- link events ---

void WTPlugApp::OnLink(WTPlugLink::Notice notice)
{
    if (!m_link || m_waiting)
        return;
    if (m_busy) {
        // A loop nested in a handler (a wait it runs): the link is still read, so that the
        // controller is never left with a full socket and the descriptor does not call again
        // and again, but what came is handled, in its order, once the handler is over.
        if (notice == WTPlugLink::Notice::Lost) {
            m_lostWhileBusy = true;
            return;
        }
        WTMessage m;
        if (m_link->Peek() > 0 && m_link->Receive(m))
            m_queue.push_back(std::move(m));
        return;
    }
    m_busy = true;
    DispatchQueue();
    if (m_link && !(notice == WTPlugLink::Notice::Input && m_link->Peek() <= 0))
        HandleLink(notice);
    DispatchQueue();
    m_busy = false;
    if (m_lostWhileBusy && m_link) {
        m_lostWhileBusy = false;
        HandleLink(WTPlugLink::Notice::Lost);
    }
    if (m_link && !m_closing && !m_waiting)
        m_link->SetNotify(true);
}

void WTPlugApp::HandleLink(WTPlugLink::Notice notice)
{
    if (notice == WTPlugLink::Notice::Input) {
        WTMessage m;
        if (m_link->Receive(m))
            Dispatch(m);
        return;
    }
    if (m_link->Peek() >= 0)
        return; // a notice of the link before it was made again
    if (!m_closing && m_pluginId == -1 && ConnectAgainLater())
        return;
    const bool was = m_closing;
    m_closing = true;
    if (!was) {
        Shutdown();
        m_closeReason = kLinkLost;
        // Ended from the other side without a word: say so, but wait for nobody, since the
        // controller is gone (killed or crashed) and every plug-in ends within moments of it.
        TellWhyClosing(wxString());
        Raise(wtEVT_PLUGIN_CLOSE);
    }
    LeaveMainLoop();
}

bool WTPlugApp::ConnectAgainLater()
{
    // A controller with too many connections waiting for their names closes new ones at once;
    // one that is gone refuses the next connect, and the plug-in ends then. A controller that
    // ended may already have left its port to another controller, which this plug-in was never
    // meant for: it is not tried.
    if (!WTPlugStarter::Lives()) {
        WTPlugStarter::TellGone();
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!m_retryEnd) {
        m_retryEnd = now + std::chrono::milliseconds(WTPlugLimits::RefusedRetryMs());
        const int seconds = (WTPlugLimits::RefusedRetryMs() + 999) / 1000;
        // The window stays empty and disabled until the greeting: it says why meanwhile. The
        // log waits for the next refusal: a controller that is quitting closes the connection
        // too, and then its end is all there is to say.
        if (auto* frame = dynamic_cast<WTPluginFrame*>(GetTopWindow()))
            frame->ShowLinkNotice(wxString::Format(
                _("Wattora is busy and has not greeted this plugin yet; connecting again for up to %d seconds..."),
                seconds));
    } else if (now >= *m_retryEnd) {
        wxLogError(_("Wattora kept closing the connection before greeting this plugin; the plugin "
                     "gives up and closes."));
        return false;
    } else if (!m_refusalTold) {
        m_refusalTold = true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_retryEnd - now).count();
        wxLogWarning(_("Wattora closed the connection before greeting this plugin (it may be busy "
                       "with many connections); the plugin tries again for %d seconds."),
                     int((left + 999) / 1000));
    }
    m_link->Close();
    m_retryTimer.StartOnce(WTPlugLimits::kRefusedPauseMs);
    return true;
}

void WTPlugApp::OnRetryTimer(wxTimerEvent&)
{
    if (!m_link || m_closing)
        return;
    bool gone = !WTPlugStarter::Lives();
    const bool linked = !gone && m_link->Connect(m_port);
    gone = gone || (linked && !WTPlugStarter::Lives());
    // A controller that quits stops listening a moment before it ends: its end, not the
    // refused connect, is what this plug-in then says (the end's signal says it and ends it).
    for (int look = 0; !gone && !linked && look < WTPlugLimits::kQuitSettleMs / 50; ++look) {
        wxMilliSleep(50);
        gone = !WTPlugStarter::Lives();
    }
    if (gone || !linked) {
        if (gone) {
            m_link->Close();
            WTPlugStarter::TellGone();
        } else {
            wxLogError(_("Cannot connect to Wattora any more (port %d); the plugin closes."), m_port);
        }
        m_closing = true;
        m_closeReason = kLinkLost;
        Raise(wtEVT_PLUGIN_CLOSE);
        LeaveMainLoop();
        return;
    }
    m_lostNoticed = false;
    // Questions of the closed link are never answered on the new one.
    m_statusAnswered = m_statusAsked;
    m_lateStatus = nullptr;
    m_link->SetNotify(true);
    OnLinkAgain();
}

void WTPlugApp::DispatchQueue()
{
    if (m_dispatchingQueue)
        return;
    m_dispatchingQueue = true;
    while (!m_queue.empty()) {
        WTMessage m = std::move(m_queue.front());
        m_queue.pop_front();
        Dispatch(m);
    }
    m_dispatchingQueue = false;
}

WTMessage WTPlugApp::WaitForMessage(int32_t type, int timeoutMs)
{
    WTMessage result;
    if (!m_link)
        return result;
    wxStopWatch watch;
    m_waiting = true;
    m_link->SetNotify(false);
    int queued = 0;
    for (;;) {
        const int peek = m_link->Peek();
        if (peek < 0)
            break;
        if (peek == 0) {
            // The limit is judged after a look that found nothing, never before one: a program
            // held up past it (a loaded desktop) takes the frame that came meanwhile instead of
            // giving up with it waiting.
            const long left = timeoutMs > 0 ? timeoutMs - watch.Time() : WTPlugLimits::kWaitPollMs;
            if (left <= 0)
                break;
            wxMilliSleep(int(std::min<long>(left, WTPlugLimits::kWaitPollMs)));
            continue;
        }
        WTMessage m;
        if (m_link->Receive(m)) {
            if (m.GetType() == type) {
                result = std::move(m);
                break;
            }
            m_queue.push_back(std::move(m));
            ++queued;
        } else if (!m_link->IsConnected()) {
            break;
        }
    }
    if (queued > 0)
        DispatchQueue();
    if (m_link && !m_closing)
        m_link->SetNotify(true);
    m_waiting = false;
    if (m_link && !m_link->IsConnected())
        NoticeLostLink();
    return result;
}

void WTPlugApp::NoticeLostLink()
{
    // A wait that found the controller gone took the end of the stream itself: the descriptor
    // is no longer watched (a closed link cannot be), so the event loop will never report it.
    // The plug-in ends as on the loop's own notice, from the loop; a wait still running then
    // (a box inside a message it dispatched) hands it on again as it ends.
    if (m_lostNoticed)
        return;
    m_lostNoticed = true;
    CallAfter([this] {
        m_lostNoticed = false;
        if (!m_waiting)
            OnLink(WTPlugLink::Notice::Lost);
    });
}

void WTPlugApp::CloseHandshake()
{
    if (m_closing || m_pluginId == -1 || !m_link)
        return;
    m_closing = true;
    m_waiting = true;
    m_link->SetNotify(false);
    if (m_closeReason == kControllerAsked)
        m_link->SendType(WTPROTOCOL_CLOSEACK);
    else if (m_closeReason == kPluginCloses)
        m_link->SendType(WTPROTOCOL_CLOSE);
    // The controller answers once it has stopped this plug-in; the overall limit only ends a
    // plug-in whose controller no longer answers at all.
    const int limit = WTPlugLimits::CloseHandshakeMs();
    wxStopWatch watch;
    for (;;) {
        const long left = limit - watch.Time();
        if (left <= 0) {
            wxLogWarning("The controller did not acknowledge the close within %d ms.", limit);
            break;
        }
        const int peek = m_link->Peek();
        if (peek < 0)
            break;
        if (peek == 0) {
            wxMilliSleep(int(std::min<long>(left, WTPlugLimits::kCloseRetryMs)));
            continue;
        }
        WTMessage m;
        if (m_link->Receive(m)) {
            Dispatch(m);
            if (m.GetType() == WTPROTOCOL_CLOSEACK)
                break;
        } else if (!m_link->IsConnected()) {
            break;
        }
    }
    m_waiting = false;
}

void WTPlugApp::Shutdown()
{
    if (m_closeReason == kNotClosing)
        m_closeReason = kPluginCloses;
    CloseHandshake();
    StopReader();
    m_shm.ClosePair();
}

void WTPlugApp::TellWhyClosing(const wxString& reason)
{
    if (m_told)
        return;
    m_told = true;
    const wxString text = reason.empty()
                              ? _("The connection to Wattora was lost. The plugin closes.")
                              : _("Wattora detached this plugin; it closes.") + "\n\n" + reason;
    wxLogWarning("%s", text);
    // A detach comes from a controller that goes on: the user is told in a box before the
    // window goes (the close handshake is over by then). A lost link leaves no one to answer,
    // and a box would keep the plug-in running after its controller.
    if (!reason.empty())
        WTMessageBox(text, m_name.empty() ? wxString(_("Plugin")) : m_name, wxOK | wxICON_WARNING);
}

void WTPlugApp::LeaveMainLoop()
{
    // Nobody is left to read what the boxes would say.
    WTBoxQueue::Drop();
    ExitMainLoop();
}

void WTPlugApp::LeaveAfterBoxes()
{
    m_leaving = true;
    WTBoxQueue::AfterBoxes([this] { ExitMainLoop(); });
}

// --- sending ---

void WTPlugApp::SendSimple(int32_t type)
{
    if (m_link)
        m_link->SendType(type);
}

size_t WTPlugApp::AppendRecords(WTMessage& m, const std::vector<WTRequest>& list)
{
    // A text cut to its field would name another value at the controller, or half a command:
    // such a request is not sent at all, and the user is told which one.
    size_t sent = 0;
    wxString refused;
    for (const WTRequest& r : list) {
        WTRequestRecord record{};
        wxString why;
        if (!r.ToRecordChecked(record, &why)) {
            refused += wxString::Format("\n%s: %s", r.GetValue(), why);
            continue;
        }
        m.AppendBytes(&record, sizeof record);
        ++sent;
    }
    if (!refused.empty()) {
        wxLogWarning("Requests not sent:%s", refused);
        WTMessageBox(_("These values cannot be sent to Wattora:") + refused, _("Error"), wxOK | wxICON_ERROR);
    }
    return sent;
}

void WTPlugApp::SendRequestList(const std::vector<WTRequest>& list, bool flag)
{
    if (list.empty() || !m_link)
        return;
    WTMessage m(WTPROTOCOL_ADDVALUES);
    m.AppendInt32(flag ? 1 : 0);
    if (AppendRecords(m, list) > 0)
        m_link->Send(m);
}

void WTPlugApp::SendRemoveRequests(const std::vector<WTRequest>& list)
{
    if (!m_link)
        return;
    WTMessage m(WTPROTOCOL_REMOVEVALUES);
    // An empty list is sent as it is; one whose every request was refused is not.
    if (AppendRecords(m, list) > 0 || list.empty())
        m_link->Send(m);
}

void WTPlugApp::RemoveRequest(const WTRequest& request)
{
    SendRemoveRequests({request});
}

int WTPlugApp::IndexOfRequest(const WTRequest& request) const
{
    return m_values.IndexOfRequest(request);
}

void WTPlugApp::OpenValueSelection()
{
    if (!m_link)
        return;
    WTMessage m(WTPROTOCOL_SELECTVALUES);
    m.AppendInt32(m_maxValues);
    m_link->Send(m);
}

void WTPlugApp::SendDeviceCommand(const wxString& text)
{
    if (!m_link)
        return;
    WTMessage m(WTPROTOCOL_COMMAND);
    m.AppendText(Latin1(text));
    m_link->Send(m);
}

void WTPlugApp::SendPluginNumber(int n)
{
    if (!m_link)
        return;
    WTMessage m(WTPROTOCOL_CONFIGREQUEST);
    m.AppendInt32(n);
    m_link->Send(m);
}

void WTPlugApp::RequestExclusiveMode()
{
    if (m_sourceMode != kExclusive)
        SendSimple(WTPROTOCOL_EXCLUSIVE);
}

void WTPlugApp::ReleaseExclusiveMode()
{
    if (m_sourceMode == kExclusive && m_granted)
        SendSimple(WTPROTOCOL_EXCLUSIVE);
}

int WTPlugApp::QueryStatus()
{
    int code = 2;
    return AskStatus(code) == StatusWait::Answered ? code : 2;
}

WTPlugApp::StatusWait WTPlugApp::AskStatus(int& code)
{
    if (!IsLinked())
        return StatusWait::LinkLost;
    SendSimple(WTPROTOCOL_STATUS);
    const uint64_t mine = ++m_statusAsked;
    const int limit = WTPlugLimits::StatusWaitMs();
    wxStopWatch watch;
    for (;;) {
        const long left = limit - watch.Time();
        const WTMessage answer =
            left > 0 ? WaitForMessage(WTPROTOCOL_STATUS, int(left)) : WTMessage();
        if (answer.GetType() != WTPROTOCOL_STATUS)
            return IsLinked() ? StatusWait::Late : StatusWait::LinkLost;
        // Answers come in the order of the questions: one for an earlier question whose wait
        // has ended is that question's.
        if (++m_statusAnswered < mine) {
            AnswerLateStatus(answer);
            continue;
        }
        int32_t value = 2;
        code = answer.ReadInt32(0, value) ? value : 2;
        return StatusWait::Answered;
    }
}

void WTPlugApp::AnswerLateStatus(const WTMessage& m)
{
    int32_t value = 2;
    const int code = m.ReadInt32(0, value) ? value : 2;
    auto handler = std::move(m_lateStatus);
    m_lateStatus = nullptr;
    if (handler)
        handler(code);
}

// --- sources ---

bool WTPlugApp::AttachSharedMemory()
{
    if (m_shm.IsMapped())
        return true;
    if (m_shm.Open())
        return true;
    wxString text = _("Failed to connect to shared memory!");
    if (m_shm.IsForeignOwner())
        text += "\n\n" + wxString::Format(_("\"%s\" belongs to another user on this computer."),
                                          wxString::FromUTF8(m_shm.GetForeignName()));
    WTMessageBox(text, _("Memory error"), wxOK | wxICON_ERROR);
    return false;
}

void WTPlugApp::DeleteSource()
{
    StopReader();
    m_source.reset();
}

void WTPlugApp::UseNoSource()
{
    DeleteSource();
    m_sourceMode = kNoSource;
}

void WTPlugApp::UseOtherSource()
{
    DeleteSource();
    m_sourceMode = kIdle;
}

void WTPlugApp::UseSharedMemory()
{
    StopReader();
    auto live = std::make_unique<WTPlugFifoSrc>(m_values);
    // Back from a recording, the window goes on showing the rows it showed, and the live
    // values that come next follow them; nothing of what was measured vanishes for the switch.
    if (m_source && (m_sourceMode == kLiveRecording || m_sourceMode == kRecording))
        live->AppendAll(*m_source);
    DeleteSource();
    m_source = std::move(live);
    m_sourceMode = kSharedMemory;
}

void WTPlugApp::UseExclusiveMode(int owner)
{
    DeleteSource();
    m_sourceMode = kExclusive;
    m_granted = owner == m_pluginId;
}

bool WTPlugApp::OpenLiveRecording(const wxString& path)
{
    DeleteSource();
    auto source = std::make_unique<WTPlugRecSrc>(m_values);
    if (!source->Open(path)) {
        m_sourceMode = kNoSource;
        WTMessageBox(_("Error connecting to the recording file!"), _("Error"),
                     wxOK | wxICON_WARNING);
        return false;
    }
    m_source = std::move(source);
    m_sourceMode = kLiveRecording;
    return true;
}

bool WTPlugApp::OpenRecording(const wxString& path)
{
    if (!OpenLiveRecording(path))
        return false;
    m_sourceMode = kRecording;
    return true;
}

void WTPlugApp::StartReader()
{
    StopReader();
    if (m_sourceMode == kSharedMemory) {
        auto* fifo = static_cast<WTPlugFifoSrc*>(m_source.get());
        if (!fifo || m_layout.empty() || !WTPlugFifoThread::CanRun(m_shm)) {
            wxLogWarning("No live values: the shared memory is not mapped or the semaphore pair "
                         "is not open.");
            return;
        }
        m_thread = std::make_unique<WTPlugFifoThread>(m_shm, *fifo, m_layout);
    } else if (m_sourceMode == kLiveRecording) {
        auto* rec = static_cast<WTPlugRecSrc*>(m_source.get());
        if (!rec || !WTPlugRecThread::CanRun(m_shm)) {
            wxLogWarning("The growing recording is not followed: the shared memory is not "
                         "mapped.");
            return;
        }
        m_thread = std::make_unique<WTPlugRecThread>(m_shm, *rec);
    } else {
        return;
    }
    if (m_thread->Create() != wxTHREAD_NO_ERROR || m_thread->Run() != wxTHREAD_NO_ERROR) {
        wxLogWarning("The reader thread could not be started.");
        m_thread.reset();
    }
}

void WTPlugApp::StopReader()
{
    if (!m_thread)
        return;
    m_thread->Stop();
    m_thread.reset();
}

void WTPlugApp::ResetSource()
{
    if (m_sourceMode == kSharedMemory && m_source)
        static_cast<WTPlugFifoSrc*>(m_source.get())->Clear();
    else if ((m_sourceMode == kLiveRecording || m_sourceMode == kRecording) && m_source)
        static_cast<WTPlugRecSrc*>(m_source.get())->MapColumns();
}

wxString WTPlugApp::GetCellText(int record, int index)
{
    if (!m_source || index < 0 || index >= m_source->GetValueCount(record))
        return wxString();
    return m_source->GetValueText(record, index);
}

wxString WTPlugApp::GetExecutablePath() const
{
    return m_args ? wxString::FromUTF8(m_args->GetExecutablePath().c_str()) : wxString();
}

wxString WTPlugApp::GetExecutableDir() const
{
    return m_args ? wxString::FromUTF8(m_args->GetExecutableDir().c_str()) : wxString();
}

// --- dispatch ---

void WTPlugApp::Raise(wxEventType type)
{
    WTEvent event(type);
    ProcessEvent(event);
}

void WTPlugApp::Refuse(int32_t type, const std::string& why)
{
    wxLogWarning("Refused controller message %d: %s.", int(type), why.c_str());
}

void WTPlugApp::Dispatch(const WTMessage& m)
{
    // A box a handler asks for waits until the handling is over: shown inside it, its loop
    // would hold up the controller's messages behind this one (a stop unanswered, the run
    // standing for every plug-in) until the user pressed OK.
    WTBoxQueue::Scope boxesAfter;
    switch (m.GetType()) {
    case WTPROTOCOL_CONFIG:
        OnConfig(m);
        break;
    case WTPROTOCOL_LAYOUT:
        OnLayout(m);
        break;
    case WTPROTOCOL_RECORDFILE:
        OnRecordFile(m);
        break;
    case WTPROTOCOL_SHAREDMEMORY:
        UseSharedMemory();
        m_shm.AttachBlocks();
        Raise(wtEVT_PLUGIN_SOURCE_CHANGED);
        break;
    case WTPROTOCOL_EXCLUSIVEOWNER: {
        int32_t owner = 0;
        std::string why;
        if (!WTPlugPayload::ReadInt(m, owner, why))
            return Refuse(m.GetType(), why);
        UseExclusiveMode(owner);
        Raise(wtEVT_PLUGIN_SOURCE_CHANGED);
        break;
    }
    case WTPROTOCOL_VALUESADDED:
        OnValuesAdded(m);
        break;
    case WTPROTOCOL_VALUESCHANGED:
        OnValuesChanged(m);
        break;
    case WTPROTOCOL_HELLO:
        OnHello(m);
        break;
    case WTPROTOCOL_CONFIGREQUEST:
        OnConfigRequest();
        break;
    case WTPROTOCOL_STOP:
        OnStop();
        break;
    case WTPROTOCOL_START:
        OnStart();
        break;
    case WTPROTOCOL_CLOSE: {
        m_closeReason = kControllerAsked;
        std::string why, bad;
        const bool detached = m.GetLength() > 0 && WTPlugPayload::ReadText(m, why, bad) && !why.empty();
        Raise(wtEVT_PLUGIN_CLOSE);
        // Its controller asked it to close (a quit closes every plug-in so): the controller's
        // end, which may well come before this program's handshake is over, is no news.
        WTPlugStarter::SetEnding();
        // A close that carries a text is the controller detaching this plug-in: the window
        // says why before it goes. The program then ends only once its boxes are read; the
        // controller is answered now, not once the user closes them.
        if (detached || WTBoxQueue::Pending() > 0) {
            OnClosing();
            Shutdown();
        }
        if (detached)
            TellWhyClosing(wxString(why.c_str(), wxConvISO8859_1));
        LeaveAfterBoxes();
        break;
    }
    case WTPROTOCOL_SEMAPHORE:
        OnSemaphore(m);
        break;
    case WTPROTOCOL_VIEWFILE: {
        std::string path, why;
        if (!WTPlugPayload::ReadText(m, path, why))
            return Refuse(m.GetType(), why);
        if (OpenRecording(PathFromBytes(path)))
            Raise(wtEVT_PLUGIN_SOURCE_CHANGED);
        break;
    }
    case WTPROTOCOL_NOSOURCE:
        UseNoSource();
        Raise(wtEVT_PLUGIN_SOURCE_CHANGED);
        break;
    case WTPROTOCOL_IDLE:
        UseOtherSource();
        Raise(wtEVT_PLUGIN_SOURCE_CHANGED);
        break;
    case WTPROTOCOL_STATUS:
        // The answer to a question whose wait ended before it came; any other is ignored.
        if (m_statusAnswered < m_statusAsked) {
            ++m_statusAnswered;
            AnswerLateStatus(m);
        }
        break;
    default:
        // 2 (raw instrument bytes) belongs to the instrument proxy; the others do not come
        // from a controller.
        break;
    }
}

void WTPlugApp::OnConfig(const WTMessage& m)
{
    std::string text, why;
    if (!WTPlugPayload::ReadText(m, text, why))
        return Refuse(m.GetType(), why);
    TiXmlDocument doc;
    if (!WTPlugConfig::Parse(doc, text))
        return Refuse(m.GetType(), "the configuration does not parse");
    WTLoadSaveEvent event(wtEVT_PLUGIN_LOAD_CONFIG);
    event.SetDocument(&doc);
    ProcessEvent(event);
}

void WTPlugApp::OnLayout(const WTMessage& m)
{
    std::vector<wxSHMRange> ranges;
    std::string why;
    const int32_t size = m_shm.IsMapped() ? m_shm.GetSize() : wxSHM::kBlockSize;
    if (!WTPlugPayload::ReadLayout(m, size, ranges, why))
        return Refuse(m.GetType(), why);
    uint64_t total = m_totalValues;
    for (const wxSHMRange& r : ranges)
        total += uint64_t(r.count);
    if (total > uint64_t(WTPlugPayload::kMaxValues))
        return Refuse(m.GetType(), "the layouts hold more values than a plug-in takes");
    m_layout.insert(m_layout.end(), ranges.begin(), ranges.end());
    m_totalValues = uint32_t(total);
    if (m_totalValues > 0 && !m_shm.IsMapped() && !m_leaving && !AttachSharedMemory())
        LeaveAfterBoxes();
}

void WTPlugApp::OnRecordFile(const WTMessage& m)
{
    std::string path, why;
    if (!WTPlugPayload::ReadText(m, path, why))
        return Refuse(m.GetType(), why);
    if (!m_shm.IsMapped())
        m_shm.Open();
    if (!OpenLiveRecording(PathFromBytes(path)))
        return;
    // Without a mapped block there is no row count to follow; the recording then shows the
    // rows its header names.
    m_shm.AttachRecordCounter();
    Raise(wtEVT_PLUGIN_SOURCE_CHANGED);
}

void WTPlugApp::OnValuesAdded(const WTMessage& m)
{
    int32_t flag = 0;
    std::vector<WTRequest> added, list;
    std::string why;
    if (!WTPlugPayload::ReadValuesAdded(m, flag, added, list, why))
        return Refuse(m.GetType(), why);
    m_values.SetRequests(list);
    ResetSource();
    WTRqListChangeEvent event(wtEVT_PLUGIN_VALUES_ADDED);
    event.SetRequests(list);
    event.SetChanged(added);
    event.SetFlag(flag == 1);
    ProcessEvent(event);
}

void WTPlugApp::OnValuesChanged(const WTMessage& m)
{
    std::vector<WTRequest> pairs, list;
    std::string why;
    if (!WTPlugPayload::ReadValuesChanged(m, pairs, list, why))
        return Refuse(m.GetType(), why);
    m_values.SetRequests(list);
    ResetSource();
    WTRqListChangeEvent event(wtEVT_PLUGIN_VALUES_CHANGED);
    event.SetRequests(list);
    event.SetChanged(pairs);
    ProcessEvent(event);
}

void WTPlugApp::OnHello(const WTMessage& m)
{
    int32_t number = -1;
    std::string why;
    if (!WTPlugPayload::ReadHello(m, number, why))
        return Refuse(m.GetType(), why);
    m_pluginId = number;
    if (m_link) {
        WTMessage answer(WTPROTOCOL_HELLO);
        answer.AppendText(Latin1(m_name));
        m_link->Send(answer);
    }
    Raise(wtEVT_PLUGIN_CONNECTED);
    if (m_args)
        for (int slot : m_args->GetSlots())
            SendPluginNumber(slot);
}

void WTPlugApp::OnConfigRequest()
{
    TiXmlDocument doc;
    WTLoadSaveEvent event(wtEVT_PLUGIN_SAVE_CONFIG);
    event.SetDocument(&doc);
    ProcessEvent(event);
    if (!m_link)
        return;
    WTMessage answer(WTPROTOCOL_CONFIG);
    answer.AppendText(m_args ? m_args->GetExecutablePath() : std::string());
    answer.AppendText(WTPlugConfig::Print(doc));
    m_link->Send(answer);
}

void WTPlugApp::OnStop()
{
    if (m_sourceMode != kExclusive) {
        StopReader();
        if (m_sourceMode == kSharedMemory) {
            m_shm.ClosePair();
            m_totalValues = 0;
            m_pair = 0;
            m_layout.clear();
        }
    }
    Raise(wtEVT_PLUGIN_STOP);
    SendSimple(WTPROTOCOL_STOPACK);
    m_running = false;
}

void WTPlugApp::OnStart()
{
    if (m_sourceMode != kExclusive && !(m_sourceMode == kSharedMemory && m_totalValues == 0))
        StartReader();
    Raise(wtEVT_PLUGIN_START);
    m_running = true;
}

void WTPlugApp::OnSemaphore(const WTMessage& m)
{
    int32_t pair = 0;
    std::string why;
    if (!WTPlugPayload::ReadInt(m, pair, why))
        return Refuse(m.GetType(), why);
    if (pair < 0)
        return Refuse(m.GetType(), "a negative semaphore number");
    // A reader still waiting on the old pair would wait on closed semaphores: a controller
    // sends a new pair only after a stop, so this only guards against one that does not.
    StopReader();
    m_pair = pair;
    if (!m_shm.OpenPair(unsigned(pair)))
        wxLogWarning("The semaphore pair %d cannot be opened: %s", int(pair),
                     m_shm.GetLastError().c_str());
}

} // namespace ovk
