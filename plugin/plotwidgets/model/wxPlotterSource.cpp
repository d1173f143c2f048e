/*
 * Gives each source object, copies included, a serial of its own from one atomic counter, and
 * supplies the defaults for a source read value by value whose counted values may change.
 */
#include "plugin/plotwidgets/model/wxPlotterSource.h"

#include <atomic>

namespace {

std::uint64_t NextSerial()
{
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

} // namespace

wxPlotterSource::wxPlotterSource()
    : serial(NextSerial())
{
}

wxPlotterSource::wxPlotterSource(const wxPlotterSource& other)
    : count(other.count), revision(other.revision), serial(NextSerial())
{
}

wxPlotterSource& wxPlotterSource::operator=(const wxPlotterSource& other)
{
    count = other.count;
    revision = other.revision;
    // An assignment replaces the values, so a cache keyed on the old serial must not match.
    serial = NextSerial();
    return *this;
}

wxPlotterSource::~wxPlotterSource() = default;

bool wxPlotterSource::GetYRange(unsigned int, unsigned int, double*)
{
    return false;
}

bool wxPlotterSource::IsAppendOnly() const
{
    return false;
}
