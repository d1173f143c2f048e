#pragma once

namespace ovk {

// The toolkit makes some of its globals on first use, without a lock: its C locale (what every
// number parse of a worker uses) and the pointers to its predefined text conversions. Two
// threads that use one first at the same time race (a leaked locale, a racing write of the
// conversion's pointer). Every thread start calls this before the new thread runs, and it
// runs once while the program starts, on the main thread, so no worker makes them first.
void MakeToolkitGlobals();

} // namespace ovk
