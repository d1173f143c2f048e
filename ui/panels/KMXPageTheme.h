#pragma once

#include <wx/colour.h>
#include <wx/string.h>

namespace ovk {

// The colours of the controller's own HTML pages (the device panel's page, the plug-in
// launcher) under the running theme. A light theme keeps the pages' light pictures with black
// text; a dark one draws the same states as tints of the theme's own background, in its text
// colour, so that the pages are no light island in a dark window. Either way the connected
// instrument, the instrument not connected and the recording file are told apart by colour.
class KMXPageTheme
{
public:
    // What the page shows, by its colour.
    enum Tint
    {
        kPlain,        // no state (restricted mode, the launcher)
        kConnected,    // the instrument is connected
        kDisconnected, // an instrument not connected, or none
        kRecord,       // a recording file written or viewed
    };

    // Black on white with the light pictures.
    KMXPageTheme();
    // From the page's background and text colours: dark when the background is.
    KMXPageTheme(const wxColour& background, const wxColour& text);
    // The system's colours of a view's background and text.
    static KMXPageTheme FromSystem();

    bool IsDark() const { return m_dark; }
    const wxColour& GetText() const { return m_text; }
    const wxColour& GetLink() const { return m_link; }
    // The page's background for a tint (the picture's middle colour on a light theme).
    wxColour GetBackground(Tint tint) const;
    // "<html><body ...>" with the colours, and on a light theme the picture (a source ready
    // for an attribute; empty for none).
    wxString Body(Tint tint, const wxString& picture) const;

    // "#rrggbb".
    static wxString Hex(const wxColour& colour);

    bool operator==(const KMXPageTheme& other) const;

private:
    bool m_dark = false;
    wxColour m_background;
    wxColour m_text;
    wxColour m_link;
};

} // namespace ovk
