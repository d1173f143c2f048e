#include "service/gui/ErrorReportDialog.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>

using namespace ovk;

TEST(ReportForm, FieldsAreFoundByNameAndOnlyElevenTextsFillThem)
{
    ErrorReportDialog dialog(nullptr, wxID_ANY, "Problem report");
    const wxArrayString fresh = dialog.GetValues();
    ASSERT_EQ(fresh.size(), 11u);
    for (const wxString& v : fresh)
        EXPECT_TRUE(v.empty());
    auto* description = dynamic_cast<wxTextCtrl*>(dialog.FindWindow("userinputdatafield10"));
    ASSERT_NE(description, nullptr);
    EXPECT_TRUE(description->IsMultiLine());
    EXPECT_NE(dialog.FindWindow("userinputdatafield0"), nullptr);
    EXPECT_EQ(dialog.FindWindow("userinputdatafield11"), nullptr);

    wxArrayString eleven;
    for (int i = 0; i < 11; ++i)
        eleven.Add(wxString::Format(wxString::FromUTF8("Feld %d ä"), i));
    eleven[10] = "line 1\nline 2";
    EXPECT_EQ(dialog.SetValues(eleven), 0);
    EXPECT_EQ(dialog.GetValues(), eleven);

    for (size_t count : {10u, 12u, 0u}) {
        wxArrayString wrong;
        for (size_t i = 0; i < count; ++i)
            wrong.Add("x");
        EXPECT_EQ(dialog.SetValues(wrong), -1);
        EXPECT_EQ(dialog.GetValues(), eleven) << count << " texts change nothing";
    }
    EXPECT_EQ(dialog.GetEscapeId(), wxID_CANCEL) << "the close box cancels";
}
