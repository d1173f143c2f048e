#pragma once

// The pictures the bare frame draws: for each viewing plug-in the same kind of picture
// through the same device context, with nothing of the plug-in's own bookkeeping.

#include <wx/dc.h>
#include <wx/string.h>

#include <mutex>
#include <vector>

namespace bare {

enum class Mode { Idle, Line, Grid, Bars, Text };

bool ParseMode(const wxString& name, Mode& mode);

// The newest cycles, oldest first, `count` values each.
struct Cycles
{
    int count = 0;
    long newest = 0; // number of the newest cycle (cycles seen so far)
    std::vector<double> values;
    int Rows() const { return count > 0 ? int(values.size()) / count : 0; }
    const double* Row(int i) const { return values.data() + size_t(i) * size_t(count); }
};

// The cycles the reader thread hands to the window; the newest few thousand are kept.
class Ring
{
public:
    static constexpr int kCapacity = 4096;

    explicit Ring(int count);
    int Count() const { return m_count; }
    void Append(const double* cycle);
    // The newest `rows` cycles (fewer while fewer came).
    void Newest(int rows, Cycles& out) const;

private:
    const int m_count;
    mutable std::mutex m_lock;
    std::vector<double> m_buffer;
    long m_written = 0;
};

// How many of the newest cycles one tick of the mode shows in a window of `size`.
int RowsShown(Mode mode, const wxSize& size);

// One whole picture of the mode into a window of `size`.
void Draw(wxDC& dc, Mode mode, const wxSize& size, const Cycles& cycles);

} // namespace bare
