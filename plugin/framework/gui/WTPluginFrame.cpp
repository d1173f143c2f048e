/*
 * Provides the common behaviour of a plug-in's main window: bars, title, link notice, icons, and
 * the saving and restoring of geometry and requests. Plug-in events arrive through handlers bound
 * on the application object; private wrappers pass the source, connect and close events to virtual
 * methods that a derived window can override. Configuration events are handled here first, and the
 * plug-in's own part then goes to SaveConfig or LoadConfig. The constructor builds no bars, so
 * CreateBars has to be called separately.
 */
#include "plugin/framework/gui/WTPluginFrame.h"

#include "plugin/framework/gui/WTPlugApp.h"
#include "plugin/framework/WTPlugConfig.h"
#include "plugin/framework/WTPlugEvents.h"

#include <algorithm>
#include <memory>

#include <tinyxml.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

namespace ovk {

namespace {

constexpr int kToolSize = 22;
constexpr int kMinSide = 50;
constexpr int kMaxSide = 16384;

} // namespace

WTPluginFrame::WTPluginFrame(const wxString& title, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_FRAME_STYLE, "frame")
    , m_pluginName(title)
{
    // These events are bound on the application, not on the window, so the destructor has to
    // unbind each one; a later event would otherwise call into a deleted frame.
    wxApp* app = wxTheApp;
    app->Bind(wtEVT_PLUGIN_LOAD_CONFIG, &WTPluginFrame::OnLoadConfig, this);
    app->Bind(wtEVT_PLUGIN_SAVE_CONFIG, &WTPluginFrame::OnSaveConfig, this);
    app->Bind(wtEVT_PLUGIN_SOURCE_CHANGED, &WTPluginFrame::OnSourceChangedEvent, this);
    app->Bind(wtEVT_PLUGIN_CONNECTED, &WTPluginFrame::OnConnectedEvent, this);
    // Close events share the handler of the connect event, so an override of OnConnected has to
    // check the event type, as the base method does.
    app->Bind(wtEVT_PLUGIN_CLOSE, &WTPluginFrame::OnConnectedEvent, this);
    // Bound without an id, this takes tool clicks too, because wxEVT_TOOL is the same event type
    // as wxEVT_MENU.
    Bind(wxEVT_MENU, &WTPluginFrame::OnMenuEventBound, this);
}

WTPluginFrame::~WTPluginFrame()
{
    wxApp* app = wxTheApp;
    if (!app)
        return;
    app->Unbind(wtEVT_PLUGIN_LOAD_CONFIG, &WTPluginFrame::OnLoadConfig, this);
    app->Unbind(wtEVT_PLUGIN_SAVE_CONFIG, &WTPluginFrame::OnSaveConfig, this);
    app->Unbind(wtEVT_PLUGIN_SOURCE_CHANGED, &WTPluginFrame::OnSourceChangedEvent, this);
    app->Unbind(wtEVT_PLUGIN_CONNECTED, &WTPluginFrame::OnConnectedEvent, this);
    app->Unbind(wtEVT_PLUGIN_CLOSE, &WTPluginFrame::OnConnectedEvent, this);
}

void WTPluginFrame::OnSourceChanged(WTEvent& event)
{
    event.Skip();
}

void WTPluginFrame::OnConnected(WTEvent& event)
{
    // Skipping lets other handlers bound on the application see the event as well.
    event.Skip();
    if (event.GetEventType() != wtEVT_PLUGIN_CONNECTED)
        return;
    Enable(true);
    SetTitle(wxString::Format("%s (ID: %d)", m_pluginName, WTPlugApp::Get().GetPluginId()));
    ShowLinkNotice(wxString());
}

void WTPluginFrame::ShowLinkNotice(const wxString& text)
{
    // The window's own content keeps its room: the frame grows by the line and shrinks by it
    // again, and is made wide enough for the text (within the screen).
    const wxSize client = GetClientSize();
    if (text.empty()) {
        if (m_noticeBar) {
            // The frame has to let go of the bar before it is destroyed, or it would go on laying
            // out a deleted window.
            SetStatusBar(nullptr);
            m_noticeBar->Destroy();
            m_noticeBar = nullptr;
            SetMinClientSize(m_minBeforeNotice);
            SetClientSize(client);
        }
        return;
    }
    if (!m_noticeBar) {
        m_minBeforeNotice = GetMinClientSize();
        m_noticeBar = CreateStatusBar(1, wxSTB_ELLIPSIZE_END | wxSTB_SHOW_TIPS | wxFULL_REPAINT_ON_RESIZE,
                                      wxID_ANY, "linknotice");
    }
    // The bar shows the whole text as its tip itself where the field cuts it short
    // (wxSTB_SHOW_TIPS); a tip set by hand on such a bar is a toolkit assertion.
    m_noticeBar->SetStatusText(text);
    const int margin = 8 * m_noticeBar->GetCharWidth(); // the field's padding and the size grip
    // A window that lies on no display gives wxNOT_FOUND; the first display is used then.
    const int display = wxDisplay::GetFromWindow(this);
    const int screen = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea().width;
    // With characters 7 pixels wide the margin is 56: a text of 600 asks for 656, but a screen of
    // 640 allows only 640 - 112 = 528. A client area of 400 then grows to 528, while one of 700
    // stays as wide as it is.
    const int wanted = std::min(m_noticeBar->GetTextExtent(text).x + margin, screen - 2 * margin);
    // Also a window that fits itself to its content meanwhile keeps the line readable.
    SetMinClientSize(wxSize(std::max(m_minBeforeNotice.x, wanted), m_minBeforeNotice.y));
    SetClientSize(std::max(client.x, wanted), client.y);
}

wxString WTPluginFrame::GetLinkNotice() const
{
    return m_noticeBar ? m_noticeBar->GetStatusText() : wxString();
}

void WTPluginFrame::LoadConfig(const TiXmlElement*) {}

void WTPluginFrame::SaveConfig(TiXmlElement*) {}

void WTPluginFrame::CreateBars()
{
    SetMenuBar(MakeMenuBar());
    wxToolBar* tools = MakeToolBar();
    // An override of MakeToolBar may return null for a window without tools.
    if (tools) {
        tools->Realize();
        SetToolBar(tools);
    }
}

wxMenuBar* WTPluginFrame::MakeMenuBar()
{
    auto* bar = new wxMenuBar;
    auto* file = new wxMenu;
    file->Append(kCmdExit, _("Exit"));
    bar->Append(file, _("File"));
    return bar;
}

wxToolBar* WTPluginFrame::MakeToolBar()
{
    wxToolBar* tools = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxTB_HORIZONTAL | wxNO_BORDER, "toolbar");
    tools->SetToolBitmapSize(wxSize(kToolSize, kToolSize));
    tools->AddTool(kCmdExit, _("Quit"), LoadToolIcon("quit.png"), _("Closes the plugin"),
                   wxITEM_NORMAL);
    return tools;
}

void WTPluginFrame::OnCommand(wxCommandEvent& event)
{
    // Destroy sends no close event, so nothing can veto the exit. The toolkit deletes a top-level
    // window later, from idle time, which lets this handler return first.
    if (event.GetId() == kCmdExit)
        Destroy();
}

void WTPluginFrame::SetPackageIcon(const wxString& program)
{
    // Handlers are registered for the whole process and owned by wxFileSystem, so one is added
    // only once, however many frames ask for an icon.
    static bool handler = false;
    if (!handler) {
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        handler = true;
    }
    const wxString dir = WTPlugApp::Get().GetExecutableDir();
    if (dir.empty())
        return;
    // Keeps a missing or unreadable package from raising log messages until the method returns.
    wxLogNull quiet;
    wxFileSystem fs;
    // The part after "#zip:" names the entry inside the archive, which the handler added above
    // opens.
    std::unique_ptr<wxFSFile> file(fs.OpenFile(dir + "/" + program + ".rsc#zip:pixmap.png"));
    if (!file || !file->GetStream())
        return;
    wxImage image(*file->GetStream(), wxBITMAP_TYPE_PNG);
    if (image.IsOk()) {
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(image));
        SetIcon(icon);
    }
}

wxBitmap WTPluginFrame::LoadToolIcon(const wxString& name)
{
    const wxString path = WTPlugApp::Get().GetExecutableDir() + "/resources/icons/toolbar/" + name;
    if (wxFileName::FileExists(path)) {
        wxImage image;
        wxLogNull quiet;
        if (image.LoadFile(path, wxBITMAP_TYPE_PNG) && image.IsOk()) {
            if (image.GetWidth() != kToolSize || image.GetHeight() != kToolSize)
                image.Rescale(kToolSize, kToolSize, wxIMAGE_QUALITY_HIGH);
            return wxBitmap(image);
        }
    }
    // A new image is black and has no alpha channel; InitAlpha adds one, and the loop makes each
    // pixel transparent, so the tool shows a blank and not a black square.
    wxImage empty(kToolSize, kToolSize);
    empty.InitAlpha();
    for (int y = 0; y < kToolSize; ++y)
        for (int x = 0; x < kToolSize; ++x)
            empty.SetAlpha(x, y, 0);
    return wxBitmap(empty);
}

void WTPluginFrame::OnSaveConfig(WTLoadSaveEvent& event)
{
    event.Skip();
    TiXmlDocument* doc = event.GetDocument();
    if (!doc)
        return;
    WTPlugConfig::Geometry g;
    // Position and size are those of the whole window with its decorations, the same measures that
    // SetSize takes when the configuration is loaded.
    const wxPoint pos = GetPosition();
    const wxSize size = GetSize();
    g.x = pos.x;
    g.y = pos.y;
    g.w = size.x;
    g.h = size.y;
    // Write returns the element that holds the configuration; the plug-in's own data is added to
    // it, and is left out when there is none.
    TiXmlElement* config = WTPlugConfig::Write(*doc, g, WTPlugApp::Get().GetRequestList());
    if (config)
        SaveConfig(config);
}

void WTPluginFrame::OnLoadConfig(WTLoadSaveEvent& event)
{
    event.Skip();
    const TiXmlDocument* doc = event.GetDocument();
    if (!doc)
        return;
    const WTPlugConfig::Content content = WTPlugConfig::Read(*doc);
    if (!content.config)
        return;
    if (content.geometry) {
        const WTPlugConfig::Geometry& g = *content.geometry;
        const wxPoint pos = GetPosition();
        const wxSize best = GetBestSize();
        // A stored x = -1, y = 200, w = 30, h = 600 keeps the present x, moves to y 200, takes the
        // best width because 30 is below 50, and uses the height 600. The limits 50 and 16384 are
        // themselves accepted.
        const int x = g.x == -1 ? pos.x : g.x;
        const int y = g.y == -1 ? pos.y : g.y;
        // A stored size is taken within what a screen can show; -1 or nonsense takes the
        // best size.
        const int w = g.w < kMinSide || g.w > kMaxSide ? best.x : g.w;
        const int h = g.h < kMinSide || g.h > kMaxSide ? best.y : g.h;
        SetSize(x, y, w, h);
    }
    // An empty list sends nothing, so loading a configuration without requests does not replace
    // those already made. LoadConfig runs last, once geometry and requests have been dealt with.
    if (!content.requests.empty())
        WTPlugApp::Get().SendRequestList(content.requests, false);
    LoadConfig(content.config);
}

} // namespace ovk
