/*
 * Turns a description into live widgets and their changes into commands. Parse() builds the
 * element tree, gives the document its factory and has the top element create the panel's sizer.
 * Later OnWidgetEvent() leads from the window id back to the element and picks iface text and
 * value by its kind, and OnWidgetAction() joins them into a command. The outcome, a command or a
 * refusal, is queued to the parent window; the panel itself writes nothing to the instrument.
 */
#include "dialogdesc/dialog/wxKMXDPanel.h"

#include "dialogdesc/KMXDCommand.h"
#include "dialogdesc/KMXDElements.h"
#include "dialogdesc/dialog/KMXDEvents.h"
#include "dialogdesc/KMXDLex.h"
#include "dialogdesc/dialog/wxKmxTextCtrl.h"

#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/sizer.h>

wxKMXDPanel::wxKMXDPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxString& name)
    : wxPanel(parent, id, pos, size, style, name)
{
}

// The children are destroyed while the document and factory still exist; the base class would do
// it only after those members are gone.
wxKMXDPanel::~wxKMXDPanel()
{
    // The widgets go with the window; the element tree with the document.
    DestroyChildren();
}

bool wxKMXDPanel::Parse(const char* text)
{
    // One panel takes one description: a second call fails and leaves the first alone.
    if (m_document)
        return false;
    m_document = std::make_unique<KMXDDocument>(this);
    if (!m_document->Parse(text)) {
        m_document.reset();
        return false;
    }
    // The factory must be in place before CreateWidgets(), since elements without one log an error
    // and create nothing.
    m_factory = std::make_unique<KMXDWxFactory>(*m_document);
    m_document->SetFactory(m_factory.get());
    return CreateWidgets();
}

bool wxKMXDPanel::CreateWidgets()
{
    if (!m_document)
        return false;
    m_document->PushParent(this);
    KMXDHandler* top = m_document->GetTopElement();
    if (top == nullptr)
        return true;
    wxObject* made = top->Create();
    if (made == nullptr)
        return false;
    if (!top->IsSizer()) {
        wxLogError(wxS("The first element must be a sizer"));
        return false;
    }
    // The cast holds only because of the IsSizer() test above. SetSizer() then makes the panel the
    // sizer's owner.
    auto* sizer = static_cast<wxSizer*>(made);
    SetSizer(sizer);
    sizer->SetSizeHints(this);
    return true;
}

void wxKMXDPanel::OnWidgetEvent(wxCommandEvent& event)
{
    if (!m_document)
        return;
    // Window id 20005 leads to element 5; an id below 20000 maps to -1.
    KMXDHandler* element = m_document->FindHandler(KMXDElementId(event.GetId()));
    if (element == nullptr)
        return;
    auto* widget = dynamic_cast<wxWindow*>(event.GetEventObject());
    wxString iface;
    KMXDValue value;
    switch (element->kind()) {
    case KMXD_CHOICE: {
        const int index = event.GetInt();
        KMXDHOption* option = static_cast<KMXDHChoice*>(element)->GetOption(index);
        if (index < 0 || option == nullptr)
            return;
        // The command belongs to the chosen option, not to the choice.
        iface = option->GetIface();
        value = KMXDWidgetValue(KMXD_OPTION, event.GetString(), false);
        break;
    }
    case KMXD_BUTTON:
        iface = static_cast<KMXDHButton*>(element)->GetIface();
        value = KMXDWidgetValue(KMXD_BUTTON, event.GetString(), false);
        break;
    case KMXD_INPUT:
    case KMXD_DATE:
    case KMXD_TIME: {
        iface = static_cast<KMXDHInput*>(element)->GetIface();
        auto* control = dynamic_cast<wxTextCtrl*>(widget);
        const wxString text = control ? control->GetValue() : event.GetString();
        // A date is read in the order its page shows it, whatever that is.
        value = element->kind() == KMXD_DATE ? KMXDDateValue(text, static_cast<KMXDHDate*>(element)->GetOrder())
                                             : KMXDWidgetValue(element->kind(), text, false);
        break;
    }
    case KMXD_CHECK: {
        iface = static_cast<KMXDHCheck*>(element)->GetIface();
        value = KMXDWidgetValue(KMXD_CHECK, wxString(), event.IsChecked());
        break;
    }
    case KMXD_SPIN: {
        auto* spin = static_cast<KMXDHSpin*>(element);
        iface = spin->GetIface();
        auto* control = dynamic_cast<wxKmxBoundedTextCtrl*>(widget);
        const wxString text = control ? control->GetValue() : event.GetString();
        // The element's bounds come into play only now. ChangeValue() below sends no text event,
        // so the rewrite does not come back here as another change.
        value = KMXDWidgetValue(KMXD_SPIN, text, false, spin->GetMin(), spin->GetMax());
        // What is sent is what the control shows: a pasted or typed text is rewritten too.
        if (control && control->GetValue() != value.value)
            control->ChangeValue(value.value);
        break;
    }
    default:
        break;
    }
    if (!value.ok) {
        // Nothing can be sent: the page writes nothing and the holder shows why.
        auto* refusal = new wxActionEvent;
        refusal->SetSender(widget);
        refusal->SetRefusal(value.error);
        // wxQueueEvent() takes ownership of the event and delivers it later from the event loop.
        wxQueueEvent(GetParent(), refusal);
        return;
    }
    OnWidgetAction(element, event, iface, value.value);
}

void wxKMXDPanel::OnWidgetAction(KMXDHandler* element, wxCommandEvent& event, const wxString& iface,
                                 const wxString& value)
{
    (void)element;
    auto* action = new wxActionEvent;
    action->SetSender(dynamic_cast<wxWindow*>(event.GetEventObject()));
    std::string command;
    wxString error;
    // The event carries either the command or the reason it could not be built, not both.
    if (KMXDBuildCommand(iface, value, command, error))
        action->SetText(KMXDFromLatin1(command));
    else
        action->SetRefusal(error);
    wxQueueEvent(GetParent(), action);
}
