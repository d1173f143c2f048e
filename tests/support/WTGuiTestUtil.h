#pragma once
// Helpers for in-process GUI tests (wt_test ... GUI MAIN gui), header-only.
//
//   ovk::test::PumpUntil([&] { return done; });   // runs the toolkit's events until true
//   ovk::test::PumpFor(50);                        // runs them for a while
//
// Modal boxes: switch the hooks on (appbase/modal/WTTestHooks.h, library wtmodal) so that nothing waits
// for a person: WTTestHooks::Activate(); WTTestHooks::QueueAnswer(wxYES); ... then check
// WTTestHooks::TakeRecords(). Commands: WTTestHooks::PostCommand(id, frame).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/window.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace ovk::test {

// An upper bound for waiting on something that normally takes milliseconds; reaching it is a
// test failure, not a time-out the test relies on, so it is generous: under the sanitizers on
// a loaded machine a first picture of a window took longer than 5 s.
inline constexpr long kPumpLimitMs = 60000;

// A dialog's control by its window name; a missing one fails the test.
template <typename T>
T* FindNamed(wxWindow* parent, const char* name)
{
    wxWindow* w = wxWindow::FindWindowByName(name, parent);
    EXPECT_NE(w, nullptr) << name;
    return dynamic_cast<T*>(w);
}

// Sets a check box as a click would, with the event its dialog listens to.
inline void SetChecked(wxCheckBox* box, bool value)
{
    box->SetValue(value);
    wxCommandEvent ev(wxEVT_CHECKBOX, box->GetId());
    ev.SetEventObject(box);
    ev.SetInt(value ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(ev);
}

// Processes pending events, timers and window-system events once.
inline void PumpOnce()
{
    if (wxTheApp == nullptr)
        return;
    wxTheApp->ProcessPendingEvents();
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop != nullptr) {
        while (loop->Pending())
            loop->Dispatch();
        loop->ProcessIdle();
    } else {
        wxTheApp->Yield(true);
    }
    wxTheApp->ProcessPendingEvents();
}

// Pumps until `done` returns true or the limit passes; returns `done()`.
inline bool PumpUntil(const std::function<bool()>& done, long limitMs = kPumpLimitMs)
{
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > limitMs)
            return done();
        PumpOnce();
        wxMilliSleep(1);
    }
    return true;
}

inline void PumpFor(long ms)
{
    wxStopWatch watch;
    while (watch.Time() < ms) {
        PumpOnce();
        wxMilliSleep(1);
    }
}

// What the screen shows of `window` (Xvfb has no compositor, so that is what was drawn).
// With WT_SCREENSHOT_DIR set the picture is also saved there as <name>.png, to look at.
// For a window's German picture: with WT_SCREENSHOT_LANG=de the program's German catalogue
// (from WT_APP_DIR) while the returned locale lives; otherwise nothing.
inline std::unique_ptr<wxLocale> ScreenshotLocale()
{
    const char* language = std::getenv("WT_SCREENSHOT_LANG");
    const char* app = std::getenv("WT_APP_DIR");
    if (language == nullptr || std::string(language) != "de" || app == nullptr)
        return nullptr;
    auto locale = std::make_unique<wxLocale>();
    wxLogNull quiet;
    locale->Init(wxLANGUAGE_GERMAN, wxLOCALE_LOAD_DEFAULT);
    locale->AddCatalogLookupPathPrefix(wxString::FromUTF8(app));
    locale->AddCatalog("wattora_de");
    return locale;
}

inline wxImage CaptureWindow(wxWindow* window, const wxString& name = wxString())
{
    const wxSize size = window->GetSize();
    wxBitmap bitmap(size.x, size.y);
    {
        wxWindowDC source(window);
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &source, 0, 0);
    }
    const char* dir = std::getenv("WT_SCREENSHOT_DIR");
    if (dir != nullptr && *dir != '\0' && !name.empty())
        bitmap.SaveFile(wxString::FromUTF8(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
    return bitmap.ConvertToImage();
}

// What `draw` draws on a white 24-bit bitmap of `size`, through the memory device context a
// window's paint would have.
inline wxImage DrawnPicture(const wxSize& size, const std::function<void(wxDC&)>& draw)
{
    wxBitmap bitmap(size, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        draw(dc);
    }
    return bitmap.ConvertToImage();
}

// Pixels in which two pictures of the same size differ.
inline int DifferingPixels(const wxImage& a, const wxImage& b)
{
    int n = 0;
    const unsigned char* p = a.GetData();
    const unsigned char* q = b.GetData();
    for (int i = 0; i < a.GetWidth() * a.GetHeight(); ++i, p += 3, q += 3)
        n += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
    return n;
}

// WCAG contrast ratio of two colours (1 = the same, 21 = black on white); 3 is the least
// that large text and lines need to stand out.
inline double ContrastRatio(unsigned char r1, unsigned char g1, unsigned char b1, unsigned char r2,
                            unsigned char g2, unsigned char b2)
{
    auto channel = [](unsigned char c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    auto luminance = [&](unsigned char r, unsigned char g, unsigned char b) {
        return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    };
    const double a = luminance(r1, g1, b1) + 0.05;
    const double b = luminance(r2, g2, b2) + 0.05;
    return a > b ? a / b : b / a;
}

} // namespace ovk::test
