/*
 * Finds out how the connected instrument is equipped and wired by sending text queries and
 * decoding the answers per model. Options come from one bit field, the command list from a
 * length-prefixed block, and the channel lists from board queries and wiring codes. GetChannels
 * keeps its result in m_cachedList, and GetPowerChannels uses that list once it is filled. The
 * wiring is not answered from a cache: GetWiringGroupCount stores its result in m_cachedInt but
 * asks a KMX6 or KMX8 again on each call, and GetGroupChannels builds on both the count and the
 * channel list.
 */
#include "instrument/drivers/KMXConfigDevice.h"

#include "core/WTXmlValue.h"

#include "instrument/io/DataString.h"
#include "instrument/io/KMXLinkLimits.h"

#include <wx/intl.h>
#include <wx/tokenzr.h>

#include <algorithm>

namespace ovk {

namespace {

// The position in the table is the bit number in the "OPTN?" answer, so rows must not be moved or
// removed.
struct OptionBit
{
    const char* label; // nullptr: a count bit or no label
    bool kmx2, kmx6, kmx8;
};

// Which option bits exist per model, and their labels.
const OptionBit kOptionBits[32] = {
    {wxTRANSLATE("Interface COM A"), true, true, true},
    {wxTRANSLATE("Interface COM B"), true, true, true},
    {wxTRANSLATE("Printer Interface"), true, true, true},
    {wxTRANSLATE("IEEE488.2 Interface"), true, true, true},
    {wxTRANSLATE("Memory-Card drive"), true, true, false},
    {wxTRANSLATE("Floppy disk drive"), false, true, true},
    {wxTRANSLATE("Process Signal 1"), true, true, true},
    {wxTRANSLATE("Process Signal 2"), false, true, false},
    {wxTRANSLATE("Flicker"), true, true, true},
    {wxTRANSLATE("Harmonic 100"), true, true, true},
    {wxTRANSLATE("Transient"), true, true, true},
    {wxTRANSLATE("extended memory"), true, true, false},
    {wxTRANSLATE("voltage channel 500kHz"), true, false, false},
    {wxTRANSLATE("voltage channel modified ranges"), true, false, false},
    {wxTRANSLATE("current channel 500kHz"), true, false, false},
    {wxTRANSLATE("current channel modified ranges"), true, false, false},
    {wxTRANSLATE("linked values"), false, true, true},
    {wxTRANSLATE("CE Harmonics"), false, false, true},
    {nullptr, false, false, false},
    {wxTRANSLATE("Ethernet LAN and USB"), false, false, true},
    {wxTRANSLATE("Calibration"), true, true, true},
    {wxTRANSLATE("PQA"), true, true, true},
    {wxTRANSLATE("Motor evaluation"), true, true, true},
    {wxTRANSLATE("Energy metering"), true, true, true},
    {nullptr, false, false, true},
    {nullptr, false, false, true},
    {nullptr, false, false, true},
    {nullptr, false, false, true},
    {nullptr, false, false, true},
    {nullptr, false, false, true},
    {nullptr, false, false, true},
    {nullptr, false, false, true},
};

unsigned long LeadingUnsigned(const wxString& text)
{
    // Reading stops at the first character that is not a digit, so "12;3" gives 12. A text that
    // starts with a space, a sign or a letter gives 0.
    unsigned long value = 0;
    for (wxUniChar c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<unsigned long>(c.GetValue() - '0');
    }
    return value;
}

bool Contains(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

KMXConfigDevice::KMXConfigDevice(const DeviceData& description) : KMXDevice(description) {}

KMXConfigDevice::~KMXConfigDevice() = default;

bool KMXConfigDevice::ModelHasOption(int option) const
{
    // The range check protects the table access below. A model other than the three named ones has
    // no options at all.
    if (option < 0 || option > 31)
        return false;
    const wxString& model = GetDeviceData().GetModel();
    const OptionBit& bit = kOptionBits[option];
    if (model == "KMX2")
        return bit.kmx2;
    if (model == "KMX6")
        return bit.kmx6;
    if (model == "KMX8")
        return bit.kmx8;
    return false;
}

wxArrayString KMXConfigDevice::GetOptions()
{
    // The list alternates between a label and its value, so readers have to take the entries in
    // pairs. After a failed query it is empty.
    m_optionNames.Clear();
    wxString answer;
    // A failed query leaves the error list in the answer; listing every option as absent
    // from it would tell the reader something the instrument never said.
    if (Query("OPTN?", answer) != 0)
        return m_optionNames;
    const unsigned long bits = LeadingUnsigned(answer);
    int powerChannels = 0;
    int dsps = 0;
    for (int i = 0; i < 32; ++i) {
        if (!ModelHasOption(i))
            continue;
        const bool set = (bits >> i) & 1u;
        // Bits 24 to 27 form a binary number of power channels: bits 24 and 26 set give 1 + 4 = 5.
        // Bits 28 to 31 are added up the same way and halved for the board count, so bits 29 and
        // 30 give 6 and then 3 boards.
        if (i >= 24 && i <= 27) {
            if (set)
                powerChannels += 1 << (i - 24);
        } else if (i >= 28) {
            if (set)
                dsps += 1 << (i - 28);
        } else if (kOptionBits[i].label) {
            m_optionNames.Add(wxGetTranslation(kOptionBits[i].label) + ": ");
            m_optionNames.Add(set ? _("yes") : _("no"));
        }
        // The totals are written once the last bit of their group has been added. Models without
        // these bits have already left the pass through the continue above, so only a KMX8 gets
        // these rows.
        if (i == 27) {
            m_optionNames.Add(_("Number of power channels") + ": ");
            m_optionNames.Add(wxString::Format("%i", powerChannels));
        } else if (i == 31) {
            m_optionNames.Add(_("Number of DSP-Boards") + ": ");
            m_optionNames.Add(wxString::Format("%i", dsps / 2));
        }
    }
    return m_optionNames;
}

int KMXConfigDevice::ReadSetupHeader(wxArrayString& commands)
{
    KMXIOBase* io = GetIO();
    if (!IsOpen() || !io)
        return KMX_SHEAD_NO_HEADER;
    FlushInput();
    Write("shead? 1");
    wxString line;
    ReadLine(line);
    // A header that is refused is still arriving; its lines must not answer the next query.
    if (!line.StartsWith("#") || line.length() < 2) {
        DiscardAnswer(0);
        return KMX_SHEAD_NO_HEADER;
    }
    // The first line is "#", one digit giving the number of length digits, then the length itself:
    // "#41234" announces 1234 bytes. The digit count must match the rest of the line exactly. With
    // at most nine digits the sum cannot overflow.
    const wxUniChar digit = line[1];
    const size_t n = digit >= '0' && digit <= '9' ? static_cast<size_t>(digit.GetValue() - '0') : 0;
    const wxString field = line.Mid(2);
    uint64_t length = 0;
    bool number = n != 0 && field.length() == n;
    for (wxUniChar c : field) {
        if (!number || c < '0' || c > '9') {
            number = false;
            break;
        }
        length = length * 10 + static_cast<uint64_t>(c.GetValue() - '0');
    }
    if (!number) {
        DiscardAnswer(0);
        return KMX_SHEAD_BAD_LENGTH;
    }
    // Compared in 64 bits, before the length is narrowed to int for the read loop.
    if (length > static_cast<uint64_t>(kMaxSetupHeaderBytes)) {
        DiscardAnswer(length);
        return KMX_SHEAD_BAD_LENGTH;
    }

    // Each piece must come within the block time limit: a header that stops arriving (or
    // whose length lies) ends as a read error instead of waiting for ever.
    const int limit = KMXLinkLimits::Get().blockReadMs;
    DataString block;
    char buffer[1024];
    const int total = static_cast<int>(length); // within the cap
    while (block.GetLength() < total) {
        // Never asks for more than is still outstanding, so the read cannot run into whatever
        // follows the header. A length of 2500 is fetched as 1024, 1024 and 452 bytes.
        const size_t want = std::min<size_t>(sizeof buffer, static_cast<size_t>(total - block.GetLength()));
        std::fill(std::begin(buffer), std::end(buffer), 0);
        const int got = io->Readv(buffer, want, limit);
        if (got < 0)
            return KMX_SHEAD_READ_ERROR;
        block.Append(buffer, got);
        // A short piece means that the time limit ran out. The bytes still outstanding, counted
        // after the append, are reported to OweRest: 1000 received out of 2500 leaves 1500.
        if (static_cast<size_t>(got) < want) {
            OweRest(static_cast<size_t>(total - block.GetLength()));
            return KMX_SHEAD_READ_ERROR;
        }
    }
    // The length is tested first because an announced length of 0 skips the loop, and there would
    // be no last byte to look at.
    if (block.GetLength() == 0 || *block.ByteAt(block.GetLength() - 1) != '\n')
        return KMX_SHEAD_NO_LINE_END;

    const wxString text = FromLatin1(
        std::string(reinterpret_cast<const char*>(block.GetData()), static_cast<size_t>(block.GetLength())));
    // The caller's list is replaced only now, so each error return above leaves it untouched.
    // Empty lines are dropped by the tokenizer.
    commands.Clear();
    wxStringTokenizer lines(text, "\n", wxTOKEN_STRTOK);
    while (lines.HasMoreTokens())
        commands.Add(lines.GetNextToken());
    return KMX_SHEAD_OK;
}

wxString KMXConfigDevice::WiringQuery(int group) const
{
    // Groups count from 0 here: the callers pass 0, and also 1 for a KMX8.
    return wxString::Format(GetLanguage() == 1 ? "WIRE? %i" : ":SENS:WIR? %i", group);
}

wxString KMXConfigDevice::WiringQuery() const
{
    return GetLanguage() == 1 ? "WIRE?" : ":SENS:WIR?";
}

int KMXConfigDevice::WiringWeight(long wiring)
{
    // The result is the number of wiring groups that one wiring code stands for in the sum of
    // GetWiringGroupCount. Codes that are not listed, such as 2 or 15, count as two.
    switch (wiring) {
    case -1:
        return 0;
    case 0:
    case 8:
    case 9:
    case 11:
    case 12:
    case 13:
    case 14:
        return 1;
    default:
        return 2;
    }
}

int KMXConfigDevice::GetWiringGroupCount()
{
    const wxString model = GetModel();
    if (model == "KMX2") {
        m_cachedInt = 1;
        return 1;
    }
    m_cachedInt = 0;
    const int groups = model == "KMX8" ? 2 : 1;
    // On a KMX8 the weights of both answers are added, so codes 0 and 2 give 1 + 2 = 3. An answer
    // that is not a number is treated as code 0 and counts as one group, while a failed query
    // makes the whole result -1.
    for (int i = 0; i < groups; ++i) {
        wxString answer;
        if (Query(WiringQuery(i), answer) != 0) {
            m_cachedInt = -1;
            return -1;
        }
        long w = 0;
        if (!answer.ToLong(&w))
            w = 0;
        m_cachedInt += WiringWeight(w);
    }
    return m_cachedInt;
}

std::vector<int> KMXConfigDevice::GetChannels()
{
    // The list is kept as decimal texts in the cache the connection resets on close.
    auto fromCache = [this] {
        std::vector<int> list;
        for (const wxString& s : m_cachedList) {
            long v = 0;
            s.ToLong(&v);
            list.push_back(static_cast<int>(v));
        }
        return list;
    };
    // An empty cache means that nothing has been asked yet, so the instrument is queried only
    // until the list has entries.
    if (!m_cachedList.IsEmpty())
        return fromCache();
    auto add = [this](int ch) { m_cachedList.Add(wxString::Format("%i", ch)); };
    const wxString model = GetModel();
    if (model == "KMX2") {
        add(1);
    } else if (model == "KMX6") {
        for (int ch = 1; ch <= 4; ++ch)
            add(ch);
    } else if (model == "KMX8") {
        for (int n = 1; n <= 8; ++n) {
            wxString answer;
            if (Query(wxString::Format("IDNI%i?", n), answer) != 0)
                return fromCache();
            if (!answer.Contains("Channel not available"))
                add(n);
        }
        for (int g = 0; g < 2; ++g) {
            // Group 0 uses channels 9 to 11 and 15 to 16, group 1 uses 12 to 14 and 17 to 18. Code
            // 2 in group 1 therefore adds 12, 13, 17 and 18. As each group is added in one go, the
            // list is not in ascending order when both groups contribute.
            const int b = 9 + 3 * g;
            const int s = 15 + 2 * g;
            wxString w;
            if (Query(WiringQuery(g), w) != 0)
                return fromCache();
            if (w == "0" || w == "1" || w == "11") {
                add(s);
            } else if (w == "2") {
                add(b), add(b + 1), add(s), add(s + 1);
            } else if (w == "3" || w == "4" || w == "5" || w == "12" || w == "13" || w == "14") {
                add(b), add(b + 1), add(b + 2), add(s);
            } else if (w == "9") {
                add(b), add(s);
            } else if (w == "15") {
                add(b), add(b + 2), add(s);
            }
        }
    }
    return fromCache();
}

int KMXConfigDevice::GetChannelCount()
{
    // May send queries to a KMX8 if the channel list is not cached yet.
    return static_cast<int>(GetChannels().size());
}

std::vector<int> KMXConfigDevice::GetGroupChannels()
{
    const wxString model = GetModel();
    std::vector<int> groups;
    if (model == "KMX2") {
        groups.push_back(1);
    } else if (model == "KMX6") {
        groups.push_back(1);
        if (GetWiringGroupCount() > 1)
            groups.push_back(4);
    } else if (model == "KMX8") {
        groups.push_back(1);
        const std::vector<int> present = GetChannels();
        // Takes the first candidate that is present, which is the highest number because the
        // candidates are passed in falling order. If none is present, nothing is added.
        auto firstPresent = [&](std::initializer_list<int> candidates) {
            for (int ch : candidates) {
                if (Contains(present, ch)) {
                    groups.push_back(ch);
                    return;
                }
            }
        };
        // With channels 1 to 6 present, a count of 4 gives 1, 6, 5, 4 and a count of 3 gives 1, 5,
        // 4. A failed count of -1 passes none of the tests and leaves only channel 1.
        if (GetWiringGroupCount() > 3)
            firstPresent({8, 7, 6});
        if (GetWiringGroupCount() > 2)
            groups.push_back(5);
        if (GetWiringGroupCount() > 1)
            firstPresent({4, 3, 2});
    }
    return groups;
}

std::vector<int> KMXConfigDevice::GetPowerChannels()
{
    const wxString& model = GetDeviceData().GetModel();
    if (model == "KMX2")
        return {1};
    if (model == "KMX6")
        return {1, 2, 3, 4};
    std::vector<int> power;
    if (model == "KMX8") {
        // The fitted power channels are the physical channels the instrument reports as
        // present. Once the channel list is cached it answers; before that the boards are
        // asked directly and nothing is cached: the sampling set-up asks this while the
        // instrument answers in binary blocks, where the wiring answers of a full channel
        // list read as no wiring, and that shortened list would stay for the connection.
        if (!m_cachedList.IsEmpty()) {
            // The cached list also holds the numbers from 9 upwards that come from the wiring, so
            // they are filtered out.
            for (int ch : GetChannels()) {
                if (ch >= 1 && ch <= 8)
                    power.push_back(ch);
            }
            return power;
        }
        // A failed query ends the search with the channels found so far. As they are not stored,
        // the next call asks again.
        for (int n = 1; n <= 8; ++n) {
            wxString answer;
            if (Query(wxString::Format("IDNI%i?", n), answer) != 0)
                break;
            if (!answer.Contains("Channel not available"))
                power.push_back(n);
        }
    }
    return power;
}

std::vector<int> KMXConfigDevice::GetCalculatedChannels()
{
    const wxString& model = GetDeviceData().GetModel();
    std::vector<int> channels;
    // The KMX6 is asked without a group number, and its calculated channels start at 5, right
    // after the four power channels.
    if (model == "KMX6") {
        wxString w;
        if (Query(WiringQuery(), w) != 0)
            return channels;
        if (w == "2")
            channels = {5, 6};
        else if (w == "3" || w == "4" || w == "5")
            channels = {5, 6, 7};
        else if (w == "6" || w == "7")
            channels = {5, 6, 7, 8, 9, 10, 11, 12};
    } else if (model == "KMX8") {
        // Uses the same codes and base numbers as GetChannels but leaves out the channels from 15
        // upwards, so a change to one mapping has to be made in both. Code 15 in group 0 gives 9
        // and 11, skipping 10.
        for (int g = 0; g < 2; ++g) {
            const int b = 9 + 3 * g;
            wxString w;
            if (Query(WiringQuery(g), w) != 0)
                break;
            if (w == "2") {
                channels.insert(channels.end(), {b, b + 1});
            } else if (w == "3" || w == "4" || w == "5" || w == "12" || w == "13" || w == "14") {
                channels.insert(channels.end(), {b, b + 1, b + 2});
            } else if (w == "9") {
                channels.push_back(b);
            } else if (w == "15") {
                channels.insert(channels.end(), {b, b + 2});
            }
        }
    }
    return channels;
}

} // namespace ovk
