/*
 * Checks the report form from outside, through its control names and its two text methods. The
 * first test fills a dialog that is never shown and reads the texts back. The second installs a
 * translation if the environment asks for one, then shows the dialog and measures its fields,
 * since longer texts can change the layout.
 */
#include "service/gui/ErrorReportDialog.h"

#include "tests/support/WTGuiTestUtil.h"

#include <gtest/gtest.h>
#include <wx/intl.h>
#include <wx/translation.h>

#include <cstdlib>
#include <string>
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
    // Index 10 is the multi-line field, so its line break must come back unchanged.
    eleven[10] = "line 1\nline 2";
    EXPECT_EQ(dialog.SetValues(eleven), 0);
    EXPECT_EQ(dialog.GetValues(), eleven);

    // One too few, one too many and none: comparing with the earlier eleven also catches a partial
    // fill.
    for (size_t count : {10u, 12u, 0u}) {
        wxArrayString wrong;
        for (size_t i = 0; i < count; ++i)
            wrong.Add("x");
        EXPECT_EQ(dialog.SetValues(wrong), -1);
        EXPECT_EQ(dialog.GetValues(), eleven) << count << " texts change nothing";
    }
    EXPECT_EQ(dialog.GetEscapeId(), wxID_CANCEL) << "the close box cancels";
}

namespace {

// The German catalogue of the application directory, when WT_TEST_LANGUAGE is "de".
void LoadLanguage()
{
    const char* lang = std::getenv("WT_TEST_LANGUAGE");
    const char* app = std::getenv("WT_APP_DIR");
    // The null test comes first because a std::string must not be built from a null pointer.
    if (!lang || std::string(lang) != "de" || !app)
        return;
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(app));
    auto* translations = new wxTranslations;
    translations->SetLanguage("de");
    translations->AddCatalog("wattora_de");
    // Set takes ownership, so nothing here deletes the object.
    wxTranslations::Set(translations);
}

} // namespace

TEST(ReportForm, FitsTheScreenWithEveryFieldShownAndARoomyDescription)
{
    // Must precede the dialog, whose title is translated as it is built.
    LoadLanguage();
    ErrorReportDialog dialog(nullptr, wxID_ANY, _("Problem report"));
    dialog.Show();
    test::PumpFor(200);
    const wxSize size = dialog.GetSize();
    EXPECT_LE(size.y, 1024);
    EXPECT_LE(size.x, 1280);
    auto* name = dialog.FindWindow("userinputdatafield0");
    auto* description = dialog.FindWindow("userinputdatafield10");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(description, nullptr);
    for (int i = 0; i < 11; ++i) {
        wxWindow* field = dialog.FindWindow(wxString::Format("userinputdatafield%d", i));
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->IsShownOnScreen());
        EXPECT_GT(field->GetSize().x, 100) << i;
    }
    // Strictly more: beside a name field 30 pixels high, 90 fails and 91 passes.
    EXPECT_GT(description->GetSize().y, 3 * name->GetSize().y);
    const char* lang = std::getenv("WT_TEST_LANGUAGE");
    const char* theme = std::getenv("GTK_THEME");
    // With "de" and any non-empty theme the name is "report_form_de_dark".
    test::CaptureWindow(&dialog, wxString("report_form") + (lang ? wxString("_") + lang : wxString()) +
                                     (theme && *theme ? "_dark" : ""));
    dialog.Hide();
}
