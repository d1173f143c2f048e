#include "appbase/modal/WTHeldBox.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

namespace ovk {

namespace {

// GTK's response numbers (GtkResponseType).
constexpr int kResponseOk = -5;
constexpr int kResponseCancel = -6;
constexpr int kResponseYes = -8;
constexpr int kResponseNo = -9;
constexpr int kRetryMs = 10;

class HeldDialog : public wxMessageDialog
{
public:
    HeldDialog(wxWindow* parent, const wxString& message, const wxString& caption, long style)
        : wxMessageDialog(parent, message, caption, style)
    {
    }

    // True when the box was there to be answered.
    bool AnswerDefault()
    {
#ifdef __WXGTK__
        // The toolkit's message box on GTK is GTK's own dialog run by gtk_dialog_run, which ends
        // on a response only (the toolkit's EndModal does not reach it): the response is what a
        // click on its default button gives. GTK is loaded with the toolkit, not linked here.
        using Respond = void (*)(void*, int);
        static const auto respond = reinterpret_cast<Respond>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
        if (!m_widget || !respond)
            return false;
        const long style = GetMessageDialogStyle();
        int response = kResponseOk;
        if (style & wxYES_NO)
            response = (style & wxNO_DEFAULT) ? kResponseNo : kResponseYes;
        else if ((style & wxCANCEL) && (style & wxCANCEL_DEFAULT))
            response = kResponseCancel;
        respond(m_widget, response);
        return true;
#else
        EndModal(wxID_OK);
        return true;
#endif
    }
};

int BoxAnswer(int id)
{
    switch (id) {
    case wxID_YES:
        return wxYES;
    case wxID_NO:
        return wxNO;
    case wxID_CANCEL:
        return wxCANCEL;
    default:
        return wxOK;
    }
}

} // namespace

int WTHeldBox::Show(int holdMs, const wxString& message, const wxString& caption, long style, wxWindow* parent)
{
    HeldDialog dialog(parent, message, caption, style);
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!dialog.AnswerDefault())
            timer.StartOnce(kRetryMs);
    });
    timer.StartOnce(holdMs);
    const int id = dialog.ShowModal();
    timer.Stop();
    return BoxAnswer(id);
}

int WTHeldBox::ShowDialog(int holdMs, wxDialog& dialog)
{
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!dialog.IsModal()) {
            timer.StartOnce(kRetryMs);
            return;
        }
        const wxWindow* button = dialog.GetDefaultItem();
        dialog.EndModal(button ? button->GetId() : dialog.GetAffirmativeId());
    });
    timer.StartOnce(holdMs);
    const int id = dialog.ShowModal();
    timer.Stop();
    return id;
}

} // namespace ovk
