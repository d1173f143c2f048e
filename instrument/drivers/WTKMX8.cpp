/*
 * Holds the filter table of the KMX8 and combines it with live wiring and filter answers to tell
 * which filter groups exist, how fast they may be sampled and whether a recording fits the memory.
 * Filter indices from the instrument come through GroupFilterIndex, where -1 stands for a failed
 * query, and are looked up with FindFilter. SetupSampling brings this together: it plans rate and
 * memory from MaxSampleRate and the power channels, then programs the cycle and the time base.
 */
#include "instrument/drivers/WTKMX8.h"

#include <algorithm>
#include <cmath>

namespace ovk {

namespace {

struct Filter
{
    int index;
    double cutoff;
    double sampleRate;
};

// Indices 8, 13, 15, 18, 19 and 21 have no filter on this model.
constexpr Filter kFilters[] = {
    {1, 270000, 375000}, {2, 150000, 750000}, {3, 138000, 249000}, {4, 90000, 187500},
    {5, 42000, 93750},   {6, 30000, 15000},   {7, 21000, 46875},   {9, 11000, 23437.5},
    {10, 10000, 50000},  {11, 9200, 16600},   {12, 6000, 12500},   {14, 2800, 6250},
    {16, 2000, 10000},   {17, 1400, 3125},    {20, 700, 1562.5},   {22, 350, 750},
    {23, 175, 390.625},  {24, 87.5, 195.313}, {25, 60, 200},       {26, 30, 150},
};

// Null covers the gaps in the table as well as 0 and -1, so a failed filter query ends as 0.0 in
// both lookups below.
const Filter* FindFilter(int index)
{
    for (const Filter& f : kFilters) {
        if (f.index == index)
            return &f;
    }
    return nullptr;
}

bool WiringHasSecondGroup(int w)
{
    return w == 1 || w == 2 || w == 3 || w == 4 || w == 5 || w == 10 || w == 15;
}

} // namespace

double WTKMX8::FilterCutoff(int index) const
{
    const Filter* f = FindFilter(index);
    return f ? f->cutoff : 0.0;
}

double WTKMX8::FilterSampleRate(int index) const
{
    const Filter* f = FindFilter(index);
    return f ? f->sampleRate : 0.0;
}

int WTKMX8::FilterIndexForFrequency(float frequency) const
{
    // The filters are listed by falling cutoff: the last one still at or above the
    // frequency is the narrowest that passes it.
    int chosen = 0;
    // Depends on the order of the table. A frequency of 5000 gets past the cutoff 6000 and stops
    // at 2800, which gives index 12; above 270000 the loop stops at once and leaves 0, an index
    // without a filter.
    for (const Filter& f : kFilters) {
        if (frequency > static_cast<float>(f.cutoff))
            break;
        chosen = f.index;
    }
    return chosen;
}

int WTKMX8::GroupFilterIndex(int group)
{
    int index = 0;
    if (QueryInt(wxString::Format("FILT? %i", group), index) != 0)
        return -1;
    return index;
}

double WTKMX8::GetGroupFilterCutoff(int group)
{
    return FilterCutoff(GroupFilterIndex(group));
}

double WTKMX8::GetGroupSampleRate(int group)
{
    return FilterSampleRate(GroupFilterIndex(group));
}

// Appends without clearing, so pass an empty vector; after false it holds the groups found before
// the failing query. Wiring answers of 1 and then 0 give groups 0, 1 and 2.
bool WTKMX8::GetFilterGroups(std::vector<int>& groups)
{
    groups.push_back(0);
    int w = 0;
    if (QueryInt("WIRE? 0", w) != 0)
        return false;
    if (WiringHasSecondGroup(w))
        groups.push_back(1);
    groups.push_back(2);
    if (QueryInt("WIRE? 1", w) != 0)
        return false;
    if (WiringHasSecondGroup(w))
        groups.push_back(3);
    return true;
}

// The slowest group sets the limit: filter indices 0, 5 and 12 allow 3000000, 1500000 and 100000,
// so the result is 100000. A failed filter query gives 0, which makes SetupSampling refuse any
// rate.
double WTKMX8::MaxSampleRate()
{
    double rate = kTopRate;
    std::vector<int> groups;
    GetFilterGroups(groups);
    for (int g : groups) {
        const int index = GroupFilterIndex(g);
        if (index < 0)
            return 0.0;
        if (index >= 1 && index <= 9)
            rate = std::min(rate, 1500000.0);
        else if (index >= 10)
            rate = std::min(rate, 100000.0);
    }
    return rate;
}

int WTKMX8::ChannelFilterGroup(int channel)
{
    int w0 = 0, w1 = 0;
    if (QueryInt("WIRE? 0", w0) != 0 || QueryInt("WIRE? 1", w1) != 0)
        return -1;
    int base = 0, w = 0, position = 0;
    if (channel >= 2 && channel <= 4) {
        base = 0, w = w0, position = channel;
    } else if (channel >= 6 && channel <= 8) {
        // Channels 6 to 8 become positions 2 to 4 of the second wiring group, so one switch serves
        // both halves: channel 7 is position 3, and with w1 = 2 it lands in group 3.
        base = 2, w = w1, position = channel - 4;
    } else if (channel == 5) {
        // The first channel of the second wiring group leads its filter group, as channel 1
        // leads group 0.
        return 2;
    } else {
        return 0;
    }
    switch (position) {
    case 2:
        return w == 10 ? base + 1 : base;
    case 3:
        return (w == 2 || w == 15) ? base + 1 : base;
    default:
        return (w == 0 || w == 15) ? base : base + 1;
    }
}

bool WTKMX8::SetupSampling(float rate, float duration)
{
    // The rate divides the top rate below; refuse what cannot be divided before anything
    // is sent to the instrument.
    if (!(rate > 0.0f) || !std::isfinite(rate) || !std::isfinite(duration))
        return false;
    if (!Send("FRZ OFF"))
        return false;
    unsigned low = 0, high = 0;
    for (int ch : GetPowerChannels())
        (ch <= 4 ? low : high)++;
    const unsigned r = std::max(low, high);
    // Without a known power channel there is nothing to plan the memory for.
    if (r == 0)
        return false;
    int memory = 0;
    if (QueryInt("GMEM?", memory) != 0)
        return false;
    // Planned for the half with more power channels: with channels 1, 2, 3 and 5, r is 3. A memory
    // answer of zero or less makes S zero, which the cycle test below refuses at the latest.
    const unsigned S = (memory > 0 ? static_cast<unsigned>(memory) / 8u : 0u) / r;
    const float max = static_cast<float>(MaxSampleRate());
    if (rate > max)
        return false;
    // Rounding the divider down keeps the planned rate from falling below the request: a limit of
    // 1500000 and a rate of 400000 give 3.75, so the divider is 3 and h is 500000.
    const float divider = std::max(1.0f, std::floor(max / rate));
    const float h = max / divider;
    if (static_cast<float>(S) < h * duration)
        return false;
    // One cycle must fit 1.7 times over: at h = 500000 it takes 25000 values, so S has to be about
    // 42500 or more.
    const float L = static_cast<float>(S) / 1.7f;
    if (L / kCycleSeconds < h)
        return false;
    if (!Send(wxString::Format("CYCL %f", static_cast<double>(kCycleSeconds))))
        return false;
    if (!Send("FRZ ON") || !Send("FRZ OFF"))
        return false;
    const float g = 200.0f / h;
    if (!Send(wxString::Format("GBAS %f", static_cast<double>(g))))
        return false;
    float b = 0.0f;
    QueryFloat("GBAS?", b);
    if (std::fabs(g - b) > kReadBackTolerance)
        return false;
    float q = 0.0f;
    QueryFloat("GFRQ?", q);
    if (std::fabs(h - q) > kReadBackTolerance)
        return false;
    return true;
}

bool WTKMX8::SetSamplingActive(bool on)
{
    return Send(wxString::Format("TCTL %i", on ? 1 : 0));
}

int WTKMX8::GetSamplingState()
{
    int state = 0;
    if (QueryInt("TSTA?", state) != 0)
        return -1;
    return state;
}

} // namespace ovk
