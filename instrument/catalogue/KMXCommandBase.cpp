/*
 * Builds the query and set texts of a catalogue command from its record. Groups of 1 or more
 * select the indexed form, otherwise a suffix count of 1 or more selects the numbered form, and
 * otherwise the plain name is used; query and set follow the same choice so that their parts
 * correspond. Before a set text is built, the type must allow writing and the value must pass a
 * check that keeps it from ending the command or starting another. A refusal gives an empty text
 * and, if asked for, a translated reason.
 */
#include "instrument/catalogue/KMXCommandBase.h"

#include <wx/intl.h>

#include <vector>

namespace ovk {

namespace {

// Every piece between two ";" is kept, empty ones included, so "1;" has two parts.
std::vector<wxString> SplitAtSemicolons(const wxString& value)
{
    std::vector<wxString> parts;
    wxString part;
    for (wxUniChar c : value) {
        if (c == ';') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last part has no ";" behind it; an empty value thus gives one empty part.
    parts.push_back(part);
    return parts;
}

} // namespace

KMXCommandBase::KMXCommandBase(const wxString& name, const wxString& type, const wxString& modes,
                               int suffixCount, int groups)
    : KMXCommandBase(name, type, KMXModeSet(modes, ";"), suffixCount, groups)
{
}

KMXCommandBase::KMXCommandBase(const wxString& name, const wxString& type,
                               const KMXModeSet& modes, int suffixCount, int groups)
    : m_name(name), m_type(type), m_modes(modes), m_suffixCount(suffixCount), m_groups(groups)
{
}

// Indexed forms count from 0 up to and including the group number, numbered forms from 1. For a
// command X, groups of 2 give "X? 0;X? 1;X? 2", while a suffix count of 2 without groups gives
// "X1?;X2?".
wxString KMXCommandBase::BuildQuery() const
{
    wxString query;
    if (m_groups >= 1) {
        for (int i = 0; i <= m_groups; ++i) {
            if (i > 0)
                query += ";";
            query += wxString::Format("%s? %i", m_name, i);
        }
    } else if (m_suffixCount >= 1) {
        for (int i = 1; i <= m_suffixCount; ++i) {
            if (i > 1)
                query += ";";
            query += wxString::Format("%s%i?", m_name, i);
        }
    } else {
        query = m_name + "?";
    }
    return query;
}

// Walks the value once, tracking whether it is inside double quotes. An empty value passes. A
// doubled quote inside a quoted text flips the state twice and so leaves it unchanged.
bool KMXCommandBase::IsSafeCommandValue(const wxString& value, wxString* error)
{
    bool quoted = false;
    for (wxUniChar c : value) {
        // Tested without regard to quotes: a quoted line feed is refused as well.
        if (c == '\n') {
            if (error)
                *error = _("The value holds a line feed, which would end the instrument command.");
            return false;
        }
        // Covers the tab too; characters above 0x7f pass.
        if (c < 0x20 || c == 0x7f) {
            if (error)
                *error = _("The value holds a control character, which the instrument would not read as text.");
            return false;
        }
        if (c == '"')
            quoted = !quoted;
        else if (c == ';' && !quoted) {
            if (error)
                *error = _("The value holds a \";\" outside quotes, which would start another "
                           "instrument command.");
            return false;
        }
    }
    if (quoted) {
        if (error)
            *error = _("The value has an unclosed quote.");
        return false;
    }
    return true;
}

wxString KMXCommandBase::BuildSet(const wxString& value) const
{
    return BuildSetChecked(value, nullptr);
}

wxString KMXCommandBase::BuildSetChecked(const wxString& value, wxString* error) const
{
    if (error)
        error->clear();
    // The type is a set of letters, and a lower-case w marks a writable command.
    if (m_type.Find('w') == wxNOT_FOUND) {
        if (error)
            *error = wxString::Format(_("The command %s cannot be set."), m_name);
        return wxString();
    }

    wxString reason;
    // Returns the empty text, so a caller can leave with the reason and the failure signal in one
    // statement.
    const auto refuse = [&](const wxString& why) {
        if (error)
            *error = wxString::Format(_("The value \"%s\" cannot be sent with the command %s: %s"),
                                      value, m_name, why);
        return wxString();
    };

    if (m_groups >= 1 || m_suffixCount >= 1) {
        // The value holds one part per form, separated by ";" as the instrument's own
        // answer to the combined query has them; each part must be clean on its own.
        const std::vector<wxString> parts = SplitAtSemicolons(value);
        // Groups of 2 need 3 parts, for the indices 0, 1 and 2; a suffix count of 2 needs 2.
        const size_t wanted = m_groups >= 1 ? static_cast<size_t>(m_groups) + 1
                                            : static_cast<size_t>(m_suffixCount);
        if (parts.size() != wanted)
            return refuse(wxString::Format(_("%u parts separated by \";\" are needed."),
                                           static_cast<unsigned>(wanted)));
        // The split ignores quotes, so a quoted ";" also separates parts. The value "a;b" with its
        // quotes falls into two halves, each with an unclosed quote, and is refused here.
        for (const wxString& part : parts)
            if (!IsSafeCommandValue(part, &reason))
                return refuse(reason);

        wxString command;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i > 0)
                command += ";";
            // The index follows the value in the indexed form, but belongs to the name in the
            // numbered one. For X and the value "5;6", groups of 1 give "X 5 0;X 6 1" and a suffix
            // count of 2 gives "X1 5;X2 6".
            if (m_groups >= 1)
                command += wxString::Format("%s %s %i", m_name, parts[i], static_cast<int>(i));
            else
                command += wxString::Format("%s%i %s", m_name, static_cast<int>(i) + 1, parts[i]);
        }
        return command;
    }

    if (!IsSafeCommandValue(value, &reason))
        return refuse(reason);
    return m_name + " " + value;
}

} // namespace ovk
