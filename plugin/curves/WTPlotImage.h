#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/string.h>

class wxPlotterContainer;

namespace ovk {

// The plot as an image file: the container's plot area (plot, rulers and captions, not the
// scroll bar) composed in memory from the plot's own picture and the captions (reading the
// screen back is not dependable under every window system), saved complete or not at all.
class WTPlotImage
{
public:
    // The plot area of `container` with what its first plot and captions show.
    static wxBitmap Compose(const wxPlotterContainer& container);
    // PNG for "png", JPEG for "jpg" and "jpeg" (any case), the Windows bitmap for anything
    // else, a name without extension included.
    static wxBitmapType KindOf(const wxString& path);
    // Encodes in memory and writes through a temporary file renamed over `path`; on failure
    // the target is left as it was and `error` says why.
    static bool Save(const wxImage& image, const wxString& path, wxBitmapType kind, wxString* error = nullptr);
};

} // namespace ovk
