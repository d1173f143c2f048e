// The options dialog: checkboxes filled by name from the store as booleans (the file store
// reports no value types), each click written at once, other entries left alone.
#include "ui/WTLog.h"
#include "ui/WTOptionsDialog.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>

#include <memory>

using ovk::WTOptionsDialog;

namespace {

class OptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = wxFileName::CreateTempFileName("wtoptions");
        m_config = new wxFileConfig(wxString(), wxString(), m_path, wxString(), wxCONFIG_USE_LOCAL_FILE);
        m_old = wxConfigBase::Set(m_config);
    }
    void TearDown() override
    {
        wxConfigBase::Set(m_old);
        delete m_config;
        wxRemoveFile(m_path);
    }
    static wxCheckBox* Box(wxWindow& dialog, const char* name)
    {
        return dynamic_cast<wxCheckBox*>(dialog.FindWindow(name));
    }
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
    m_config->Write("/settings/logdebug", 2L);
    m_config->Write("/settings/localenable", 1L);
    m_config->Write("/settings/unrelated", "text");
    m_config->Flush();
    {
        WTOptionsDialog dialog(nullptr, wxID_ANY, wxString());
        EXPECT_TRUE(Box(dialog, "logdebug")->GetValue());
        EXPECT_TRUE(Box(dialog, "localenable")->GetValue());
        Click(Box(dialog, "logdebug"));
        EXPECT_EQ(m_config->ReadLong("/settings/logdebug", -1), 0);
        Click(Box(dialog, "logdebug"));
        EXPECT_EQ(m_config->ReadLong("/settings/logdebug", -1), 1);
        Click(Box(dialog, "localenable"));
        // No control that nothing saves or reads: the checkboxes' page is the only one.
        EXPECT_EQ(dialog.FindWindow("numdigits"), nullptr);
        auto* tabs = dynamic_cast<wxNotebook*>(dialog.FindWindow("tabs"));
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->GetPageCount(), 1u);
    }
    EXPECT_EQ(m_config->Read("/settings/unrelated", wxString()), "text");
    // Read back by a new dialog from the file as written.
    wxFileConfig reread(wxString(), wxString(), m_path, wxString(), wxCONFIG_USE_LOCAL_FILE);
    wxConfigBase::Set(&reread);
    {
        WTOptionsDialog dialog(nullptr, wxID_ANY, wxString());
        EXPECT_TRUE(Box(dialog, "logdebug")->GetValue());
        EXPECT_FALSE(Box(dialog, "localenable")->GetValue());
    }
    wxConfigBase::Set(m_config);
}

// The debug lines follow the box at once, without a restart.
TEST_F(OptionsTest, DebugLoggingFollowsTheBoxAtOnce)
{
    const bool before = ovk::WTLog::IsDebugEnabled();
    ovk::WTLog::SetDebugEnabled(false);
    {
        WTOptionsDialog dialog(nullptr, wxID_ANY, wxString());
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
