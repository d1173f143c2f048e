#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "plugin/plotwidgets/wxPlotterRuler.h"
#include "plugin/plotwidgets/wxPlotterWindow.h"

// A series in memory with "%u" labels.
class TestSource : public wxPlotterSource
{
public:
    explicit TestSource(std::vector<double> v = {}, bool appendOnly = false)
        : values(std::move(v)), appendOnly_(appendOnly)
    {
        count = static_cast<std::uint32_t>(values.size());
    }
    double GetY(unsigned int i) override { return values.at(i); }
    const char* GetLabel(unsigned int i) override
    {
        label = std::to_string(i);
        return label.c_str();
    }
    bool IsAppendOnly() const override { return appendOnly_; }
    void Set(std::vector<double> v)
    {
        values = std::move(v);
        count = static_cast<std::uint32_t>(values.size());
        Changed();
    }

    std::vector<double> values;
    std::string label;

private:
    bool appendOnly_;
};

// A shown frame holding one plot window whose client area is exactly w x h.
class PlotFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "plot test", wxDefaultPosition, wxSize(500, 400));
        // A panel in between, or the frame would stretch its only child over its client area.
        panel = new wxWindow(frame, wxID_ANY);
        plot = new wxPlotterWindow(panel, 10009, wxPoint(0, 0), wxSize(100, 100), wxNO_BORDER);
        plot->source = &src;
        frame->Show();
    }
    void TearDown() override
    {
        frame->Destroy();
        Pump();
    }
    static void Pump()
    {
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            while (wxTheApp->Pending())
                wxTheApp->Dispatch();
            wxTheApp->Yield(true);
        }
    }
    // Gives the plot a client size and runs its size handling as the toolkit would.
    // The first call makes that size the plot's first layout (zero line in the middle).
    void Resize(int w, int h)
    {
        if (!resized) {
            resized = true;
            plot->layoutState &= ~static_cast<unsigned>(wxPlotterWindow::LaidOut | wxPlotterWindow::FirstLayoutDone);
            plot->lastWidth = plot->lastHeight = 1;
        }
        plot->SetSize(0, 0, w, h);
        Pump();
        if (plot->width != w || plot->height != h) {
            wxSizeEvent ev(wxSize(w, h), plot->GetId());
            ev.SetEventObject(plot);
            plot->GetEventHandler()->ProcessEvent(ev);
        }
        ASSERT_EQ(w, plot->width);
        ASSERT_EQ(h, plot->height);
    }
    wxImage Picture() const { return plot->bitmap->ConvertToImage(); }
    static bool IsDark(const wxImage& img, int x, int y)
    {
        return img.GetRed(x, y) < 100 && img.GetGreen(x, y) < 100 && img.GetBlue(x, y) < 100;
    }
    static bool IsWhite(const wxImage& img, int x, int y)
    {
        return img.GetRed(x, y) > 240 && img.GetGreen(x, y) > 240 && img.GetBlue(x, y) > 240;
    }
    // Rows of column x that are dark.
    static std::vector<int> DarkRows(const wxImage& img, int x)
    {
        std::vector<int> rows;
        for (int y = 0; y < img.GetHeight(); ++y)
            if (IsDark(img, x, y))
                rows.push_back(y);
        return rows;
    }

    wxFrame* frame = nullptr;
    wxWindow* panel = nullptr;
    bool resized = false;
    wxPlotterWindow* plot = nullptr;
    TestSource src;
};
