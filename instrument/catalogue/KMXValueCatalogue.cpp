/*
 * Merges values from three sources (fixed pseudo values, script variables and the command
 * database) into two lists: m_values, whose database part is limited to the current measuring
 * mode, and m_selectable, whose database part is split with all modes. SetDevice reloads the
 * database part when needed, while UpdateScriptVariables swaps the variables and rebuilds both
 * lists from the stored parts. SetRecordedValues overwrites both lists with a recording's values.
 * The command list has to be filled before SetDevice is called for another model or firmware,
 * since an empty one ends that call before anything is loaded.
 */
#include "instrument/catalogue/KMXValueCatalogue.h"

#include "core/WTAppContext.h"
#include "core/WTRequest.h"

#include <wx/intl.h>

namespace ovk {

namespace {

void Append(KMXValueEntryArray& target, const KMXValueEntryArray& source)
{
    target.insert(target.end(), source.begin(), source.end());
}

} // namespace

KMXValueCatalogue::KMXValueCatalogue() : m_database(DatabasePath)
{
    AddPseudoValues();
}

void KMXValueCatalogue::AddPseudoValues()
{
    // Clearing first lets this run again without doubling the entries. The abstracts are
    // translated during the call and keep that language until the next one.
    m_pseudo.clear();
    const KMXModeSet all(static_cast<int>(KMXModeSet::AllModes));
    m_pseudo.emplace_back(KMXMeasuringValue("DATE_MS", "", "", all, 0, 0, -1, -1, "",
                                            _("current date"), KMX_DT_DATE_MS),
                          "*TST? 20");
    m_pseudo.emplace_back(KMXMeasuringValue("TIME_MS", "", "", all, 0, 0, -1, -1, "",
                                            _("current time with milliseconds"), KMX_DT_TIME_MS),
                          "*TST? 21");
}

void KMXValueCatalogue::ReplaceDegreeUnits(KMXMeasuringValueArray& values)
{
    // Only a unit that is "deg" as a whole is replaced; "deg/s" stays as it is.
    for (size_t i = 0; i < values.GetCount(); ++i)
        if (values[i].GetUnit().Lower() == "deg")
            values[i].SetUnit(wxString(wxUniChar(0xB0)));
}

KMXValueEntryArray KMXValueCatalogue::EntriesOf(const KMXMeasuringValueArray& values)
{
    KMXValueEntryArray entries;
    for (size_t i = 0; i < values.GetCount(); ++i)
        if (!values[i].IsIndexed())
            entries.emplace_back(values[i], values[i].GetName());
    return entries;
}

void KMXValueCatalogue::SetDevice(const DeviceData& device, const KMXMeasuringMode& mode)
{
    m_values = m_pseudo;
    Append(m_values, m_scriptVariables);
    m_selectable = m_values;

    const KMXModeSet only = KMXModeSet::Single(mode);
    KMXMeasuringValueArray working;
    KMXMeasuringValueArray scratch;
    // m_device is updated only further down, so after the early return the next call still sees a
    // difference and loads once the command list is filled.
    if (device.GetModel() != m_device.GetModel() ||
        device.GetFirmware() != m_device.GetFirmware()) {
        // An instrument that listed no commands keeps what the catalogue gave before.
        if (m_commands.IsEmpty())
            return;
        m_mode = mode;
        m_database.SetPath(WTAppContext::Get().MakeAppPath(DatabasePath));
        m_database.SetDevice(device, m_commands, WTAppContext::Get().GetLanguageCode(), only);
        wxArrayString removed;
        m_deviceValues = m_database.LoadMeasuringValuesFiltered(removed);
        ReplaceDegreeUnits(m_deviceValues);
    } else {
        m_mode = mode;
    }
    // The split runs on a copy because m_deviceValues has to serve later mode changes, for which
    // it is not loaded again.
    working = m_deviceValues;
    m_database.SplitByModes(working, scratch, only);

    m_device = device;
    AddDatabaseValues(m_selectable, KMXModeSet(static_cast<int>(KMXModeSet::AllModes)));
    m_modeValues = EntriesOf(working);
    Append(m_values, m_modeValues);
}

void KMXValueCatalogue::RebuildLists()
{
    // m_modeValues still holds the result of the last SetDevice, so the current mode applies here
    // without a new split.
    m_values = m_pseudo;
    Append(m_values, m_scriptVariables);
    Append(m_values, m_modeValues);
    m_selectable = m_pseudo;
    Append(m_selectable, m_scriptVariables);
    AddDatabaseValues(m_selectable, KMXModeSet(static_cast<int>(KMXModeSet::AllModes)));
}

void KMXValueCatalogue::AddDatabaseValues(KMXValueEntryArray& target, const KMXModeSet& modes)
{
    wxArrayString removed;
    KMXMeasuringValueArray loaded = m_database.LoadMeasuringValuesFiltered(removed);
    ReplaceDegreeUnits(loaded);
    KMXMeasuringValueArray scratch;
    m_database.SplitByModes(loaded, scratch, modes);
    Append(target, EntriesOf(loaded));
}

KMXValueEntryArray KMXValueCatalogue::ParseScriptVariables(const wxString& answer) const
{
    wxString text = answer;
    text.Replace("\"", "");
    // Every piece counts, so that a variable's index is its position in the answer.
    const wxArrayString pieces = wxSplit(text, ',', '\0');
    size_t count = text.empty() ? 1 : pieces.GetCount();
    // A KMX2 has at most eight script variables.
    if (m_device.GetModel() == "KMX2" && count > 7)
        count = 8;

    KMXValueEntryArray variables;
    const KMXModeSet all(static_cast<int>(KMXModeSet::AllModes));
    // With the quotes gone, A.V,,B gives A with unit V and the query "VAR? (0:0)", then B without
    // a unit and "VAR? (2:2)". The empty piece yields no entry but still uses up index 1.
    for (size_t i = 0; i < count && i < pieces.GetCount(); ++i) {
        const wxString& piece = pieces[i];
        if (piece.empty())
            continue;
        const wxArrayString parts = wxSplit(piece, '.', '\0');
        wxString name = piece;
        wxString unit;
        if (parts.GetCount() >= 2) {
            name = parts[0];
            unit = parts[1];
        }
        const int index = static_cast<int>(i);
        variables.emplace_back(KMXMeasuringValue(name, "", "", all, 0, 0, index, index, unit,
                                                 _("variable defined by user script"),
                                                 KMX_DT_FLOAT),
                               wxString::Format("VAR? (%i:%i)", index, index));
    }
    return variables;
}

bool KMXValueCatalogue::UpdateScriptVariables(const wxString& answer, KMXValueEntryArray& removed,
                                              KMXValueEntryArray& changed)
{
    // Entries match by name, and a differing query means that the index moved. New variables are
    // not reported. Both arrays are appended to and then decide the result, so they must arrive
    // empty.
    const KMXValueEntryArray fresh = ParseScriptVariables(answer);
    for (const KMXValueEntry& old : m_scriptVariables) {
        bool found = false;
        for (const KMXValueEntry& entry : fresh) {
            if (entry == old) {
                found = true;
                if (entry.GetQuery() != old.GetQuery())
                    changed.push_back(old);
                break;
            }
        }
        if (!found)
            removed.push_back(old);
    }
    m_scriptVariables = fresh;
    RebuildLists();
    return removed.empty() && changed.empty();
}

void KMXValueCatalogue::SetRecordedValues(const std::vector<WTRequest>& requests)
{
    // The stored pseudo, script and mode values are left alone, so RebuildLists can bring back the
    // instrument's lists after a recording.
    m_values.clear();
    const KMXModeSet all(static_cast<int>(KMXModeSet::AllModes));
    for (const WTRequest& request : requests) {
        m_values.emplace_back(KMXMeasuringValue(request.GetValue(), "", "", all,
                                                request.GetChannel(), 0, request.GetMinList(),
                                                request.GetMaxList(), request.GetUnit(), "",
                                                request.GetDatatype()),
                              request.GetRequestString());
    }
    m_selectable = m_values;
}

void KMXValueCatalogue::Clear()
{
    // m_device and m_deviceValues survive, so a following SetDevice for the same model and
    // firmware reuses the loaded values even though the command list is now empty.
    m_values.clear();
    m_selectable.clear();
    m_scriptVariables.clear();
    m_modeValues.clear();
    m_commands.Clear();
}

} // namespace ovk
