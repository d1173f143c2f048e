#include "scripteditor/gui/KmxsedHelpController.h"

#include <wx/html/helpfrm.h>
#include <wx/notebook.h>

namespace ovk {

namespace {

// A notebook's pages are sized by the toolkit when it first lays out the window, with their
// children still at their creation sizes (the contents tree is ten pixels square): each page
// is laid out at its own size beforehand.
void FitNotebookPages(wxWindow* window)
{
    if (auto* book = dynamic_cast<wxNotebook*>(window)) {
        for (size_t i = 0; i < book->GetPageCount(); ++i)
            book->GetPage(i)->Fit();
    }
    for (wxWindow* child : window->GetChildren())
        FitNotebookPages(child);
}

} // namespace

wxHtmlHelpFrame* KmxsedHelpController::CreateHelpFrame(wxHtmlHelpData* data)
{
    wxHtmlHelpFrame* frame = wxHtmlHelpController::CreateHelpFrame(data);
    frame->Layout();
    FitNotebookPages(frame);
    return frame;
}

} // namespace ovk
