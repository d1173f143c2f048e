/*
 * Parses a notebook page, which is valid only inside a notebook and with at most one child, a
 * sizer, and creates it through the factory.
 */
#include "dialogdesc/KMXDHNBPage.h"

#include "dialogdesc/KMXDWidgetFactory.h"

#include <wx/log.h>

const char* KMXDHNBPage::Parse(const char* pos)
{
    // Tested before the text is read; a page as top-level element has no parent and fails here
    // too.
    if (!GetParent() || GetParent()->kind() != KMXD_NOTEBOOK) {
        wxLogError(wxS("A notebook-page must have a notebook as parent!"));
        return nullptr;
    }
    const char* p = ParseChildren(pos);
    if (!p) {
        wxLogError(wxS("Error parsing the notebook-page"));
        return nullptr;
    }
    // An empty page passes; GetSizer then returns none.
    if (GetChildCount() > 1 || (GetChildCount() == 1 && !GetChild(0)->IsSizer())) {
        wxLogError(wxS("The notebook-page, ID '%d', must only have one sizer as child."),
                   GetId());
        return nullptr;
    }
    return p;
}

wxObject* KMXDHNBPage::Create()
{
    KMXDWidgetFactory* factory = GetFactory();
    return factory ? factory->CreateNBPage(*this) : nullptr;
}

bool KMXDHNBPage::HandleParameter(const std::string& name, const std::string& value)
{
    if (name == "LABEL") {
        m_label = TakeText(value);
        return true;
    }
    return HandleContainerParameter(name, value);
}
