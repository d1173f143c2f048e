#pragma once

// One parsed dialog description: its text, the element tree, the ID map and, while widgets
// are created, the stack of parent windows.

#include "dialogdesc/KMXDHandler.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class wxWindow;
class wxKMXDPanel;
class KMXDWidgetFactory;

class KMXDDocument
{
public:
    explicit KMXDDocument(wxKMXDPanel* panel = nullptr);
    ~KMXDDocument();
    KMXDDocument(const KMXDDocument&) = delete;
    KMXDDocument& operator=(const KMXDDocument&) = delete;

    // Parses a whole description (ISO-8859-1 bytes up to the first NUL). A document parses
    // once: a second call returns false without a message. On failure the tree is discarded.
    bool Parse(const char* text);
    bool Parse(const std::string& text) { return Parse(text.c_str()); }

    // The document keeps its own copy of the text, so the caller's buffer may go.
    const char* GetSource() const { return m_hasSource ? m_source.c_str() : nullptr; }
    // None for an empty description.
    KMXDHandler* GetTopElement() const { return m_top.get(); }

    void PushParent(wxWindow* parent) { m_parents.push_back(parent); }
    void PopParent();
    // None when the stack is empty.
    wxWindow* TopParent() const { return m_parents.empty() ? nullptr : m_parents.back(); }

    // False when another element holds the ID; an element may register its own ID again.
    bool RegisterId(int id, KMXDHandler* handler);
    // Forgets id when handler holds it.
    void UnregisterId(int id, const KMXDHandler* handler);
    KMXDHandler* FindHandler(int id) const;

    wxKMXDPanel* GetPanel() const { return m_panel; }
    // The widget half installs the factory that creates the windows; not owned.
    void SetFactory(KMXDWidgetFactory* factory) { m_factory = factory; }
    KMXDWidgetFactory* GetFactory() const { return m_factory; }

private:
    wxKMXDPanel* m_panel;
    KMXDWidgetFactory* m_factory = nullptr;
    bool m_hasSource = false;
    std::string m_source;
    std::unique_ptr<KMXDHandler> m_top;
    std::vector<wxWindow*> m_parents;
    std::unordered_map<int, KMXDHandler*> m_ids;
};
