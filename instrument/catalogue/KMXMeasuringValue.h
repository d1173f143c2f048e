#pragma once

#include "core/KMXDatatype.h"
#include "instrument/catalogue/KMXCommandArray.h"
#include "instrument/catalogue/KMXCommandBase.h"

namespace ovk {

// The code of a catalogue datatype text (exact, lower case); 0 for any other text.
int KMXDatatypeFromText(const wxString& text);

// One measured value of the catalogue: a readable command with its long and script names,
// unit, description, datatype and the index range of its list form.
class KMXMeasuringValue : public KMXCommandBase
{
public:
    KMXMeasuringValue();
    // A catalogue row: the modes text is parsed with ";", the list text as "(first:last)".
    KMXMeasuringValue(const wxString& name, const wxString& scpiname, const wxString& scriptname,
                      const wxString& modes, int suffixCount, int groups, const wxString& list,
                      const wxString& unit, const wxString& abstract, int datatype);
    KMXMeasuringValue(const wxString& name, const wxString& scpiname, const wxString& scriptname,
                      const KMXModeSet& modes, int suffixCount, int groups, int listFirst,
                      int listLast, const wxString& unit, const wxString& abstract, int datatype);
    KMXMeasuringValue(const KMXMeasuringValue&) = default;
    KMXMeasuringValue& operator=(const KMXMeasuringValue&) = default;

    // A measured value is never set; the text says so if it ever reaches an instrument log.
    wxString BuildSet(const wxString& value) const override;

    // "(2:5)" gives 2 and 5, "(7)" 7 and 0, "" or "()" leaves both at -1.
    static void ParseListText(const wxString& text, int& first, int& last);

    const wxString& GetScpiName() const { return m_scpiname; }
    const wxString& GetScriptName() const { return m_scriptname; }
    const wxString& GetUnit() const { return m_unit; }
    void SetUnit(const wxString& unit) { m_unit = unit; }
    const wxString& GetAbstract() const { return m_abstract; }
    void SetAbstract(const wxString& abstract) { m_abstract = abstract; }
    int GetDatatype() const { return m_datatype; }
    void SetDatatype(int datatype) { m_datatype = datatype; }
    int GetListFirst() const { return m_listFirst; }
    int GetListLast() const { return m_listLast; }
    void SetList(int first, int last)
    {
        m_listFirst = first;
        m_listLast = last;
    }

private:
    wxString m_scpiname;
    wxString m_scriptname;
    wxString m_unit;
    wxString m_abstract;
    int m_datatype = KMX_DT_UNKNOWN;
    int m_listFirst = -1;
    int m_listLast = -1;
};

class KMXMeasuringValueArray : public KMXCommandArray<KMXMeasuringValue>
{
};

} // namespace ovk
