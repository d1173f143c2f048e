#pragma once

#include "core/KMXModeSet.h"
#include "instrument/io/DeviceData.h"
#include "instrument/catalogue/KMXCommandDatabase.h"
#include "instrument/catalogue/KMXValueEntry.h"

#include <wx/arrstr.h>

#include <vector>

namespace ovk {

class WTRequest;

// Everything a plug-in may ask to receive: the controller's two time-stamp values, the
// variables of the instrument's user script and the catalogue's measured values for the
// connected model, limited to what the instrument lists and to the current measuring mode.
// While a recording is viewed it holds the recording's values instead. GUI thread only.
class KMXValueCatalogue
{
public:
    static constexpr const char* DatabasePath = "dist/kmxcommands.db";

    KMXValueCatalogue();
    ~KMXValueCatalogue() = default;

    void AddPseudoValues();
    // Rebuilds the lists for an instrument and measuring mode; the catalogue file is read
    // again only when the model or firmware changed.
    void SetDevice(const DeviceData& device, const KMXMeasuringMode& mode);
    void RebuildLists();
    void AddDatabaseValues(KMXValueEntryArray& target, const KMXModeSet& modes);

    // The answer of "*TST? 10": quoted "name.unit" pieces separated by ",".
    KMXValueEntryArray ParseScriptVariables(const wxString& answer) const;
    // True when no variable went away or moved to another index.
    bool UpdateScriptVariables(const wxString& answer, KMXValueEntryArray& removed,
                               KMXValueEntryArray& changed);

    void SetRecordedValues(const std::vector<WTRequest>& requests);

    void Clear();
    void ClearValueList() { m_values.clear(); }
    bool HasDeviceCommands() const { return !m_commands.IsEmpty(); }

    const KMXValueEntryArray& GetSelectableValues() const { return m_selectable; }
    const KMXValueEntryArray& GetValueList() const { return m_values; }
    const KMXValueEntryArray& GetPseudoValues() const { return m_pseudo; }
    const KMXValueEntryArray& GetScriptVariables() const { return m_scriptVariables; }
    const KMXValueEntryArray& GetModeValues() const { return m_modeValues; }
    const KMXMeasuringValueArray& GetDeviceValues() const { return m_deviceValues; }
    KMXCommandDatabase& GetDatabase() { return m_database; }
    const DeviceData& GetDevice() const { return m_device; }
    const KMXMeasuringMode& GetMode() const { return m_mode; }
    // The instrument's own command list (its setup header); the controller fills it.
    wxArrayString& GetCommandList() { return m_commands; }
    void SetCommandList(const wxArrayString& commands) { m_commands = commands; }

    // "deg" in any case becomes the degree sign.
    static void ReplaceDegreeUnits(KMXMeasuringValueArray& values);

private:
    static KMXValueEntryArray EntriesOf(const KMXMeasuringValueArray& values);

    KMXValueEntryArray m_pseudo;
    KMXValueEntryArray m_scriptVariables;
    KMXValueEntryArray m_modeValues;
    KMXMeasuringValueArray m_deviceValues;
    KMXValueEntryArray m_values;
    KMXValueEntryArray m_selectable;
    KMXCommandDatabase m_database;
    DeviceData m_device;
    KMXMeasuringMode m_mode;
    wxArrayString m_commands;
};

} // namespace ovk
