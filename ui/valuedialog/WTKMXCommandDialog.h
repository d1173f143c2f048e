#pragma once

#include "core/WTRequest.h"
#include "instrument/catalogue/KMXValueEntry.h"

#include <wx/dialog.h>

#include <vector>

class wxCommandEvent;
class wxGauge;
class wxListEvent;
class wxNotebook;
class wxStaticText;

namespace ovk {

class WTKMXCommandSearchBox;
class WTPluginConnection;
class WTRequestParamCtrl;
class WTRqListCtrl;
class WTValueDialogOwner;

// The value selection dialog: where the user picks the measured values one plug-in receives.
// The controller makes it once and points it at a plug-in for each use. It lists the value
// catalogue on two search pages, sets channel and list range of the chosen value, adds and
// removes values through the controller and shows how full the instrument query has become.
// Every text from outside (value names, the plug-in's name) is shown as plain text.
class WTKMXCommandDialog : public wxDialog
{
public:
    // The queue gauge spans the instrument's query line.
    static constexpr int kQueueRange = 512;
    enum
    {
        kAddButton = wxID_HIGHEST + 120,
        kRemoveButton
    };

    WTKMXCommandDialog(WTValueDialogOwner& owner, wxWindow* parent, wxWindowID id, const wxString& title,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                       long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxSTAY_ON_TOP);
    ~WTKMXCommandDialog() override;

    // Points the dialog at a plug-in (null: none) and shows that plug-in's values.
    void SetPlugin(WTPluginConnection* plugin);
    WTPluginConnection* GetPlugin() const { return m_plugin; }
    // Shows the dialog modally with every value listed; -1 when it is already shown.
    int RunModal();
    // Ends the modal loop with the cancel code.
    void Cancel();

    void ReloadValueLists();
    void RefreshList();

    // The steps of the user's actions (the buttons and list activations end here).
    void OnAddValue(const KMXValueEntry& entry);
    void OnRemoveValue();
    // Removes the plug-in's received range at `index`; the removed request, or an empty one when
    // the removal failed.
    WTRequest RemoveRow(size_t index);

    // The controls, for the controller's test commands and for tests.
    WTKMXCommandSearchBox* GetSearchBox(int page) const { return page == 0 ? m_prefixPage : m_searchPage; }
    wxNotebook* GetNotebook() const { return m_tabs; }
    WTRequestParamCtrl* GetParamCtrl() const { return m_param; }
    WTRqListCtrl* GetSelectedList() const { return m_selected; }
    wxGauge* GetGauge() const { return m_gauge; }
    const std::vector<WTRequest>& GetShownRequests() const { return m_shown; }
    wxString GetStatusText() const;
    wxString GetQueueText() const;

private:
    void BuildWindow();
    void SetStatus(const wxString& text);
    void OnAddButton(wxCommandEvent& event);
    void OnRemoveButton(wxCommandEvent& event);
    void OnListItemActivated(wxListEvent& event);
    void OnListItemSelected(wxListEvent& event);
    void OnSearchText(wxCommandEvent& event);
    const KMXValueEntry* EntryOfEvent(const wxListEvent& event) const;
    void AdvanceFields(const WTRequest& request, const KMXMeasuringValue& value);

    WTValueDialogOwner& m_owner;
    WTPluginConnection* m_plugin = nullptr; // the controller's record, not owned
    std::vector<WTRequest> m_shown;
    wxNotebook* m_tabs = nullptr;
    WTKMXCommandSearchBox* m_prefixPage = nullptr;
    WTKMXCommandSearchBox* m_searchPage = nullptr;
    WTRequestParamCtrl* m_param = nullptr;
    WTRqListCtrl* m_selected = nullptr;
    wxStaticText* m_status = nullptr;
    wxStaticText* m_queueText = nullptr;
    wxGauge* m_gauge = nullptr;
};

} // namespace ovk
