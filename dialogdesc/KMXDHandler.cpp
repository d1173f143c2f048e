/*
 * Reads an element's line into name and value pairs and keeps the state that elements share.
 * ParseParameters() steps over the keyword and loops: ParseParameter() cuts out one pair, and the
 * concrete element's HandleParameter() takes or refuses it. HandleCommonParameter() stores ID,
 * ENABLED and AFFECTS and keeps the document's ID map in step; the destructor takes the entry out
 * again. A null position means failure.
 */
#include "dialogdesc/KMXDHandler.h"

#include "dialogdesc/KMXDDocument.h"
#include "dialogdesc/KMXDLex.h"

#include <wx/log.h>

#include <cstring>
#include <limits>

// Only the pointer is stored, so the keyword must outlive the plug; string literals do.
KMXDHandler::plug::plug(const char* keyword)
    : m_keyword(keyword), m_length(std::strlen(keyword))
{
}

// Document and depth are copied from the parent here, so a parent needs its document before it
// gets children; a later SetDocument() does not reach them.
KMXDHandler::KMXDHandler(int kind, KMXDHandler* parent)
    : m_kind(kind),
      m_parent(parent),
      m_document(parent ? parent->m_document : nullptr),
      m_depth(parent ? parent->m_depth + 1 : 0)
{
}

KMXDHandler::~KMXDHandler()
{
    // A discarded child must not stay reachable through the ID map.
    if (m_document && m_id != 0)
        m_document->UnregisterId(m_id, this);
}

const char* KMXDHandler::ParseParameters(const char* pos)
{
    const char* p = KMXDTokenEnd(pos);
    for (;;) {
        KMXDParamPair pair;
        p = ParseParameter(p, pair);
        if (!p)
            return nullptr;
        // An empty name is the end of the line, not an error. The line feed is consumed, but a NUL
        // is left in place so that the caller still sees the end of the text.
        if (pair.name.empty())
            return *p == '\n' ? p + 1 : p;
        if (!HandleParameter(pair.name, pair.value)) {
            wxLogError(wxS("Error handling the parameter '%s'. Please check for syntactical "
                           "and semantical correctness."),
                       KMXDFromLatin1(pair.name));
            return nullptr;
        }
    }
}

const char* KMXDHandler::ParseParameter(const char* pos, KMXDParamPair& pair)
{
    const char* p = KMXDSkipBlanks(pos);
    pair.name.clear();
    pair.value.clear();
    if (*p == '\n' || *p == '\0')
        return p;
    const bool letter = (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z');
    if (!letter) {
        wxLogError(wxS("parameter names can only start with an character"));
        return nullptr;
    }
    const char* nameBegin = p;
    while (*p != '\0' && *p != '=')
        ++p;
    if (*p == '\0') {
        wxLogError(wxS("unexpected end of input. expected \"=\"."));
        return nullptr;
    }
    if (static_cast<std::size_t>(p - nameBegin) > KMXD_MAX_NAME) {
        wxLogError(wxS("parameter names can only be 63 characters large!"));
        return nullptr;
    }
    pair.name.assign(nameBegin, p);
    ++p;

    const char* valueBegin;
    const char* valueEnd;
    bool quoted = false;
    if (*p == '\'') {
        quoted = true;
        valueBegin = ++p;
        for (;;) {
            while (*p != '\0' && *p != '\'')
                ++p;
            if (*p == '\0') {
                wxLogError(wxS("unexpected end of input. expected \"'\"."));
                return nullptr;
            }
            // A quote followed by another stands for one quote in the value, so the scan goes on
            // behind both: 'it''s' ends only at its last quote and yields it's.
            if (p[1] != '\'')
                break;
            p += 2;
        }
        valueEnd = p++;
    } else {
        valueBegin = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n')
            ++p;
        valueEnd = p;
    }
    if (static_cast<std::size_t>(valueEnd - valueBegin) > KMXD_MAX_VALUE) {
        wxLogError(wxS("parameter arguments can only be 255 characters large!"));
        return nullptr;
    }
    if (quoted) {
        for (const char* q = valueBegin; q < valueEnd; ++q) {
            pair.value.push_back(*q);
            if (*q == '\'')
                ++q; // the second of a doubled quote
        }
    } else {
        pair.value.assign(valueBegin, valueEnd);
    }
    return KMXDSkipBlanks(p);
}

bool KMXDHandler::HandleCommonParameter(const std::string& name, const std::string& value)
{
    if (name == "ID") {
        int id = 0;
        if (!TakeNumber(name, value, 0, KMXD_MAX_ID, id))
            return false;
        // The new ID is registered before the old one is released, so a clash leaves the element
        // with its old ID and map entry. ID 0 means none and is not registered.
        if (id != 0 && m_document && !m_document->RegisterId(id, this)) {
            wxLogError(wxS("ID '%d' is already used!"), id);
            return false;
        }
        // The map follows the element's ID: a later ID pair frees the earlier one.
        if (m_id != 0 && m_id != id && m_document)
            m_document->UnregisterId(m_id, this);
        m_id = id;
        return true;
    }
    if (name == "ENABLED") {
        m_enabled = TakeFlag(value);
        return true;
    }
    if (name == "AFFECTS")
        return KMXDParseIntList(value, m_affects);
    return false;
}

bool KMXDHandler::TakeNumber(const std::string& name, const std::string& value, int lo, int hi,
                             int& out)
{
    int v = 0;
    if (!KMXDReadNumber(value, v) || v < lo || v > hi) {
        wxLogError(wxS("value '%s' of parameter '%s' is out of range!"), KMXDFromLatin1(value),
                   KMXDFromLatin1(name));
        return false;
    }
    // Written only on success, so a refused value leaves the caller's field as it was.
    out = v;
    return true;
}

wxString KMXDHandler::TakeText(const std::string& value)
{
    return KMXDFromLatin1(value);
}

KMXDWidgetFactory* KMXDHandler::GetFactory() const
{
    KMXDWidgetFactory* factory = m_document ? m_document->GetFactory() : nullptr;
    if (!factory)
        wxLogError(wxS("no widget factory for the element, ID '%d'"), m_id);
    return factory;
}
