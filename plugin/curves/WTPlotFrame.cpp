/*
 * Drives a plot window that shows one measured quantity, with menus, a toolbar, a hint at the
 * pointer, panning, zooming and export to an image. New data and changed requests come in as
 * notifications: each refreshes source->count, then asks the plot to read and draw. User commands,
 * wheel turns and drags change the plot's own fields (firstIndex, xZoom, zeroPixel, options) and
 * then ask for a redraw, so the view state lives in the plot and not in the frame. The frame
 * itself keeps zoomEnabled, which decides whether a left drag pans or draws a zoom rectangle, and
 * the last drag position. Describe and DescribeContextMenu turn the whole state into text.
 */
#include "plugin/curves/WTPlotFrame.h"

#include "plugin/curves/WTPlotImage.h"
#include "plugin/curves/wxPlotInfos.h"
#include "plugin/curves/wxPlotSource.h"
#include "plugin/curves/wxPlotWindow.h"
#include "plugin/framework/gui/WTPlugApp.h"
#include "plugin/framework/WTPlugSrc.h"
#include "plugin/plotwidgets/wxPlotterContainer.h"
#include "plugin/plotwidgets/wxPlotterGraphPainter.h"
#include "plugin/plotwidgets/wxPlotterLabelY.h"
#include "plugin/plotwidgets/wxPlotterRuler.h"
#include "appbase/modal/WTFileFolders.h"
#include "appbase/modal/WTModal.h"

#include <cmath>

#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

namespace ovk {

namespace {

// Values per pixel column (1/|zoom| for negative zooms).
double StepOf(int zoom)
{
    // A zoom of 3 puts 3 values in a column; a zoom of -4 gives 1/4, so one value is 4 columns
    // wide.
    return zoom < 0 ? 1.0 / -zoom : zoom;
}

} // namespace

WTPlotFrame::WTPlotFrame()
    : WTPlotPluginFrame(_("Plot"), wxDefaultSize)
{
    SetPackageIcon("plugin_curves");
    // Runs before plot, source and container exist, so nothing called from here may use them.
    CreateBars();

    infos = new wxPlotInfos(this);
    container = new wxPlotterContainer(this);
    container->AddScrollBar();
    plot = new wxPlotWindow(container, kPlotId, wxPoint(0, 0), wxSize(100, 100), wxNO_BORDER);
    wxPlotterContainerEntry entry;
    const wxPlotterContainerEntry& added =
        container->AddPlot(entry, wxPlotterContainer::WithYLabel | wxPlotterContainer::WithXLabel, plot);
    xCaption = added.xLabel;
    yCaption = added.yLabel;

    wxFont font = GetFont();
    font.SetPointSize(14);
    xCaption->SetFont(font);
    yCaption->SetFont(font);
    xCaption->SetLabel(_("measuring cycle"));
    yCaption->SetLabel(_("[none]"));

    // The plug-in's source is looked up on each call instead of being kept, so a replaced source
    // is picked up without rebuilding this object. The frame owns it and deletes it in the
    // destructor.
    source = new wxPlotSource([] { return WTPlugApp::Get().GetSource(); });
    plot->source = source;
    // The ruler pointers are not kept here; later code reaches them through plot->rulerX and
    // plot->rulerY.
    new wxPlotterRulerX(plot);
    new wxPlotterRulerY(plot);
    plot->style.SetBrush(wxPlotterStyle::BrushGraphFill, wxBrush(wxColour(0, 200, 0), wxBRUSHSTYLE_SOLID));

    plot->Bind(wxEVT_RIGHT_DOWN, &WTPlotFrame::OnContextMenu, this);
    plot->Bind(wxEVT_LEFT_DCLICK, &WTPlotFrame::OnDoubleClick, this);
    // Mouse events do not climb to the frame on every toolkit: the plot's wheel comes here
    // directly, and a click gives the plot the keyboard for the keypad keys.
    plot->Bind(wxEVT_MOUSEWHEEL, &WTPlotFrame::OnMouseWheel, this);
    // wxWidgets tries the handler bound last first, and OnPanStart does not skip. This one
    // therefore runs only while panning is disconnected; OnPanStart sets the focus itself for the
    // other case.
    plot->Bind(wxEVT_LEFT_DOWN, &WTPlotFrame::OnPlotClick, this);
    // The pan handlers are bound exactly while zoomEnabled is false. Both must change together, as
    // in kCmdEnableZoom: binding twice would leave one set behind after a single DisconnectPan.
    zoomEnabled = false;
    ConnectPan();
    WatchPointer(*plot);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(infos, 0, wxEXPAND);
    sizer->Add(container, 1, wxEXPAND);
    SetSizer(sizer);
    sizer->SetSizeHints(this);
    // Every refresh of the plot has the toolkit draw the frame and the container behind it,
    // and the device context made for each asks its window for the font and the colours:
    // without its own the theme's default attributes are looked up every time, which cost
    // half as much as the copy of the picture. Keeping the defaults (not setting them, which
    // would fix them in the toolkit's style) makes it one look-up.
    m_font = GetFont();
    m_foregroundColour = GetForegroundColour();
    m_backgroundColour = GetBackgroundColour();

    // The handler list is global to the process, so another window may have added these already.
    // BMP needs no such step, as wxWidgets installs its handler by default.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);

    // Covers wheel turns over the rest of the frame. OnMouseWheel does not skip, so a turn already
    // handled at the plot is not handled a second time here.
    Bind(wxEVT_MOUSEWHEEL, &WTPlotFrame::OnMouseWheel, this);
    Bind(wxEVT_PLOTTER_ZOOM_BEGIN, &WTPlotFrame::OnZoomBegin, this, kPlotId);
    Bind(wxEVT_PLOTTER_ZOOM_END, &WTPlotFrame::OnZoomEnd, this, kPlotId);
}

// The plot is a child window and outlives this body, since wxWidgets destroys children in the base
// destructor. Its pointer must be cleared before the source is deleted, or a late paint could read
// freed memory.
WTPlotFrame::~WTPlotFrame()
{
    // The plot reads the source until it goes.
    if (plot)
        plot->source = nullptr;
    delete source;
}

wxMenuBar* WTPlotFrame::MakeMenuBar()
{
    wxMenuBar* bar = WTSharedPluginFrame::MakeMenuBar();
    auto* view = new wxMenu;
    view->AppendCheckItem(kCmdFollow, _("Follow last value"));
    bar->Append(view, _("View"));
    // The starting state must agree with the toolbar's button in MakeToolBar; after that
    // SetFollowTool keeps the two alike.
    view->Check(kCmdFollow, true);
    auto* extras = new wxMenu;
    extras->Append(kCmdSaveImage, _("Save plot as image file"));
    bar->Append(extras, _("Extras"));
    return bar;
}

wxToolBar* WTPlotFrame::MakeToolBar()
{
    wxToolBar* tools = WTSharedPluginFrame::MakeToolBar();
    tools->AddSeparator();
    tools->AddTool(kCmdSaveImage, _("Screenshot"), LoadToolIcon("saveimage.png"), _("Save as image file"));
    tools->AddSeparator();
    tools->AddTool(kCmdEnableZoom, _("Zoom"), LoadToolIcon("viewmag.png"), _("Enable zoom"), wxITEM_CHECK);
    AddZoomTools(*tools, kCmdZoomOut, kCmdZoomIn, kCmdZoomToWindow);
    tools->AddSeparator();
    tools->AddTool(kCmdFollow, _("Scroll automatically"), LoadToolIcon("follow_right.png"),
                   _("Follow the current value"), wxITEM_CHECK);
    tools->ToggleTool(kCmdFollow, true);
    return tools;
}

// Copies the number of values into source->count, which OnPanMove uses as its upper limit. A
// missing source or a negative count becomes 0; converted directly, -1 would turn into a huge
// unsigned number and let the view move past the end.
void WTPlotFrame::UpdateCount()
{
    const WTPlugSrc* src = WTPlugApp::Get().GetSource();
    const int n = src ? src->GetCount() : 0;
    source->count = n > 0 ? unsigned(n) : 0u;
}

// Starts over at index 0 without following. The source is told of the change before its count is
// renewed. The follow button is left as it is, so FitToWindow can take up following again.
void WTPlotFrame::OnSourceChanged(WTEvent& event)
{
    // Not the shared frame's handling: its refresh bookkeeping carries on over the change.
    event.Skip();
    source->Changed();
    UpdateCount();
    plot->ClearFlags(wxPlotterWindow::OptionFollow);
    plot->firstIndex = 0;
    plot->Redraw(wxPlotterWindow::RedrawAll);
}

void WTPlotFrame::LoadConfig(const TiXmlElement* config)
{
    plot->LoadSettings(config);
}

void WTPlotFrame::SaveConfig(TiXmlElement* config)
{
    plot->SaveSettings(config);
}

// Captions the y axis with the first request, or "[none]" for an empty list, and lays the
// container out again because the caption's size may differ. In contrast to a changed source or
// range, this turns following and autoscale on.
void WTPlotFrame::OnRequestListChanged(WTRqListChangeEvent& event)
{
    WTSharedPluginFrame::OnRequestListChanged(event);
    source->Changed();
    UpdateCount();
    const auto& requests = WTPlugApp::Get().GetRequestList();
    yCaption->SetLabel(requests.empty() ? _("[none]") : requests.front().GetLabel(-1));
    container->Layout();
    plot->SetFlags(wxPlotterWindow::OptionFollow | wxPlotterWindow::OptionAutoScale);
    plot->Redraw(wxPlotterWindow::RedrawAll);
}

// Shows the chosen range from its beginning: following is switched off, as it would compete with
// firstIndex = 0 for the position of the view.
void WTPlotFrame::OnRequestRangesChanged(WTRqListChangeEvent& event)
{
    WTSharedPluginFrame::OnRequestRangesChanged(event);
    source->Changed();
    UpdateCount();
    plot->ClearFlags(wxPlotterWindow::OptionFollow);
    plot->firstIndex = 0;
    yCaption->SetLabel(_("[none]"));
    container->Layout();
    plot->Redraw(wxPlotterWindow::RedrawAll);
}

// Works in a fixed order: renew the count, read the columns, then place the hint and fit the scale
// from what was read, and draw last. The hint is left alone while zooming is enabled, because
// kCmdEnableZoom has hidden it.
void WTPlotFrame::OnNewData()
{
    UpdateCount();
    plot->Redraw(wxPlotterWindow::RedrawRead);
    if (!zoomEnabled)
        UpdateHint(true);
    // With fewer than 4 columns in use the y range is fitted on every tick, whatever the autoscale
    // option says.
    if (plot->usedColumns < 4)
        plot->FitYRange();
    // Every tick comes here, new values or not: only a changed picture is drawn.
    plot->RedrawIfChanged();
}

// Brings the button and the menu item to the same state. ToggleTool sends no command event, so
// this does not lead back into OnMenu. A missing toolbar or menu bar is passed over.
void WTPlotFrame::SetFollowTool(bool on)
{
    if (wxToolBar* tools = GetToolBar())
        tools->ToggleTool(kCmdFollow, on);
    if (wxMenuBar* bar = GetMenuBar())
        if (wxMenuItem* item = bar->FindItem(kCmdFollow))
            item->Check(on);
}

// The button can differ from the plot's OptionFollow: Zoom clears the option and leaves the button
// pressed. The button thus holds what the user asked for, the option what the plot does now.
bool WTPlotFrame::IsFollowToolPressed() const
{
    const wxToolBar* tools = GetToolBar();
    return tools && tools->GetToolState(kCmdFollow);
}

void WTPlotFrame::FitToWindow()
{
    plot->FitYRange();
    plot->ZoomToWindow();
    plot->Redraw(wxPlotterWindow::RedrawAll);
    // Zoom may have stopped following while the button stayed pressed; here it resumes.
    if (IsFollowToolPressed())
        plot->SetFlags(wxPlotterWindow::OptionFollow);
}

void WTPlotFrame::OnMenu(wxCommandEvent& event)
{
    // The inherited handling sees every command first; the switch then acts on the ids this frame
    // adds.
    OnCommand(event);
    switch (event.GetId()) {
    case kCmdAutoRange:
    case kCmdAutoScale: {
        const unsigned bit = event.GetId() == kCmdAutoRange ? wxPlotterWindow::OptionAutoRange
                                                            : wxPlotterWindow::OptionAutoScale;
        // Toggled from the plot's present option, not from the event's check mark, since zooming
        // and panning also clear these bits. Only switching on needs a redraw.
        if (plot->options & bit) {
            plot->ClearFlags(bit);
        } else {
            plot->SetFlags(bit);
            plot->Redraw(wxPlotterWindow::RedrawAll);
        }
        break;
    }
    case kCmdFollow:
        // The event may come from the button, the menu bar or the context menu. Its check mark is
        // the wanted state, and SetFollowTool then brings the other controls into line.
        if (event.IsChecked()) {
            plot->SetFlags(wxPlotterWindow::OptionFollow);
            plot->Redraw(wxPlotterWindow::RedrawAll);
        } else {
            plot->ClearFlags(wxPlotterWindow::OptionFollow);
        }
        SetFollowTool(event.IsChecked());
        break;
    case kCmdZoomToWidth:
        plot->ZoomToWindow();
        plot->Redraw(wxPlotterWindow::RedrawAll);
        break;
    case kCmdEnableZoom:
        // Flips the frame's own flag, then sets the button from it, because the context menu can
        // send this command without touching the button.
        zoomEnabled = !zoomEnabled;
        if (!zoomEnabled) {
            ConnectPan();
        } else {
            DisconnectPan();
            plot->hint->Hide();
        }
        if (wxToolBar* tools = GetToolBar())
            tools->ToggleTool(kCmdEnableZoom, zoomEnabled);
        break;
    case kCmdSpline:
    case kCmdLines:
    case kCmdBars:
        // Painter ids are 0 for lines, 1 for bars and 2 for spline; BuildContextMenu and the wheel
        // handling rely on the same numbers. Only the look changes, so the columns are not read
        // again.
        plot->SetGraphPainter(event.GetId() == kCmdSpline ? 2 : event.GetId() == kCmdLines ? 0 : 1);
        plot->Redraw(wxPlotterWindow::RedrawBitmap | wxPlotterWindow::RedrawScreen);
        break;
    case kCmdYRuler:
    case kCmdXRuler: {
        // The casts give both branches one common pointer type, which the conditional operator
        // needs. Either ruler may be absent.
        wxPlotterRuler* ruler = event.GetId() == kCmdYRuler ? static_cast<wxPlotterRuler*>(plot->rulerY)
                                                            : static_cast<wxPlotterRuler*>(plot->rulerX);
        if (ruler)
            ruler->Show(!ruler->IsShown());
        plot->Redraw(wxPlotterWindow::RedrawAll);
        break;
    }
    case kCmdZoomOut:
        Zoom(+1);
        break;
    case kCmdZoomIn:
        Zoom(-1);
        break;
    case kCmdZoomToWindow:
        FitToWindow();
        break;
    case kCmdSaveImage:
        SaveImage();
        break;
    default:
        break;
    }
}

// Zooms both axes about the centre of the plot; a negative direction zooms in, any other out. The
// centre's value and index are taken first, since changing either scale changes what the centre
// pixel stands for.
void WTPlotFrame::Zoom(int direction)
{
    const wxRect r = plot->GetPlotRect();
    const double c = plot->PixelToValue(r.height / 2);
    // With firstIndex 100, a width of 400 and a zoom of 2 this is 100 + 400 * 0.5 * 2 = 500.
    const double k = std::trunc(plot->firstIndex + r.width * 0.5 * StepOf(plot->xZoom));
    plot->ZoomY(direction < 0 ? kZoomYFactor : 1.0f / kZoomYFactor);
    plot->SetXZoom(direction < 0 ? ZoomedIn(plot->xZoom) : ZoomedOut(plot->xZoom));
    // Both automatic options go off, so that the scale just chosen by hand is not replaced by a
    // fitted one.
    plot->ClearFlags(wxPlotterWindow::OptionAutoRange | wxPlotterWindow::OptionAutoScale);
    plot->zeroPixel = plot->ValueToPixel(c) + plot->GetPlotRect().height / 2;
    plot->UpdateRulers(2);
    plot->ClearFlags(wxPlotterWindow::OptionFollow);
    // The width once the y ruler has its labels for the new zero line.
    const double half = std::trunc(plot->GetPlotRect().width * 0.5 * StepOf(plot->xZoom));
    // Continuing the example, a new zoom of 1 at the same width gives half = 200 and firstIndex
    // 300, so index 500 is still in the centre. Near the start the result is held at 0, as a
    // negative double must not be converted to unsigned.
    plot->firstIndex = k > half ? unsigned(k - half) : 0u;
    // Reading comes before the hint, which shows the column now under the pointer, and drawing
    // comes after it.
    plot->Redraw(wxPlotterWindow::RedrawRead);
    if (!zoomEnabled)
        UpdateHint();
    plot->Redraw(wxPlotterWindow::RedrawBitmap | wxPlotterWindow::RedrawScreen);
}

// Ctrl scales the y axis, Shift changes the gap between bars, and a plain turn zooms the x axis.
// Unlike Zoom, this neither keeps the centre in place nor clears the follow and automatic options.
void WTPlotFrame::OnMouseWheel(wxMouseEvent& event)
{
    const int rotation = event.GetWheelRotation();
    if (event.ControlDown()) {
        plot->ZoomY(rotation < 0 ? 0.75f : kZoomYFactor);
    } else if (event.ShiftDown()) {
        // The cast below holds only for painter 1, the bars. With another painter a Shift turn
        // changes nothing but still redraws.
        if (plot->GetPainterId() == 1) {
            auto* bars = static_cast<wxPlotterGraphBars*>(plot->painter);
            if (rotation < 0) {
                // A gap of 0 is the smallest; stopping here keeps the decrement from going below
                // it.
                if (bars->gap == 0)
                    return;
                --bars->gap;
            } else {
                ++bars->gap;
            }
        }
        plot->Redraw(wxPlotterWindow::RedrawBitmap | wxPlotterWindow::RedrawScreen);
        return;
    } else {
        plot->SetXZoom(rotation < 0 ? ZoomedIn(plot->xZoom) : ZoomedOut(plot->xZoom));
    }
    plot->Redraw(wxPlotterWindow::RedrawRead);
    if (!zoomEnabled)
        UpdateHint();
    plot->Redraw(wxPlotterWindow::RedrawBitmap | wxPlotterWindow::RedrawScreen);
}

// Only an enabled zoom lifts the veto; otherwise the event keeps the veto it arrived with. The pan
// handlers are unbound at that time, so the plot receives the mouse press it needs.
void WTPlotFrame::OnZoomBegin(wxPlotterZoomBeginEvent& event)
{
    if (zoomEnabled)
        event.veto = false;
}

void WTPlotFrame::OnZoomEnd(wxPlotterZoomEndEvent& event)
{
    event.what = 3;
}

void WTPlotFrame::ConnectPan()
{
    plot->Bind(wxEVT_LEFT_DOWN, &WTPlotFrame::OnPanStart, this);
    plot->Bind(wxEVT_LEFT_UP, &WTPlotFrame::OnPanEnd, this);
    plot->Bind(wxEVT_MOTION, &WTPlotFrame::OnPanMove, this);
}

// Each Unbind must name the same event, method and object as its Bind in ConnectPan, or wxWidgets
// finds no match and the handler stays.
void WTPlotFrame::DisconnectPan()
{
    plot->Unbind(wxEVT_LEFT_DOWN, &WTPlotFrame::OnPanStart, this);
    plot->Unbind(wxEVT_LEFT_UP, &WTPlotFrame::OnPanEnd, this);
    plot->Unbind(wxEVT_MOTION, &WTPlotFrame::OnPanMove, this);
}

void WTPlotFrame::OnPlotClick(wxMouseEvent& event)
{
    plot->SetFocus();
    // Skipped so that the plot's own handling of the press, such as its rubber band, still takes
    // place.
    event.Skip();
}

void WTPlotFrame::OnPanStart(wxMouseEvent& event)
{
    // Not skipped: the plot's own rubber band must not start while panning.
    plot->SetFocus();
    panX = event.GetX();
    panY = event.GetY();
    // Capture keeps the motion events coming when the drag leaves the plot. wxWidgets does not
    // allow one window to capture twice, hence the test.
    if (!plot->HasCapture())
        plot->CaptureMouse();
}

void WTPlotFrame::OnPanEnd(wxMouseEvent&)
{
    // Capture may be gone already, or never taken if the press happened elsewhere; releasing it
    // without holding it is an error in wxWidgets.
    if (plot->HasCapture())
        plot->ReleaseMouse();
}

// Moves the view by the distance since the last event, not since the press, so panX and panY are
// renewed at the end of each step. Without a held button and capture it is plain hovering, and
// only the hint follows.
void WTPlotFrame::OnPanMove(wxMouseEvent& event)
{
    if (!event.LeftIsDown() || !plot->HasCapture()) {
        UpdateHint();
        return;
    }
    const int x = event.GetX();
    const int y = event.GetY();
    plot->ClearFlags(wxPlotterWindow::OptionAutoRange | wxPlotterWindow::OptionAutoScale);
    plot->zeroPixel += y - panY;
    plot->UpdateRulers(2);
    // Unsigned on purpose of the test below: from index 50, a drag from x 100 to 90 gives 60,
    // while from index 5 a drag from 100 to 110 wraps to a number near 4 billion. One comparison
    // with the count thus rejects both ends, and with no values at all it rejects everything.
    const unsigned candidate = plot->firstIndex + unsigned(panX) - unsigned(x);
    if (candidate < source->count) {
        // A purely vertical drag comes here too, since its candidate equals firstIndex; it also
        // ends following and releases the button.
        plot->ClearFlags(wxPlotterWindow::OptionFollow);
        plot->firstIndex = candidate;
        plot->Redraw(wxPlotterWindow::RedrawRead);
        SetFollowTool(false);
    }
    plot->Redraw(wxPlotterWindow::RedrawBitmap | wxPlotterWindow::RedrawScreen);
    panX = x;
    panY = y;
}

void WTPlotFrame::OnDoubleClick(wxMouseEvent&)
{
    FitToWindow();
}

// Builds a new menu from the present state each time, so its check marks need no upkeep. The
// caller owns the result; the submenu belongs to the menu.
wxMenu* WTPlotFrame::BuildContextMenu() const
{
    auto* menu = new wxMenu;
    auto* look = new wxMenu;
    look->AppendCheckItem(kCmdBars, _("Bars"));
    look->AppendCheckItem(kCmdSpline, _("Spline"));
    look->AppendCheckItem(kCmdLines, _("Lines"));
    const int id = plot->GetPainterId();
    if (id == 1)
        look->Check(kCmdBars, true);
    else if (id == 2)
        look->Check(kCmdSpline, true);
    else if (id == 0)
        look->Check(kCmdLines, true);
    menu->AppendSubMenu(look, _("Appearance"));
    menu->AppendSeparator();
    menu->AppendCheckItem(kCmdAutoRange, _("Autorange"))->Check(plot->options & wxPlotterWindow::OptionAutoRange);
    menu->AppendCheckItem(kCmdAutoScale, _("Autoscale"))->Check(plot->options & wxPlotterWindow::OptionAutoScale);
    menu->AppendCheckItem(kCmdFollow, _("Follow"))->Check(plot->options & wxPlotterWindow::OptionFollow);
    menu->AppendCheckItem(kCmdXRuler, _("X Ruler"))->Check(plot->rulerX && plot->rulerX->IsShown());
    menu->AppendCheckItem(kCmdYRuler, _("Y Ruler"))->Check(plot->rulerY && plot->rulerY->IsShown());
    menu->AppendCheckItem(kCmdEnableZoom, _("Enable zoom"))->Check(zoomEnabled);
    menu->Append(kCmdZoomToWidth, _("Zoom to width"));
    return menu;
}

void WTPlotFrame::OnContextMenu(wxMouseEvent& event)
{
    // PopupMenu returns only after the menu is closed, so deleting it at the end of the scope is
    // in order. The chosen command climbs from the plot to the frame as a command event.
    std::unique_ptr<wxMenu> menu(BuildContextMenu());
    plot->PopupMenu(menu.get(), event.GetPosition());
}

// Shows the label and value of the column under the pointer, or hides the hint if there is none. A
// tick uses its own look-up of the pointer. The columns should have been read before, as the
// callers that change the view do.
void WTPlotFrame::UpdateHint(bool tick)
{
    WTPlugApp& app = WTPlugApp::Get();
    wxPoint at;
    const wxPlotterColumn* column = tick ? ColumnUnderPointerOnTick(*plot, at) : ColumnUnderPointer(*plot, at);
    if (!column) {
        plot->hint->Hide();
        return;
    }
    // Moving a window, even to where it is, repaints it.
    if (plot->hint->GetPosition() != at)
        plot->hint->Move(at);
    // A column can cover several values; the hint gives the largest of them together with the
    // column's last label.
    const wxString y = app.GetValueList().Format(0, column->max);
    const wxString label = wxString::FromUTF8(column->lastLabel);
    plot->hint->SetText(label.empty() ? wxString::Format("y = %s", y)
                                      : wxString::Format("(x = %s y = %s)", label, y));
    plot->hint->Show();
}

bool WTPlotFrame::SaveImage()
{
    // Update paints at once instead of waiting for the event loop, so the picture is taken from
    // current windows. It is composed before the file dialog opens; data arriving while the user
    // picks a name does not alter it.
    plot->Redraw(wxPlotterWindow::RedrawAll);
    container->Refresh();
    container->Update();
    Refresh();
    Update();
    const wxBitmap picture = WTPlotImage::Compose(*container);
    const wxString wildcard = _("Image files") + " (*.bmp;*.png;*.jpg)|*.bmp;*.png;*.jpg|" + _("Bitmap files") +
                              " (*.bmp)|*.bmp|" + _("PNG files") + " (*.png)|*.png|" + _("JPG files") +
                              " (*.jpg)|*.jpg";
    // Pictures go where the last one went, the first one where the user's recordings are.
    const wxString path = WTFileSelector(this, _("Please choose a filename to save"), WTStartFolder(kImageFolderKey),
                                         wxEmptyString, wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // Cancelling returns false without a message, so the result alone does not tell a cancelled
    // save from a failed one.
    if (path.empty())
        return false;
    // Remembered before saving, so the next dialog starts in this folder even if writing the file
    // fails.
    WTRememberFolder(kImageFolderKey, path);
    wxString why;
    if (!WTPlotImage::Save(picture.ConvertToImage(), path, WTPlotImage::KindOf(path), &why)) {
        wxLogDebug("plot image %s: %s", path, why);
        WTMessageBox(_("Image could not be saved."), _("Error"), wxOK | wxICON_ERROR, this);
        return false;
    }
    return true;
}

// Writes one line per item, the key and its values separated by tabs. It only reads the state and
// asks for no redraw, so the columns reported are those last read.
wxString WTPlotFrame::Describe() const
{
    wxString out;
    auto line = [&](const wxString& key, const wxString& value) { out << key << "\t" << value << "\n"; };
    line("count", wxString::Format("%u", source->count));
    line("first", wxString::Format("%u", plot->firstIndex));
    line("xzoom", wxString::Format("%d", plot->xZoom));
    line("yscale", Exact(plot->yScale));
    line("zero", wxString::Format("%d", plot->zeroPixel));
    line("follow", (plot->options & wxPlotterWindow::OptionFollow) ? "1" : "0");
    line("autorange", (plot->options & wxPlotterWindow::OptionAutoRange) ? "1" : "0");
    line("autoscale", (plot->options & wxPlotterWindow::OptionAutoScale) ? "1" : "0");
    line("painter", wxString::Format("%d", plot->GetPainterId()));
    line("drawn", wxString::Format("%lu", plot->drawCount));
    line("paints", wxString::Format("%lu", plot->paintCount));
    line("hintpaints", wxString::Format("%lu", plot->hint ? plot->hint->paintCount : 0ul));
    line("infopaints", wxString::Format("%lu", infos ? infos->paintCount : 0ul));
    line("scrollsets", wxString::Format("%lu", container->scrollBarSets));
    // The gap exists only in the bars painter, so the line is left out for the others; the cast
    // would be wrong for them.
    if (plot->GetPainterId() == 1)
        line("gap", wxString::Format("%u", static_cast<wxPlotterGraphBars*>(plot->painter)->gap));
    line("used", wxString::Format("%u", plot->usedColumns));
    line("mindeltax", wxString::Format("%u", plot->style.minDeltaX));
    line("mindeltay", wxString::Format("%u", plot->style.minDeltaY));
    DescribeArea(out, *plot);
    const wxRect r = plot->GetPlotRect();
    // The centre row's value and the index under the centre column.
    line("centre", Exact(plot->PixelToValue(r.height / 2)) + "\t" +
                       Exact(std::trunc(plot->firstIndex + r.width * 0.5 * StepOf(plot->xZoom))));
    bool any = false;
    double lo = 0, hi = 0;
    // Bounded by both numbers, so usedColumns is not trusted beyond the size of the vector. Empty
    // columns are passed over, and the first filled one sets both limits: columns 2 to 5 and -1 to
    // 3 give -1 and 5.
    for (unsigned i = 0; i < plot->usedColumns && i < plot->columns.size(); ++i) {
        const wxPlotterColumn& c = plot->columns[i];
        if (c.empty)
            continue;
        lo = any ? std::min(lo, c.min) : c.min;
        hi = any ? std::max(hi, c.max) : c.max;
        any = true;
    }
    line("extremes", any ? Exact(lo) + "\t" + Exact(hi) : wxString("none"));
    // The test for 0 keeps usedColumns - 1 from wrapping around.
    if (plot->usedColumns > 0 && plot->usedColumns <= plot->columns.size()) {
        const wxPlotterColumn& c = plot->columns[plot->usedColumns - 1];
        line("lastcolumn", wxString::FromUTF8(c.firstLabel) + "\t" + wxString::FromUTF8(c.lastLabel) + "\t" +
                               (c.empty ? wxString("empty") : Exact(c.min) + "\t" + Exact(c.max)));
    }
    const wxColour fill = plot->style.brushes[wxPlotterStyle::BrushGraphFill].GetColour();
    line("fill", wxString::Format("%d %d %d", fill.Red(), fill.Green(), fill.Blue()));
    const wxColour bg = plot->style.brushes[wxPlotterStyle::BrushBackground].GetColour();
    line("background", wxString::Format("%d %d %d", bg.Red(), bg.Green(), bg.Blue()));
    line("xruler", plot->rulerX && plot->rulerX->IsShown() ? "1" : "0");
    line("yruler", plot->rulerY && plot->rulerY->IsShown() ? "1" : "0");
    line("zoomenabled", zoomEnabled ? "1" : "0");
    line("followtool", IsFollowToolPressed() ? "1" : "0");
    const wxMenuItem* item = GetMenuBar() ? GetMenuBar()->FindItem(kCmdFollow) : nullptr;
    line("followmenu", item && item->IsChecked() ? "1" : "0");
    line("xcaption", xCaption->GetLabel());
    line("ycaption", yCaption->GetLabel());
    line("info1", infos->GetFirstLine());
    line("info2", infos->GetSecondLine());
    line("info2painted", infos->GetPaintedLines().AfterFirst('\n'));
    line("hint", plot->hint->IsShown() ? "1\t" + plot->hint->text : wxString("0"));
    line("pointerqueries", wxString::Format("%lu", pointerQueries));
    line("focus", wxWindow::FindFocus() == plot ? "1" : "0");
    const wxSize area = container->GetPlotAreaSize();
    line("area", wxString::Format("%d\t%d", area.x, area.y));
    line("title", GetTitle());
    line("enabled", IsEnabled() ? "1" : "0");
    return out;
}

wxString WTPlotFrame::DescribeContextMenu() const
{
    std::unique_ptr<wxMenu> menu(BuildContextMenu());
    wxString out;
    // Held in a std::function because the lambda has to call itself for submenus. Each level adds
    // one ">", so "Bars" under "Appearance" is written as ">Bars".
    std::function<void(const wxMenu*, const wxString&)> walk = [&](const wxMenu* m, const wxString& indent) {
        for (const wxMenuItem* item : m->GetMenuItems()) {
            if (item->IsSeparator()) {
                out << "item\t" << indent << "-\n";
                continue;
            }
            out << "item\t" << indent << item->GetItemLabelText() << "\t" << item->GetId() << "\t"
                << (item->IsCheckable() && item->IsChecked() ? 1 : 0) << "\n";
            if (item->GetSubMenu())
                walk(item->GetSubMenu(), indent + ">");
        }
    };
    walk(menu.get(), "");
    return out;
}

} // namespace ovk
