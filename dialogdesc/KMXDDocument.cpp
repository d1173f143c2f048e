/*
 * Turns a description's text into one element tree and keeps the ID map its elements share. Parse
 * copies the text, looks up the plug for the first element and lets that element parse the rest
 * recursively; more text behind it is an error.
 */
#include "dialogdesc/KMXDDocument.h"

#include "dialogdesc/KMXDLex.h"
#include "dialogdesc/KMXDRegistry.h"

#include <wx/log.h>

KMXDDocument::KMXDDocument(wxKMXDPanel* panel) : m_panel(panel)
{
    m_ids.reserve(100);
}

// m_ids is declared after m_top and would be destroyed first by default, hence the explicit reset.
KMXDDocument::~KMXDDocument()
{
    // The handlers unregister their IDs as they go, so the map must outlive them.
    m_top.reset();
}

void KMXDDocument::PopParent()
{
    if (!m_parents.empty())
        m_parents.pop_back();
}

bool KMXDDocument::RegisterId(int id, KMXDHandler* handler)
{
    const auto [it, inserted] = m_ids.emplace(id, handler);
    return inserted || it->second == handler;
}

// The holder is compared so that an element refused a duplicate ID cannot remove the first
// holder's entry.
void KMXDDocument::UnregisterId(int id, const KMXDHandler* handler)
{
    const auto it = m_ids.find(id);
    if (it != m_ids.end() && it->second == handler)
        m_ids.erase(it);
}

KMXDHandler* KMXDDocument::FindHandler(int id) const
{
    const auto it = m_ids.find(id);
    return it == m_ids.end() ? nullptr : it->second;
}

bool KMXDDocument::Parse(const char* text)
{
    if (m_hasSource)
        return false;
    // Set before the null check, so a null text uses up the one parse too.
    m_hasSource = true;
    if (!text) {
        wxLogError(wxS("Parsing the source failed!"));
        return false;
    }
    m_source = text;

    const char* p = KMXDSkipSpace(m_source.c_str());
    if (*p == '\0')
        return true;
    const KMXDHandler::plug* topPlug = KMXDFindPlug(p);
    if (!topPlug) {
        wxLogError(wxS("Parsing the source failed!"));
        return false;
    }
    // The root has no parent, so an NBPAGE or OPTION as top element fails in its own Parse.
    m_top.reset(topPlug->Create(nullptr));
    m_top->SetDocument(this);
    p = m_top->Parse(p);
    if (!p) {
        m_top.reset();
        wxLogError(wxS("Parsing the source failed!"));
        return false;
    }
    p = KMXDSkipSpace(p);
    if (*p != '\0') {
        m_top.reset();
        wxLogError(wxS("Only one sizer is allowed as top-level element"));
        wxLogError(wxS("Parsing the source failed!"));
        return false;
    }
    return true;
}
