/*
 * Turns a plot container into a picture and writes that picture to disk. Compose paints the
 * container's entries onto a bitmap, KindOf picks the format from the file name, and Save encodes
 * the image in memory before it opens the output. No state is kept between calls; a caller passes
 * the result of one step to the next.
 */
#include "plugin/curves/WTPlotImage.h"

#include "core/WTSafeOutputFile.h"
#include "plugin/plotwidgets/wxPlotterContainer.h"
#include "plugin/plotwidgets/wxPlotterLabelY.h"
#include "plugin/plotwidgets/wxPlotterWindow.h"

#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/mstream.h>

namespace ovk {

wxBitmap WTPlotImage::Compose(const wxPlotterContainer& container)
{
    const wxSize size = container.GetPlotAreaSize();
    // Each side is at least 1 because a bitmap cannot have a zero side: an area of 0 by 40 gives 1
    // by 40.
    wxBitmap bitmap(std::max(size.x, 1), std::max(size.y, 1), 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(container.GetBackgroundColour()));
    dc.Clear();
    for (const wxPlotterContainerEntry& e : container.entries) {
        if (e.plot && e.plot->bitmap && e.plot->bitmap->IsOk())
            dc.DrawBitmap(*e.plot->bitmap, e.plot->GetPosition());
        if (e.xLabel && e.xLabel->IsShown()) {
            dc.SetFont(e.xLabel->GetFont());
            dc.SetTextForeground(e.xLabel->GetForegroundColour());
            const wxRect r = e.xLabel->GetRect();
            const wxSize t = dc.GetTextExtent(e.xLabel->GetLabel());
            // Centred in the label's rectangle: width 100 and text 40 start 30 pixels in.
            dc.DrawText(e.xLabel->GetLabel(), r.x + (r.width - t.x) / 2, r.y + (r.height - t.y) / 2);
        }
        if (e.yLabel && e.yLabel->IsShown()) {
            dc.SetFont(e.yLabel->GetFont());
            dc.SetTextForeground(e.yLabel->GetForegroundColour());
            const wxRect r = e.yLabel->GetRect();
            // Turned by 90 degrees the text runs upwards, so it starts at the rectangle's bottom
            // left corner.
            dc.DrawRotatedText(e.yLabel->GetLabel(), r.x, r.y + r.height, 90.0);
        }
    }
    // The bitmap must leave the DC before it is handed out.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxBitmapType WTPlotImage::KindOf(const wxString& path)
{
    const wxString ext = wxFileName(path).GetExt().Lower();
    if (ext == "png")
        return wxBITMAP_TYPE_PNG;
    if (ext == "jpg" || ext == "jpeg")
        return wxBITMAP_TYPE_JPEG;
    return wxBITMAP_TYPE_BMP;
}

bool WTPlotImage::Save(const wxImage& image, const wxString& path, wxBitmapType kind, wxString* error)
{
    auto fail = [&](const wxString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!image.IsOk())
        return fail("no picture");
    // Looking first avoids registering a second handler; wxImage owns the added one.
    if (kind == wxBITMAP_TYPE_JPEG && !wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    if (kind == wxBITMAP_TYPE_PNG && !wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryOutputStream encoded;
    {
        wxLogNull quiet;
        if (!image.SaveFile(encoded, kind))
            return fail("the picture could not be encoded");
    }
    const size_t n = encoded.GetSize();
    std::string bytes(n, '\0');
    if (n && encoded.CopyTo(bytes.data(), n) != n)
        return fail("the picture could not be encoded");
    WTSafeOutputFile out;
    if (!out.Open(path.utf8_string()) || !out.Write(bytes.data(), bytes.size()) || !out.Commit()) {
        // The reason is fetched before Discard, so it cannot be lost to the cleanup.
        const wxString why = wxString::FromUTF8(out.GetError());
        out.Discard();
        return fail(why);
    }
    return true;
}

} // namespace ovk
