#include "plugin/readout/WTDisplayEntry.h"

#include <tinyxml.h>

#include <wx/settings.h>

namespace ovk {

namespace {

// The face of the system's default GUI font on the platform the files first came from;
// stored as an empty face.
const char* const kDefaultFace = "MS Shell Dlg 2";

bool Component(const TiXmlElement* e, const char* name, int& out)
{
    return e->QueryIntAttribute(name, &out) == TIXML_SUCCESS && out >= 0 && out <= 255;
}

// Stored weights are the old toolkit's numbers (90 normal, 91 light, 92 bold), which the
// files keep whatever the toolkit counts today.
constexpr int kStoredNormal = 90;
constexpr int kStoredLight = 91;
constexpr int kStoredBold = 92;

int StoredWeight(const wxFont& f)
{
    const int w = f.GetNumericWeight();
    return w <= wxFONTWEIGHT_LIGHT ? kStoredLight : w >= wxFONTWEIGHT_SEMIBOLD ? kStoredBold : kStoredNormal;
}

wxString FromLatin1(const char* s)
{
    return s ? wxString(s, wxCSConv(wxFONTENCODING_ISO8859_1)) : wxString();
}

} // namespace

void WTDisplayEntry::WriteXml(TiXmlElement* e) const
{
    // A colour the user never chose is not stored: the entry takes the theme's text colour
    // wherever the configuration is opened.
    if (colour.IsOk()) {
        e->SetAttribute("red", colour.Red());
        e->SetAttribute("green", colour.Green());
        e->SetAttribute("blue", colour.Blue());
    }
    const wxFont f = font.IsOk() ? font : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    e->SetAttribute("pt", f.GetPointSize());
    e->SetAttribute("family", int(f.GetFamily()));
    e->SetAttribute("style", int(f.GetStyle()));
    e->SetAttribute("weight", StoredWeight(f));
    e->SetAttribute("underlined", f.GetUnderlined() ? 1 : 0);
    // The default GUI font's face is stored empty, so that the file gives the default face
    // wherever it is opened: "MS Shell Dlg 2" in files from the platform they first came from,
    // this system's own default face here.
    const wxString face = f.GetFaceName();
    const bool isDefault =
        face == kDefaultFace || face == wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName();
    const wxCharBuffer latin = face.mb_str(wxCSConv(wxFONTENCODING_ISO8859_1));
    e->SetAttribute("face", isDefault || !latin.data() ? "" : latin.data());
}

void WTDisplayEntry::ReadXml(const TiXmlElement* e)
{
    if (!e)
        return;
    int r = 0, g = 0, b = 0;
    if (Component(e, "red", r) && Component(e, "green", g) && Component(e, "blue", b))
        colour = wxColour(r, g, b);
    wxFont f = font.IsOk() ? font : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    int v = 0;
    if (e->QueryIntAttribute("pt", &v) == TIXML_SUCCESS && v >= 1 && v <= 1000)
        f.SetPointSize(v);
    if (e->QueryIntAttribute("family", &v) == TIXML_SUCCESS && v >= wxFONTFAMILY_DEFAULT && v < wxFONTFAMILY_MAX)
        f.SetFamily(wxFontFamily(v));
    if (e->QueryIntAttribute("style", &v) == TIXML_SUCCESS && v >= wxFONTSTYLE_NORMAL && v < wxFONTSTYLE_MAX)
        f.SetStyle(wxFontStyle(v));
    if (e->QueryIntAttribute("weight", &v) == TIXML_SUCCESS && v >= kStoredNormal && v <= kStoredBold)
        f.SetWeight(v == kStoredBold ? wxFONTWEIGHT_BOLD : v == kStoredLight ? wxFONTWEIGHT_LIGHT : wxFONTWEIGHT_NORMAL);
    if (e->QueryIntAttribute("underlined", &v) == TIXML_SUCCESS)
        f.SetUnderlined(v != 0);
    const wxString face = FromLatin1(e->Attribute("face"));
    // An empty face is the default face. A face this system lacks leaves the toolkit's font
    // unusable (it would fall back to the default font as a whole, losing the size and weight
    // read above): then only the face is the default one.
    wxFont faced = f;
    faced.SetFaceName(face.empty() ? wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName() : face);
    font = faced.IsOk() ? faced : f;
}

} // namespace ovk
