#pragma once

namespace ovk {

// Datatype codes of measured values, as the frame assembler, the value formatter and the
// recording files read them. The catalogue's "datatype" column holds the text; code 4 is not used.
enum KMXDatatype {
    KMX_DT_UNKNOWN = 0,
    KMX_DT_LONG = 1,
    KMX_DT_FLOAT = 2,
    KMX_DT_TIME_T = 3,
    KMX_DT_MSECTIME = 5,
    KMX_DT_DATE_MS = 6,
    KMX_DT_TIME_MS = 7,
    KMX_DT_BITFIELD = 8,
    KMX_DT_STRING = 9,
    KMX_DT_COMMASEPARATED = 10,
    KMX_DT_DATE = 11,
    KMX_DT_TIME = 12,
    KMX_DT_BINARYSTRINGLIST = 13,
};

} // namespace ovk
