// The options dialog: checkboxes filled by name from the store as booleans (the file store
// reports no value types), the plug-in windows' number format, each change written at once,
// other entries left alone.
#include "core/WTNumberFormat.h"
#include "ui/WTLog.h"
#include "ui/WTOptionsDialog.h"

#include "tests/support/WTGuiTestUtil.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>

#include <memory>

using ovk::WTOptionsDialog;

namespace {

// Gives each test its own settings file and makes it the process-wide wxConfigBase for the test's
// duration, so the dialog under test reads and writes there and the settings that were active
// before stay untouched.
class OptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = wxFileName::CreateTempFileName("wtoptions");
        // Set() hands back the config active until now, which may be null; TearDown puts it back.
        // The fixture owns the new config and has to delete it itself.
        m_config = new wxFileConfig(wxString(), wxString(), m_path, wxString(), wxCONFIG_USE_LOCAL_FILE);
        m_old = wxConfigBase::Set(m_config);
    }
    void TearDown() override
    {
        // The order matters: the global pointer leaves m_config before it is deleted, and the file
        // goes last, because a wxFileConfig writes its unsaved changes when destroyed and could
        // create the file anew.
        wxConfigBase::Set(m_old);
        delete m_config;
        wxRemoveFile(m_path);
    }
    // Searches the dialog's whole window tree by name, so a box is found on whichever page it
    // sits. A missing name and a window of another type both give null.
    static wxCheckBox* Box(wxWindow& dialog, const char* name)
    {
        return dynamic_cast<wxCheckBox*>(dialog.FindWindow(name));
    }
    // Acts as a user's click: SetValue() sends no event, so the box is toggled first and the event
    // then sent by hand with the new state. ProcessEvent() runs the handlers before it returns, so
    // callers can check the result on the next line.
    static void Click(wxCheckBox* box)
    {
        box->SetValue(!box->GetValue());
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(box->GetValue() ? 1 : 0);
        box->GetEventHandler()->ProcessEvent(event);
    }
    wxString m_path;
    wxFileConfig* m_config = nullptr;
    wxConfigBase* m_old = nullptr;
};

TEST_F(OptionsTest, EmptyStoreStartsUntickedAndWritesNothing)
{
    WTOptionsDialog dialog(nullptr, wxID_ANY, wxString());
    ASSERT_NE(Box(dialog, "localenable"), nullptr);
    ASSERT_NE(Box(dialog, "logdebug"), nullptr);
    EXPECT_FALSE(Box(dialog, "localenable")->GetValue());
    EXPECT_FALSE(Box(dialog, "logdebug")->GetValue());
    EXPECT_FALSE(m_config->HasEntry("/settings/logdebug"));
    EXPECT_FALSE(m_config->HasEntry("/settings/localenable"));
}

TEST_F(OptionsTest, StoredValuesTickByNameAndClicksAreStoredAtOnce)
{
    // 2 stands for a ticked box that isn't stored as 1: two clicks take the entry from 2 to 0 and
    // then to 1, not back to 2.
    m_config->Write("/settings/logdebug", 2L);
    m_config->Write("/settings/localenable", 1L);
    m_config->Write("/settings/unrelated", "text");
    m_config->Flush();
    {
        WTOptionsDialog dialog(nullptr, wxID_ANY, wxString());
        EXPECT_TRUE(Box(dialog, "logdebug")->GetValue());
        EXPECT_TRUE(Box(dialog, "localenable")->GetValue());
        Click(Box(dialog, "logdebug"));
        // The default of -1 tells a missing entry from a stored 0.
        EXPECT_EQ(m_config->ReadLong("/settings/logdebug", -1), 0);
        Click(Box(dialog, "logdebug"));
        EXPECT_EQ(m_config->ReadLong("/settings/logdebug", -1), 1);
        Click(Box(dialog, "localenable"));
    }
    EXPECT_EQ(m_config->Read("/settings/unrelated", wxString()), "text");
    // Read back by a new dialog from the file as written.
    wxFileConfig reread(wxString(), wxString(), m_path, wxString(), wxCONFIG_USE_LOCAL_FILE);
    // The dialog finds its store through the global config. m_config is still alive and hasn't
    // been flushed here since the clicks, so what this second config sees was put in the file by
    // the dialog.
    wxConfigBase::Set(&reread);
    {
        WTOptionsDialog dialog(nullptr, wxID_ANY, wxString());
        EXPECT_TRUE(Box(dialog, "logdebug")->GetValue());
        EXPECT_FALSE(Box(dialog, "localenable")->GetValue());
    }
    // reread ends with this function, before TearDown runs, so the global pointer must not stay on
    // it.
    wxConfigBase::Set(m_config);
}

// The "View" page, shown first: the plug-in windows' number format, each change stored at once
// and read back as a plug-in reads it.
TEST_F(OptionsTest, TheViewPageStoresTheNumberFormatOfThePluginWindows)
{
    m_config->Write("/settings/numdigits", "9"); // a hand edit outside the range
    m_config->Flush();
    const auto locale = ovk::test::ScreenshotLocale();
    {
        WTOptionsDialog dialog(nullptr, wxID_ANY, wxString());
        auto* tabs = dynamic_cast<wxNotebook*>(dialog.FindWindow("tabs"));
        ASSERT_NE(tabs, nullptr);
        ASSERT_EQ(tabs->GetPageCount(), 2u);
        EXPECT_EQ(tabs->GetPageText(0), _("View"));
        EXPECT_EQ(tabs->GetSelection(), 0);
        auto* digits = dynamic_cast<wxSpinCtrl*>(dialog.FindWindow("numdigits"));
        auto* separator = dynamic_cast<wxChoice*>(dialog.FindWindow("decimalseparator"));
        ASSERT_NE(digits, nullptr);
        ASSERT_NE(separator, nullptr);
        EXPECT_EQ(digits->GetParent(), tabs->GetPage(0));
        EXPECT_EQ(separator->GetParent(), tabs->GetPage(0));
        EXPECT_EQ(digits->GetMin(), 3);
        EXPECT_EQ(digits->GetMax(), 6);
        EXPECT_EQ(digits->GetValue(), 6) << "an unusable entry shows the default the plug-ins use";
        EXPECT_EQ(separator->GetSelection(), 0) << "the decimal comma";
        // The spin control shows 6 while the store still holds 9: the replacement value isn't
        // written back until the user changes something.
        EXPECT_EQ(m_config->Read("/settings/numdigits", wxString()), "9") << "opening writes nothing";
        dialog.Show();
        ovk::test::PumpFor(50);
        ovk::test::CaptureWindow(&dialog, "options_view");

        // As with the checkboxes, setting a value from code sends no spin or choice event, so each
        // one follows by hand, carrying the new value or index.
        digits->SetValue(4);
        wxSpinEvent spin(wxEVT_SPINCTRL, digits->GetId());
        spin.SetEventObject(digits);
        spin.SetPosition(4);
        digits->GetEventHandler()->ProcessEvent(spin);
        separator->SetSelection(1);
        wxCommandEvent choice(wxEVT_CHOICE, separator->GetId());
        choice.SetEventObject(separator);
        choice.SetInt(1);
        separator->GetEventHandler()->ProcessEvent(choice);
    }
    wxFileConfig reread(wxString(), wxString(), m_path, wxString(), wxCONFIG_USE_LOCAL_FILE);
    EXPECT_EQ(reread.Read("/settings/numdigits", wxString()), "4");
    EXPECT_EQ(reread.Read("/settings/decimalseparator", wxString()), ".");
    // Index 1 of the choice was stored as the character itself, so the entries "4" and "." read
    // back as the format (4, '.').
    EXPECT_TRUE(ovk::WTNumberFormat::Read(reread) == ovk::WTNumberFormat(4, '.'));
    wxConfigBase::Set(&reread);
    {
        WTOptionsDialog dialog(nullptr, wxID_ANY, wxString());
        EXPECT_EQ(dynamic_cast<wxSpinCtrl*>(dialog.FindWindow("numdigits"))->GetValue(), 4);
        EXPECT_EQ(dynamic_cast<wxChoice*>(dialog.FindWindow("decimalseparator"))->GetSelection(), 1);
        EXPECT_FALSE(Box(dialog, "logdebug")->GetValue()) << "the checkboxes are left alone";
    }
    wxConfigBase::Set(m_config);
}

// The debug lines follow the box at once, without a restart.
TEST_F(OptionsTest, DebugLoggingFollowsTheBoxAtOnce)
{
    // The debug switch is shared by the whole process and outlives the dialog, so its state is
    // kept here and restored at the end for later tests.
    const bool before = ovk::WTLog::IsDebugEnabled();
    ovk::WTLog::SetDebugEnabled(false);
    {
        WTOptionsDialog dialog(nullptr, wxID_ANY, wxString());
        // The store is empty, so the box starts unticked: this click turns logging on and the last
        // one turns it off.
        Click(Box(dialog, "logdebug"));
        EXPECT_TRUE(ovk::WTLog::IsDebugEnabled());
        Click(Box(dialog, "localenable"));
        EXPECT_TRUE(ovk::WTLog::IsDebugEnabled()) << "another box leaves it";
        Click(Box(dialog, "logdebug"));
        EXPECT_FALSE(ovk::WTLog::IsDebugEnabled());
    }
    ovk::WTLog::SetDebugEnabled(before);
}

} // namespace
