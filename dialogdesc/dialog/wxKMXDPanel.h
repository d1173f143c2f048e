#pragma once

// The widgets of one dialog description, and the turning of a widget's change into the
// instrument command that carries it.

#include "dialogdesc/KMXDDocument.h"
#include "dialogdesc/KMXDWidgetFactory.h"

#include <wx/panel.h>

#include <memory>

class KMXDHandler;
class KMXDHContainer;
class wxSizer;
class wxActionEvent;

class wxKMXDPanel : public wxPanel
{
public:
    wxKMXDPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL | wxNO_BORDER,
                const wxString& name = "panel");
    ~wxKMXDPanel() override;

    // Parses the description and creates its widgets; a panel parses once.
    bool Parse(const char* text);
    bool CreateWidgets();
    KMXDDocument* GetDocument() const { return m_document.get(); }

    // Connected by the element kinds for every widget with an ID.
    void OnWidgetEvent(wxCommandEvent& event);
    // Builds the command from the element's template and the value, and posts it to the page.
    virtual void OnWidgetAction(KMXDHandler* element, wxCommandEvent& event, const wxString& iface,
                                const wxString& value);

private:
    std::unique_ptr<KMXDDocument> m_document;
    std::unique_ptr<KMXDWidgetFactory> m_factory;
};

// Creates the toolkit's windows and sizers for the element kinds, on the window at the top of
// the document's parent stack.
class KMXDWxFactory : public KMXDWidgetFactory
{
public:
    explicit KMXDWxFactory(KMXDDocument& document) : m_document(document) {}

    wxObject* CreateBoxSizer(KMXDHBoxSizer& element) override;
    wxObject* CreateGridSizer(KMXDHGridSizer& element) override;
    wxObject* CreateNotebook(KMXDHNotebook& element) override;
    wxObject* CreateNBPage(KMXDHNBPage& element) override;
    wxObject* CreateChoice(KMXDHChoice& element) override;
    wxObject* CreateText(KMXDHText& element) override;
    wxObject* CreateInput(KMXDHInput& element) override;
    wxObject* CreateCheck(KMXDHCheck& element) override;
    wxObject* CreateSpin(KMXDHSpin& element) override;
    wxObject* CreateButton(KMXDHButton& element) override;

private:
    // The element's window id: ID + 20000, or wxID_ANY without an ID where the kind allows.
    static wxWindowID WindowId(const KMXDHandler& element, bool anyWithoutId);
    // Connects the widget's event to the owning panel when the element has an ID.
    void Connect(wxWindow* parent, const KMXDHandler& element, wxEventType type);
    void Finish(wxWindow* window, const KMXDHandler& element);
    bool AddChildren(wxSizer* sizer, KMXDHContainer& element, bool box, bool vertical, const char* what);

    KMXDDocument& m_document;
};
