#pragma once

#include "plugin/framework/gui/WTPluginFrame.h"

class wxRemoteSetupPanel;
class wxStaticText;

namespace ovk {

class wxIOProxy;

class WTConfigFrame : public WTPluginFrame
{
public:
    WTConfigFrame();

    void SetProxy(wxIOProxy* proxy) { m_proxy = proxy; }
    // The instrument goes back to the controller while the window still stands: the pages
    // stop asking it.
    void StopPages();
    // The controller did not give the instrument to this plug-in.
    void ShowRefused();
    // The controller has not answered the request yet (held up): the window waits for it.
    void ShowAwaiting();
    // The request's answer came after all: refused, or taken (the grant follows).
    void OnLateAnswer(int code);
    void OnSourceChanged(WTEvent& event) override;

    wxRemoteSetupPanel* GetSetup() const { return m_setup; }
    // One line per page: label, parsed, and the status line; for the test hooks.
    wxString Describe() const;

private:
    void ShowNotice(const wxString& text);
    // The instrument's language and text format, then its pages and their poll.
    void StartPages();

    wxIOProxy* m_proxy = nullptr;
    wxRemoteSetupPanel* m_setup = nullptr;
    wxStaticText* m_notice = nullptr;
    bool m_configuring = false;
};

} // namespace ovk
