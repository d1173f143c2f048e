#pragma once

#include <wx/choice.h>

#include <algorithm>

namespace ovk {

// The trigger pages size their drop-down lists in average characters of the panel's font;
// the native GTK choice also needs room for its arrow, so it gets its own best width where
// that is larger.
inline void SetChoiceWidth(wxChoice* choice, int width)
{
    choice->SetMinSize(wxSize(std::max(width, choice->GetBestSize().GetWidth()), wxDefaultCoord));
}

} // namespace ovk
