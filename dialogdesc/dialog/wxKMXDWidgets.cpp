/*
 * Turns the elements of a parsed dialog description into toolkit windows and sizers. The widget
 * methods create their window on top of the document's parent stack and return it, or return null
 * after logging when there is no parent. The sizer methods go through AddChildren, which calls
 * each child's Create, so nested layouts are built depth first and a failure deep inside travels
 * outwards as null. Notebooks, pages and choices push themselves on the parent stack while their
 * contents are made and must pop on each way out. Connect ties input widgets to the owning panel,
 * which receives their events.
 */
#include "dialogdesc/KMXDElements.h"
#include "dialogdesc/dialog/wxKMXDPanel.h"
#include "dialogdesc/dialog/wxKmxTextCtrl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// Without an ID, the kinds that pass anyWithoutId let the toolkit pick an id. The others get
// KMXDWindowId(0), so several of them can share one window id; Connect binds nothing for an ID of
// 0, so no event is routed by it.
wxWindowID KMXDWxFactory::WindowId(const KMXDHandler& element, bool anyWithoutId)
{
    if (element.GetId() == 0 && anyWithoutId)
        return wxID_ANY;
    return KMXDWindowId(element.GetId());
}

// Binds on the parent, not on the widget: command events travel up from the widget, and the id
// filter picks out this one. The id has to be computed as in WindowId, or the handler is not
// reached.
void KMXDWxFactory::Connect(wxWindow* parent, const KMXDHandler& element, wxEventType type)
{
    wxKMXDPanel* panel = m_document.GetPanel();
    if (element.GetId() == 0 || panel == nullptr)
        return;
    const wxWindowID id = KMXDWindowId(element.GetId());
    parent->Bind(wxEventTypeTag<wxCommandEvent>(type), &wxKMXDPanel::OnWidgetEvent, panel, id);
}

void KMXDWxFactory::Finish(wxWindow* window, const KMXDHandler& element)
{
    // Toolkit windows start enabled, so only the disabled state has to be set.
    if (!element.IsEnabled())
        window->Disable();
}

// Creates the children in order and stops at the first one that fails. The sizer then still holds
// the earlier children; the caller deletes it, which frees nested sizers but leaves the windows to
// their parent window.
bool KMXDWxFactory::AddChildren(wxSizer* sizer, KMXDHContainer& element, bool box, bool vertical, const char* what)
{
    for (std::size_t i = 0; i < element.GetChildCount(); ++i) {
        KMXDHandler* child = element.GetChild(i);
        wxObject* made = child->Create();
        if (made == nullptr) {
            wxLogError(wxS("Error creating the child nr. %d of the %s, ID %d!"), static_cast<int>(i + 1), what,
                       element.GetId());
            return false;
        }
        int proportion = 0;
        int flags = wxALL;
        int border = 0;
        // The cast relies on the kinds from KMXD_SIZABLE to KMXD_BUTTON deriving from
        // KMXDHSizable; a kind added inside that range must do so too. Kinds outside it get
        // proportion 0 and no border.
        if (child->kind() <= KMXD_BUTTON && child->kind() >= KMXD_SIZABLE) {
            const auto* sizable = static_cast<const KMXDHSizable*>(child);
            border = sizable->GetBorder();
            if (box) {
                // Along the box the value is the stretch factor; across it, a nonzero value means
                // fill. In a vertical box, W 1 and H 0 give proportion 0 with wxEXPAND: full
                // width, own height. A horizontal box swaps the two.
                proportion = vertical ? sizable->GetH() : sizable->GetW();
                if ((vertical ? sizable->GetW() : sizable->GetH()) != 0)
                    flags |= wxEXPAND;
            } else {
                // A grid has no main axis, so W and H only decide between proportion 1 and 0, and
                // wxEXPAND is not set.
                proportion = (sizable->GetW() != 0 || sizable->GetH() != 0) ? 1 : 0;
            }
        }
        // IsSizer has to agree with what Create returned, as this cast is unchecked. An object
        // that is neither sizer nor window is left out without an error.
        if (child->IsSizer())
            sizer->Add(static_cast<wxSizer*>(made), proportion, flags, border);
        else if (auto* window = dynamic_cast<wxWindow*>(made))
            sizer->Add(window, proportion, flags, border);
    }
    return true;
}

wxObject* KMXDWxFactory::CreateBoxSizer(KMXDHBoxSizer& element)
{
    auto* sizer = new wxBoxSizer(element.IsVertical() ? wxVERTICAL : wxHORIZONTAL);
    if (!AddChildren(sizer, element, true, element.IsVertical(), "boxsizer")) {
        delete sizer;
        return nullptr;
    }
    return sizer;
}

wxObject* KMXDWxFactory::CreateGridSizer(KMXDHGridSizer& element)
{
    // Both gaps are 0, so the space between cells comes from the children's borders alone.
    auto* sizer = new wxFlexGridSizer(element.GetCols(), 0, 0);
    for (int c : element.GetGrowCols())
        sizer->AddGrowableCol(static_cast<size_t>(c), 0);
    if (!AddChildren(sizer, element, false, false, "gridsizer")) {
        delete sizer;
        return nullptr;
    }
    // Growable rows are checked against the rows the children fill, so they come last.
    const int rows = element.GetCols() > 0
                         ? static_cast<int>((element.GetChildCount() + element.GetCols() - 1) / element.GetCols())
                         : 0;
    // Rows count from 0. With 7 children in 3 columns, (7 + 3 - 1) / 3 gives 3 rows, so row 2 can
    // grow and row 3 is skipped unless the element states more rows.
    for (int r : element.GetGrowRows())
        if (r < std::max(rows, element.GetRows()))
            sizer->AddGrowableRow(static_cast<size_t>(r), 0);
    return sizer;
}

wxObject* KMXDWxFactory::CreateNotebook(KMXDHNotebook& element)
{
    wxWindow* parent = m_document.TopParent();
    if (parent == nullptr) {
        wxLogError(wxS("The notebook, ID '%d', must have a parent!"), element.GetId());
        return nullptr;
    }
    auto* book = new wxNotebook(parent, WindowId(element, false), wxDefaultPosition, wxDefaultSize, 0, "notebook");
    // FindInnerNotebook in wxKMXDialog.cpp searches for exactly this name to save and restore the
    // selected page, so the two strings must change together.
    book->SetName("KMXDHNotebook");
    Finish(book, element);
    // The toolkit wants a notebook's pages to be its child windows, so the book is the top parent
    // while they are made.
    m_document.PushParent(book);
    for (std::size_t i = 0; i < element.GetChildCount(); ++i) {
        auto* page = static_cast<KMXDHNBPage*>(element.GetChild(i));
        wxObject* made = page->Create();
        auto* window = dynamic_cast<wxWindow*>(made);
        if (window == nullptr) {
            wxLogError(wxS("Error creating notebook-page nr. %d"), static_cast<int>(i));
            m_document.PopParent();
            return nullptr;
        }
        book->AddPage(window, page->GetLabel(), static_cast<int>(i) == element.GetActive());
    }
    m_document.PopParent();
    // A notebook is measured by its pages alone; with pages narrower than the row of tabs the
    // toolkit is handed a tab row it cannot lay out. A tab is its label and a padding and
    // minimum width of about eight characters.
    int tabs = 0;
    // With labels 40 and 60 pixels wide and characters of 7, the sum is 40 + 56 + 60 + 56 = 212. A
    // best width of 150 would then be raised to a minimum of 212, while the height stays with the
    // toolkit.
    for (std::size_t i = 0; i < book->GetPageCount(); ++i)
        tabs += book->GetTextExtent(book->GetPageText(i)).x + 8 * book->GetCharWidth();
    if (tabs > book->GetBestSize().x)
        book->SetMinSize(wxSize(tabs, wxDefaultCoord));
    return book;
}

wxObject* KMXDWxFactory::CreateNBPage(KMXDHNBPage& element)
{
    wxWindow* parent = m_document.TopParent();
    if (parent == nullptr) {
        wxLogError(wxS("The notebook-page, ID '%d', must have a parent!"), element.GetId());
        return nullptr;
    }
    auto* panel = new wxPanel(parent, WindowId(element, false), wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    Finish(panel, element);
    // The page's widgets are created on this panel and their handlers bound to it. The failing
    // path has to pop as well, or later widgets would land on the wrong window.
    m_document.PushParent(panel);
    if (KMXDHandler* child = element.GetSizer()) {
        auto* sizer = static_cast<wxSizer*>(child->Create());
        if (sizer == nullptr) {
            m_document.PopParent();
            return nullptr;
        }
        // The panel owns the sizer from here on. SetSizeHints gives the page the sizer's minimum
        // size, which the notebook needs when it is measured by its pages.
        panel->SetSizer(sizer);
        sizer->SetSizeHints(panel);
    } else {
        // An empty page still shows as a page, not as a pixel the toolkit cannot fit a frame in.
        panel->SetMinSize(wxSize(4 * panel->GetCharWidth(), 2 * panel->GetCharHeight()));
    }
    m_document.PopParent();
    return panel;
}

wxObject* KMXDWxFactory::CreateChoice(KMXDHChoice& element)
{
    wxWindow* parent = m_document.TopParent();
    if (parent == nullptr) {
        wxLogError(wxS("The choice, ID '%d', must have a parent!"), element.GetId());
        return nullptr;
    }
    auto* choice = new wxChoice(parent, WindowId(element, true), wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                wxDefaultValidator, "choice");
    m_document.PushParent(choice);
    for (std::size_t i = 0; i < element.GetChildCount(); ++i)
        if (KMXDHOption* option = element.GetOption(static_cast<int>(i)))
            choice->Append(option->GetLabel());
    // The options have to be in place before one can be selected. SetSelection sends no event, so
    // the initial choice does not count as a change.
    choice->SetSelection(element.GetActive());
    m_document.PopParent();
    Finish(choice, element);
    Connect(parent, element, wxEVT_CHOICE);
    return choice;
}

wxObject* KMXDWxFactory::CreateText(KMXDHText& element)
{
    wxWindow* parent = m_document.TopParent();
    if (parent == nullptr) {
        wxLogError(wxS("The text, ID '%d', must have a parent!"), element.GetId());
        return nullptr;
    }
    auto* text = new wxStaticText(parent, WindowId(element, false), element.GetLabel(), wxDefaultPosition,
                                  wxDefaultSize, 0, "staticText");
    // A label takes no input, so it is not connected even when it has an ID.
    Finish(text, element);
    return text;
}

wxObject* KMXDWxFactory::CreateInput(KMXDHInput& element)
{
    wxWindow* parent = m_document.TopParent();
    if (parent == nullptr) {
        wxLogError(wxS("The input, ID '%d', must have a parent!"), element.GetId());
        return nullptr;
    }
    // Without this style the control sends no wxEVT_TEXT_ENTER, the one event connected below;
    // typing alone reports nothing to the panel.
    long style = wxTE_PROCESS_ENTER;
    if (element.IsMultiline())
        style |= wxTE_MULTILINE;
    auto* control = new wxKmxTextCtrl(parent, WindowId(element, true), element.GetValue(), style, "text");
    Finish(control, element);
    Connect(parent, element, wxEVT_TEXT_ENTER);
    return control;
}

wxObject* KMXDWxFactory::CreateCheck(KMXDHCheck& element)
{
    wxWindow* parent = m_document.TopParent();
    if (parent == nullptr) {
        wxLogError(wxS("The checkbox, ID '%d', must have a parent!"), element.GetId());
        return nullptr;
    }
    auto* check = new wxCheckBox(parent, WindowId(element, true), element.GetLabel(), wxDefaultPosition,
                                 wxDefaultSize, 0, wxDefaultValidator, "check");
    // SetValue sends no wxEVT_CHECKBOX, so showing the initial state does not look like a user's
    // change.
    check->SetValue(element.IsChecked());
    Finish(check, element);
    Connect(parent, element, wxEVT_CHECKBOX);
    return check;
}

wxObject* KMXDWxFactory::CreateSpin(KMXDHSpin& element)
{
    wxWindow* parent = m_document.TopParent();
    if (parent == nullptr) {
        wxLogError(wxS("The spin, ID '%d', must have a parent!"), element.GetId());
        return nullptr;
    }
    // A spin is a text field with limits, without arrow buttons. The starting value is shown as
    // the element gives it; the limits are applied when Enter is pressed.
    auto* control = new wxKmxBoundedTextCtrl(parent, WindowId(element, false),
                                             wxString::Format("%d", element.GetValue()), element.GetMin(),
                                             element.GetMax(), wxTE_PROCESS_ENTER, "text");
    Finish(control, element);
    Connect(parent, element, wxEVT_TEXT_ENTER);
    return control;
}

wxObject* KMXDWxFactory::CreateButton(KMXDHButton& element)
{
    wxWindow* parent = m_document.TopParent();
    if (parent == nullptr) {
        wxLogError(wxS("The button, ID '%d', must have a parent!"), element.GetId());
        return nullptr;
    }
    // Without an ID the button still appears, but Connect binds no handler for its click.
    auto* button = new wxButton(parent, WindowId(element, true), element.GetLabel(), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "button");
    Finish(button, element);
    Connect(parent, element, wxEVT_BUTTON);
    return button;
}
