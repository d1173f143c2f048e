#pragma once

#include "core/KMXModeSet.h"

#include <wx/string.h>

namespace ovk {

// One instrument command of the catalogue: its mnemonic, what can be done with it, in which
// measuring modes it is valid and in which numbered (name1..nameN) or indexed (name? i) forms
// it exists. Command texts for the instrument are only ever built here, from the record.
class KMXCommandBase
{
public:
    KMXCommandBase() = default;
    KMXCommandBase(const wxString& name, const wxString& type, const wxString& modes,
                   int suffixCount, int groups);
    KMXCommandBase(const wxString& name, const wxString& type, const KMXModeSet& modes,
                   int suffixCount, int groups);
    KMXCommandBase(const KMXCommandBase&) = default;
    KMXCommandBase& operator=(const KMXCommandBase&) = default;
    virtual ~KMXCommandBase() = default;

    // The text that reads the command; no line end (the I/O layer adds it).
    virtual wxString BuildQuery() const;
    // The text that sets the command to value; empty when the record cannot be set with it
    // (not writable, wrong number of parts, or a value that would add commands). The empty
    // text is the only failure signal; callers send nothing for it.
    virtual wxString BuildSet(const wxString& value) const;

    bool IsValidIn(const KMXModeSet& modes) const { return m_modes.Intersects(modes); }

    // Whether value may go into an instrument command: no line feed, no ";" outside double
    // quotes and no unclosed quote (which would make the instrument read the line end and
    // whatever follows as part of the value). error gets a translated reason when not.
    static bool IsSafeCommandValue(const wxString& value, wxString* error = nullptr);

    // Like BuildSet, and on failure says why in error (translated).
    wxString BuildSetChecked(const wxString& value, wxString* error) const;

    const wxString& GetName() const { return m_name; }
    void SetName(const wxString& name) { m_name = name; }
    const wxString& GetType() const { return m_type; }
    void SetType(const wxString& type) { m_type = type; }
    const KMXModeSet& GetModes() const { return m_modes; }
    void SetModes(const KMXModeSet& modes) { m_modes = modes; }
    int GetSuffixCount() const { return m_suffixCount; }
    void SetSuffixCount(int count) { m_suffixCount = count; }
    int GetGroups() const { return m_groups; }
    void SetGroups(int groups) { m_groups = groups; }
    // Indexed values (groups of 1 or more) are never offered as single values.
    bool IsIndexed() const { return m_groups >= 1; }

protected:
    wxString m_name;
    wxString m_type;
    KMXModeSet m_modes;
    int m_suffixCount = 0;
    int m_groups = 0;
};

} // namespace ovk
