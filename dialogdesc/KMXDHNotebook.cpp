/*
 * Parses a NOTEBOOK and its pages, and accepts it only when ACTIVE picks an existing page and each
 * child is an NBPAGE. The checks follow ParseChildren because they need the final count and the
 * created children.
 */
#include "dialogdesc/KMXDHNotebook.h"

#include "dialogdesc/KMXDWidgetFactory.h"

#include <wx/log.h>

#include <limits>

const char* KMXDHNotebook::Parse(const char* pos)
{
    const char* p = ParseChildren(pos);
    if (!p) {
        wxLogError(wxS("Error parsing the notebook"));
        return nullptr;
    }
    // ACTIVE starts at -1, so a notebook that leaves it out fails, and so does one without pages.
    // With 2 pages, 0 and 1 pass.
    if (m_active < 0 || static_cast<unsigned>(m_active) >= GetChildrenCount()) {
        wxLogError(wxS("The ACTIVE parameter is out of range, notebook ID '%d'"), GetId());
        return nullptr;
    }
    for (std::size_t i = 0; i < GetChildCount(); ++i) {
        if (GetChild(i)->kind() != KMXD_NBPAGE) {
            wxLogError(wxS("A notebook must only have notebook pages as children."));
            return nullptr;
        }
    }
    return p;
}

wxObject* KMXDHNotebook::Create()
{
    KMXDWidgetFactory* factory = GetFactory();
    return factory ? factory->CreateNotebook(*this) : nullptr;
}

bool KMXDHNotebook::HandleParameter(const std::string& name, const std::string& value)
{
    if (name == "ACTIVE")
        return TakeNumber(name, value, std::numeric_limits<int>::min(),
                          std::numeric_limits<int>::max(), m_active);
    return HandleContainerParameter(name, value);
}
