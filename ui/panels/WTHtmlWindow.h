#pragma once

#include <wx/html/htmlwin.h>

namespace ovk {

// The plug-in launcher's HTML view. It never follows a link itself: a click becomes a
// WTEVT_HTML_LINK_CLICKED command event (id 0, text = the link's target) queued for the
// parent, which travels up to the main frame.
class WTHtmlWindow : public wxHtmlWindow
{
public:
    WTHtmlWindow(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxHW_DEFAULT_STYLE,
                 const wxString& name = "wthtmlwindow");

    void OnLinkClicked(const wxHtmlLinkInfo& link) override;
};

// The link targets of the page an HTML view shows, in page order.
wxArrayString ListHtmlLinks(const wxHtmlWindow& window);
// Clicks the first link of the shown page whose target is `href`, as a mouse click on it
// would (through the view's link handling); false when the page has no such link.
bool ClickHtmlLink(wxHtmlWindow& window, const wxString& href);

} // namespace ovk
