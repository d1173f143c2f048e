// wt_bare_frame: the least a viewing plug-in must do for its picture, to measure the plug-ins
// against. A frame of the plug-in's size whose refresh tick (every 30 ms, as the plug-ins')
// draws one whole picture of the mode through the same device context, antialiased:
//   line  a noisy series, its extremes per pixel column as one polyline, rulers' labels;
//   grid  12 rows of formatted numbers under column labels, each row's number beside it;
//   bars  a bar per value on a logarithmic scale with its labels;
//   text  a line per value, name and number;
//   idle  nothing (the tick finds nothing to draw).
// Options (each part can be left out, so that its share can be shown):
//   --reader <pair>  a reader thread takes each cycle from the live-value block through
//                    semaphore pair <pair> (WATTORA_IPC_PREFIX names them), as a plug-in's
//                    reader does: wait ready, copy the cycle's values, post consumed.
//                    Without it the tick makes up 30 values of its own.
//   --hooks <dir>    the test hooks with their command poll of "<dir>/commands" every
//                    20 ms, as the plug-ins run under test; "mode <name>" switches the
//                    picture, "screenshot <path>" and "quit" as in every program.
//   --mode <name> --count <values> --first <the first of them in the cycle>
//   --size <w>,<h> --pos <x>,<y>
#include "appbase/modal/WTTestHooks.h"
#include "bench/bareframe/BarePicture.h"
#include "core/wxSHM.h"

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

constexpr int kRefreshMs = 30;
// The menu bar and tool bar above a plug-in's picture, which a tick never draws.
constexpr int kChromeHeight = 66;

// Takes every cycle from the block, as a plug-in's reader thread does.
class Reader
{
public:
    Reader(bare::Ring& ring) : m_ring(ring), m_shm(false) {}
    ~Reader() { Stop(); }

    bool Start(unsigned pair, int first)
    {
        m_first = first;
        if (!m_shm.Open() || !m_shm.OpenPair(pair)) {
            std::fprintf(stderr, "wt_bare_frame: %s\n", m_shm.GetLastError().c_str());
            return false;
        }
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    void Stop()
    {
        if (!m_thread.joinable())
            return;
        m_stop = true;
        m_shm.WakeReader();
        m_thread.join();
    }

private:
    void Run()
    {
        const ovk::wxSHMRange layout[] = {{m_first, m_ring.Count()}};
        std::vector<double> cycle(size_t(m_ring.Count()));
        if (!m_shm.WaitReady())
            return;
        while (!m_stop) {
            int64_t stamp = 0;
            size_t copied = 0;
            if (m_shm.ReadCycle(layout, stamp, cycle, &copied) && copied == cycle.size())
                m_ring.Append(cycle.data());
            m_shm.SignalConsumed();
            if (!m_shm.WaitReady())
                break;
        }
    }

    bare::Ring& m_ring;
    ovk::wxSHM m_shm;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    int m_first = 0;
};

class Picture : public wxWindow
{
public:
    Picture(wxWindow* parent, bare::Mode mode, bare::Ring& ring, bool madeUp)
        : wxWindow(parent, wxID_ANY), m_mode(mode), m_ring(ring), m_madeUp(madeUp), m_timer(this)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &Picture::OnPaint, this);
        Bind(wxEVT_TIMER, &Picture::OnTick, this);
        m_timer.Start(kRefreshMs);
    }

    // The picture changes with the next tick; switched to idle, the window keeps the last one.
    void SetMode(bare::Mode mode) { m_mode = mode; }

private:
    void OnTick(wxTimerEvent&)
    {
        if (m_madeUp)
            MakeUpCycles();
        if (m_mode == bare::Mode::Idle)
            return;
        m_ring.Newest(bare::RowsShown(m_mode, GetClientSize()), m_cycles);
        m_shown = m_mode;
        Refresh(false);
    }

    // What 30 ms at 1 kHz would bring: a slow swing with noise on it.
    void MakeUpCycles()
    {
        std::vector<double> cycle(size_t(m_ring.Count()));
        for (int n = 0; n < kRefreshMs; ++n, ++m_madeUpCount) {
            const double i = double(m_madeUpCount);
            for (size_t k = 0; k < cycle.size(); ++k)
                cycle[k] = 230.0 / double(k + 1) + 10.0 * std::sin(i / 200.0 + double(k)) + std::fmod(i * 0.37, 1.0);
            m_ring.Append(cycle.data());
        }
    }

    void OnPaint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(this);
        bare::Draw(dc, m_shown, GetClientSize(), m_cycles);
    }

    bare::Mode m_mode;
    bare::Mode m_shown = bare::Mode::Idle; // what the last tick drew
    bare::Ring& m_ring;
    const bool m_madeUp;
    long m_madeUpCount = 0;
    bare::Cycles m_cycles;
    wxTimer m_timer;
};

class BareApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxCmdLineParser line(argc, argv);
        line.AddOption("", "mode", "line, grid, bars, text or idle");
        line.AddOption("", "count", "values a cycle", wxCMD_LINE_VAL_NUMBER);
        line.AddOption("", "size", "<width>,<height>");
        line.AddOption("", "pos", "<x>,<y>");
        line.AddOption("", "reader", "semaphore pair to read cycles through", wxCMD_LINE_VAL_NUMBER);
        line.AddOption("", "first", "the first value of the cycle it reads", wxCMD_LINE_VAL_NUMBER);
        line.AddOption("", "hooks", "test hooks' directory");
        if (line.Parse() != 0)
            return false;
        wxString text;
        bare::Mode mode = bare::Mode::Line;
        if (line.Found("mode", &text) && !bare::ParseMode(text, mode)) {
            std::fprintf(stderr, "wt_bare_frame: unknown mode '%s'\n", static_cast<const char*>(text.utf8_str()));
            return false;
        }
        long count = 10, pair = -1, first = 0;
        line.Found("count", &count);
        line.Found("first", &first);
        wxSize size(400, 480);
        wxPoint pos = wxDefaultPosition;
        if (line.Found("size", &text))
            std::sscanf(text.utf8_str(), "%d,%d", &size.x, &size.y);
        if (line.Found("pos", &text))
            std::sscanf(text.utf8_str(), "%d,%d", &pos.x, &pos.y);
        const bool reading = line.Found("reader", &pair) && pair >= 0;

        m_ring = std::make_unique<bare::Ring>(int(std::clamp(count, 1L, 4096L)));
        if (reading) {
            m_reader = std::make_unique<Reader>(*m_ring);
            if (!m_reader->Start(unsigned(pair), int(std::max(0L, first))))
                return false;
        }

        auto* frame = new wxFrame(nullptr, wxID_ANY, "bare frame", pos, size);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(-1, kChromeHeight)), 0, wxEXPAND);
        auto* picture = new Picture(frame, mode, *m_ring, !reading);
        sizer->Add(picture, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();

        if (line.Found("hooks", &text)) {
            wxSetEnv(ovk::WTTestHooks::kEnvironmentVariable, text);
            ovk::WTTestHooks::ActivateFromEnvironment();
            ovk::WTTestHooks::AddCommand("mode", [picture](const wxString& name) {
                bare::Mode m;
                if (bare::ParseMode(name, m))
                    picture->SetMode(m);
            });
            ovk::WTTestHooks::StartCommandPolling();
            ovk::WTTestHooks::Report("started", "1");
        }
        return true;
    }

    int OnExit() override
    {
        ovk::WTTestHooks::StopCommandPolling();
        m_reader.reset();
        return wxApp::OnExit();
    }

private:
    std::unique_ptr<bare::Ring> m_ring;
    std::unique_ptr<Reader> m_reader;
};

} // namespace

wxIMPLEMENT_APP(BareApp);
