#pragma once

// One setup page of the instrument: asks for its description, builds the widgets and writes
// each change as the instrument's command over the same connection.

#include <wx/panel.h>

#include <string>

namespace ovk {
class KMXIOBase;
}
class wxActionEvent;
class wxBookCtrlEvent;
class wxKMXDPanel;

class wxKMXDialog : public wxPanel
{
public:
    // parent: the notebook of the window that holds the pages (they receive the commands).
    // query: the page's 9-byte query with its line feed.
    wxKMXDialog(wxWindow* parent, wxWindowID id, const char* query, ovk::KMXIOBase* io, int timeoutMs);

    // True when the description arrived, parsed and built.
    bool IsParsed() const { return m_parsed; }
    // False when the description did not arrive whole within the time limit.
    bool IsFetched() const { return m_fetched; }
    int GetSavedInnerPage() const { return m_savedInnerPage; }
    bool SelectInnerPage(int n);
    wxKMXDPanel* GetPanel() const { return m_panel; }

    bool FetchDescription(const char* query, std::string& text);
    bool BuildPanel(const std::string& text);

protected:
    virtual void Init();

private:
    void OnAction(wxActionEvent& event);
    void OnNotebookPageChanged(wxBookCtrlEvent& event);

    ovk::KMXIOBase* m_io;
    int m_timeoutMs;
    bool m_parsed = false;
    bool m_fetched = false;
    wxKMXDPanel* m_panel = nullptr;
    int m_savedInnerPage = -1;
};
