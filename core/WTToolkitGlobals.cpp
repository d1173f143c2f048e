#include "core/WTToolkitGlobals.h"

#include <wx/strconv.h>
#include <wx/xlocale.h>

namespace ovk {

void MakeToolkitGlobals()
{
    wxXLocale::GetCLocale();
    // Each of these sets the conversion's pointer the first time it is called.
    (void)wxConvLibc;
    (void)wxConvISO8859_1;
    (void)wxConvUTF8;
    (void)wxConvUTF7;
    (void)wxConvWhateverWorks;
    (void)wxConvLocal;
}

namespace {

// Before main: the main thread, and no worker yet. Linked in with every thread start.
const bool kMadeAtStart = (MakeToolkitGlobals(), true);

} // namespace

} // namespace ovk
