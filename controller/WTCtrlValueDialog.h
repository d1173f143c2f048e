#pragma once

// The controller's side of the value selection dialog: it makes the dialog once, points it at
// the plug-in that asked for value selection, runs it, and answers its questions from the
// session's request list, value catalogue, mode and value requests. The plug-in host reaches
// it through its view (WTCtrlPluginHost's SetDialogPlugin, RunValueDialog, CancelValueDialogFor).

#include "ui/valuedialog/WTValueDialogOwner.h"

namespace ovk {

class WTCtrl;
class WTKMXCommandDialog;

class WTCtrlValueDialog : public WTValueDialogOwner
{
public:
    explicit WTCtrlValueDialog(WTCtrl& frame);
    ~WTCtrlValueDialog() override;
    WTCtrlValueDialog(const WTCtrlValueDialog&) = delete;
    WTCtrlValueDialog& operator=(const WTCtrlValueDialog&) = delete;

    WTKMXCommandDialog* GetDialog() const { return m_dialog; }

    void SetPlugin(WTPluginConnection* plugin);
    // Runs the dialog for the plug-in set last. An opening whose plug-in has gone meanwhile
    // (removed while its restart was being acknowledged) is dropped.
    void Run();
    // The plug-in is being removed: the dialog forgets it and, when shown for it, closes.
    void ForgetPlugin(WTPluginConnection& plugin);
    // The frame is closing: a shown dialog ends first.
    void CloseDialog();

    // WTValueDialogOwner.
    int AddValue(const WTRequest& request, WTPluginConnection* plugin, int flags) override;
    int RemoveValue(const WTRequest& request, WTPluginConnection* plugin) override;
    wxString GetRequestQuery() const override;
    int GetRequestValueCount() const override;
    int GetRequestBitCount() const override;
    std::vector<WTRequest> GetBlockRequests() const override;
    bool IsInteractive() const override;
    const KMXValueEntryArray& GetValueList() const override;
    wxString GetPluginName(const WTPluginConnection& plugin) const override;
    int GetPluginMaximum(const WTPluginConnection& plugin) const override;
    std::vector<WTRequest> GetPluginRequests(const WTPluginConnection& plugin) const override;

    // The dialog's state for the test hooks, one "key=value" a line.
    wxString DescribeState() const;

private:
    void RegisterTestCommands();
    void RunTestCommand(const wxString& line);

    WTCtrl& m_frame;
    WTKMXCommandDialog* m_dialog = nullptr; // a child window of the frame
};

} // namespace ovk
