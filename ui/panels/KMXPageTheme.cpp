#include "ui/panels/KMXPageTheme.h"

#include <wx/settings.h>

namespace ovk {

namespace {

// The hue of each state: the lower colours of the light pages' pictures.
wxColour Hue(KMXPageTheme::Tint tint)
{
    switch (tint) {
    case KMXPageTheme::kConnected:
        return wxColour(120, 190, 130);
    case KMXPageTheme::kRecord:
        return wxColour(240, 160, 70);
    case KMXPageTheme::kDisconnected:
        return wxColour(180, 182, 190);
    default:
        return wxColour();
    }
}

// How much of its hue a state's page takes on a dark background: enough that green, grey and
// orange are told apart at a glance, little enough that light text stays readable on them.
double HueShare(KMXPageTheme::Tint tint)
{
    switch (tint) {
    case KMXPageTheme::kConnected:
    case KMXPageTheme::kRecord:
        return 0.4;
    case KMXPageTheme::kDisconnected:
        return 0.12;
    default:
        return 0;
    }
}

wxColour Mix(const wxColour& a, const wxColour& b, double share)
{
    const auto channel = [share](unsigned char x, unsigned char y) {
        return static_cast<unsigned char>(x + (y - x) * share + 0.5);
    };
    return wxColour(channel(a.Red(), b.Red()), channel(a.Green(), b.Green()), channel(a.Blue(), b.Blue()));
}

} // namespace

KMXPageTheme::KMXPageTheme() : KMXPageTheme(*wxWHITE, *wxBLACK) {}

KMXPageTheme::KMXPageTheme(const wxColour& background, const wxColour& text)
    : m_dark(background.GetLuminance() < 0.5), m_background(background)
{
    if (m_dark) {
        m_text = text.GetLuminance() >= 0.5 ? text : wxColour(238, 238, 236);
        m_link = wxColour(170, 200, 255);
    } else {
        // The light pictures are the same under every light theme: black reads on all of them.
        m_background = *wxWHITE;
        m_text = *wxBLACK;
        m_link = wxColour(0x1F, 0x51, 0xA5);
    }
}

KMXPageTheme KMXPageTheme::FromSystem()
{
    return KMXPageTheme(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW),
                        wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
}

wxColour KMXPageTheme::GetBackground(Tint tint) const
{
    if (tint == kPlain)
        return m_background;
    if (m_dark)
        return Mix(m_background, Hue(tint), HueShare(tint));
    return Mix(Hue(tint), *wxWHITE, 0.4);
}

wxString KMXPageTheme::Body(Tint tint, const wxString& picture) const
{
    wxString body = "<html><body bgcolor=\"" + Hex(m_dark ? GetBackground(tint) : m_background) + "\" text=\"" +
                    Hex(m_text) + "\" link=\"" + Hex(m_link) + "\"";
    if (!m_dark && !picture.empty())
        body += " background=\"" + picture + "\"";
    return body + ">";
}

wxString KMXPageTheme::Hex(const wxColour& colour)
{
    return wxString::Format("#%02x%02x%02x", colour.Red(), colour.Green(), colour.Blue());
}

bool KMXPageTheme::operator==(const KMXPageTheme& other) const
{
    return m_dark == other.m_dark && m_background == other.m_background && m_text == other.m_text &&
           m_link == other.m_link;
}

} // namespace ovk
