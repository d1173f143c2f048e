// The size a plug-in window opens with before a project gives it one: what the plug-in asked
// for but never a sliver, and never larger than the screen can show.
#include "plugin/framework/gui/WTPluginStart.h"

#include <gtest/gtest.h>

#include <wx/display.h>
#include <wx/frame.h>

using namespace ovk;

TEST(PluginFirstSize, AtLeastReadableAtMostTheScreen)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "first size", wxDefaultPosition, wxSize(350, 260));
    const wxSize screen = wxDisplay(0u).GetClientArea().GetSize();
    struct Row
    {
        const char* name;
        wxSize wanted;
        wxSize expected;
    };
    const Row rows[] = {
        {"no wish: the window's own size", wxDefaultSize, wxSize(350, 260)},
        {"a small wish", wxSize(300, 200), wxSize(WTPluginStart::kFirstMinWidth, WTPluginStart::kFirstMinHeight)},
        {"a fitting wish", wxSize(600, 400), wxSize(600, 400)},
        {"wider and taller than the screen", wxSize(9000, 9000), screen},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WTPluginStart::FirstSize(frame, row.wanted), row.expected);
    }
    frame->Destroy();
}
