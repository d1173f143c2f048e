#include "core/WTVersion.h"

namespace ovk {

const char* GetProgramVersion()
{
    return kProgramVersion;
}

} // namespace ovk
