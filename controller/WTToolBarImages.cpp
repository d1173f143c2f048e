#include "controller/WTToolBarImages.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include <cstring>

namespace ovk {

wxBitmap LoadPngBitmap(const unsigned char* data, std::size_t size)
{
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(data, size);
    wxImage image(stream, wxBITMAP_TYPE_ANY);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxBitmap ToolBarBitmap(const char* name)
{
    for (const WTEmbeddedPicture* p = kToolBarPictures; p->name != nullptr; ++p)
        if (std::strcmp(p->name, name) == 0) {
            wxBitmap bitmap = LoadPngBitmap(p->data, p->size);
            if (bitmap.IsOk())
                return bitmap;
        }
    return wxBitmap(32, 32);
}

wxBitmap ToolBarDisabledBitmap(const char* name)
{
    const wxImage image = ToolBarBitmap(name).ConvertToImage();
    // Grey, then blended towards a mid brightness: the toolkit's own disabled form only fades
    // the colours, and a mid tone keeps the picture visible on light and dark tool bars.
    return wxBitmap(image.ConvertToGreyscale().ConvertToDisabled(160));
}

} // namespace ovk
