#pragma once

#include <wx/event.h>
#include <wx/gdicmn.h>

class wxPlotterWindow;

// Plot events climb from the plot window through every parent until handled.
class wxPlotterEvent : public wxEvent
{
public:
    explicit wxPlotterEvent(wxEventType type = wxEVT_NULL, wxPlotterWindow* window = nullptr);
    wxEvent* Clone() const override { return new wxPlotterEvent(*this); }

private:
    wxDECLARE_DYNAMIC_CLASS(wxPlotterEvent);
};

// Asks whether a rubber-band zoom may start; a handler that allows it clears veto.
class wxPlotterZoomBeginEvent : public wxPlotterEvent
{
public:
    explicit wxPlotterZoomBeginEvent(wxPlotterWindow* window = nullptr);
    wxEvent* Clone() const override { return new wxPlotterZoomBeginEvent(*this); }

    bool veto = true;

private:
    wxDECLARE_DYNAMIC_CLASS(wxPlotterZoomBeginEvent);
};

// A finished rubber band: what to apply (1 x zoom, 2 y range, 4 nothing) and the dragged
// rectangle in client coordinates with a positive width and height.
class wxPlotterZoomEndEvent : public wxPlotterEvent
{
public:
    explicit wxPlotterZoomEndEvent(wxPlotterWindow* window = nullptr, const wxRect& rect = wxRect());
    wxEvent* Clone() const override { return new wxPlotterZoomEndEvent(*this); }

    int what = 3;
    wxRect rect;

private:
    wxDECLARE_DYNAMIC_CLASS(wxPlotterZoomEndEvent);
};

// The data left the plot area vertically: the window's extreme pixel values at that moment.
class wxPlotterExceededEvent : public wxPlotterEvent
{
public:
    explicit wxPlotterExceededEvent(wxPlotterWindow* window = nullptr, int maxPixel = 0, int minPixel = 0);
    wxEvent* Clone() const override { return new wxPlotterExceededEvent(*this); }

    int maxPixel = 0;
    int minPixel = 0;

private:
    wxDECLARE_DYNAMIC_CLASS(wxPlotterExceededEvent);
};

wxDECLARE_EVENT(wxEVT_PLOTTER, wxPlotterEvent);
wxDECLARE_EVENT(wxEVT_PLOTTER_ZOOM_BEGIN, wxPlotterZoomBeginEvent);
wxDECLARE_EVENT(wxEVT_PLOTTER_ZOOM_END, wxPlotterZoomEndEvent);
wxDECLARE_EVENT(wxEVT_PLOTTER_EXCEEDED, wxPlotterExceededEvent);

typedef void (wxEvtHandler::*wxPlotterEventFunction)(wxPlotterEvent&);
typedef void (wxEvtHandler::*wxPlotterZoomBeginEventFunction)(wxPlotterZoomBeginEvent&);
typedef void (wxEvtHandler::*wxPlotterZoomEndEventFunction)(wxPlotterZoomEndEvent&);
typedef void (wxEvtHandler::*wxPlotterExceededEventFunction)(wxPlotterExceededEvent&);

#define wxPlotterEventHandler(func) wxEVENT_HANDLER_CAST(wxPlotterEventFunction, func)
#define wxPlotterZoomBeginEventHandler(func) wxEVENT_HANDLER_CAST(wxPlotterZoomBeginEventFunction, func)
#define wxPlotterZoomEndEventHandler(func) wxEVENT_HANDLER_CAST(wxPlotterZoomEndEventFunction, func)
#define wxPlotterExceededEventHandler(func) wxEVENT_HANDLER_CAST(wxPlotterExceededEventFunction, func)

#define EVT_PLOTTER(id, func) wx__DECLARE_EVT1(wxEVT_PLOTTER, id, wxPlotterEventHandler(func))
#define EVT_PLOTTER_ZOOM_BEGIN(id, func) \
    wx__DECLARE_EVT1(wxEVT_PLOTTER_ZOOM_BEGIN, id, wxPlotterZoomBeginEventHandler(func))
#define EVT_PLOTTER_ZOOM_END(id, func) \
    wx__DECLARE_EVT1(wxEVT_PLOTTER_ZOOM_END, id, wxPlotterZoomEndEventHandler(func))
#define EVT_PLOTTER_EXCEEDED(id, func) \
    wx__DECLARE_EVT1(wxEVT_PLOTTER_EXCEEDED, id, wxPlotterExceededEventHandler(func))
