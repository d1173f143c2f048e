/*
 * Defines the plot window's event types and classes. Each derived constructor hands its own type
 * and the window to the wxPlotterEvent constructor, which sets id, event object and propagation,
 * and then stores just its own extra values.
 */
#include "plugin/plotwidgets/wxPlotterEvents.h"

#include "plugin/plotwidgets/wxPlotterWindow.h"

wxDEFINE_EVENT(wxEVT_PLOTTER, wxPlotterEvent);
wxDEFINE_EVENT(wxEVT_PLOTTER_ZOOM_BEGIN, wxPlotterZoomBeginEvent);
wxDEFINE_EVENT(wxEVT_PLOTTER_ZOOM_END, wxPlotterZoomEndEvent);
wxDEFINE_EVENT(wxEVT_PLOTTER_EXCEEDED, wxPlotterExceededEvent);

wxIMPLEMENT_DYNAMIC_CLASS(wxPlotterEvent, wxEvent);
wxIMPLEMENT_DYNAMIC_CLASS(wxPlotterZoomBeginEvent, wxPlotterEvent);
wxIMPLEMENT_DYNAMIC_CLASS(wxPlotterZoomEndEvent, wxPlotterEvent);
wxIMPLEMENT_DYNAMIC_CLASS(wxPlotterExceededEvent, wxPlotterEvent);

wxPlotterEvent::wxPlotterEvent(wxEventType type, wxPlotterWindow* window)
    : wxEvent(window ? window->GetId() : 0, type)
{
    SetEventObject(window);
    // A plain wxEvent does not travel beyond the window it is sent to; the maximum level lets
    // parent windows handle it too.
    m_propagationLevel = wxEVENT_PROPAGATE_MAX;
}

wxPlotterZoomBeginEvent::wxPlotterZoomBeginEvent(wxPlotterWindow* window)
    : wxPlotterEvent(wxEVT_PLOTTER_ZOOM_BEGIN, window)
{
}

wxPlotterZoomEndEvent::wxPlotterZoomEndEvent(wxPlotterWindow* window, const wxRect& rect_)
    : wxPlotterEvent(wxEVT_PLOTTER_ZOOM_END, window), rect(rect_)
{
}

wxPlotterExceededEvent::wxPlotterExceededEvent(wxPlotterWindow* window, int maxPixel_, int minPixel_)
    : wxPlotterEvent(wxEVT_PLOTTER_EXCEEDED, window), maxPixel(maxPixel_), minPixel(minPixel_)
{
}
