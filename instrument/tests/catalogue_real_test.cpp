// The catalogue that the build makes from data/catalogue: every model loads, the models agree
// with each other and with what the drivers and the settings transfer rely on.
#include "catalogue_fixture.h"
#include "instrument/catalogue/KMXCommandDatabase.h"

#include <wx/filefn.h>

#include <cstdlib>
#include <set>

using namespace ovk;

namespace {

// Opens kmxcommands.db under WT_APP_DIR, or under build/app when that is unset, and holds its
// content against a short table of expected models. Most tests load values, settings or script
// help through KMXCommandDatabase and look up single entries by name. The firmware test also reads
// the tables with plain SQL, builds the header list an instrument would give and lets the reader
// filter by it. The last test runs the build script on copied sources and opens the result
// instead. Changes to the catalogue data can therefore require new expected numbers here.
wxString CataloguePath()
{
    const char* app = std::getenv("WT_APP_DIR");
    return wxString(app ? app : "build/app") + "/dist/kmxcommands.db";
}

DeviceData Device(const char* model)
{
    return DeviceData(wxString::Format("OVK,%s,12345,4.066", model));
}

// Compares names exactly, case included. The result points into the array passed in, so it is
// valid only while that array lives and stays unchanged.
const KMXMeasuringValue* Find(const KMXMeasuringValueArray& values, const char* name)
{
    for (size_t i = 0; i < values.GetCount(); ++i)
        if (values[i].GetName() == name)
            return &values[i];
    return nullptr;
}

// Goes through FindByName, which ignores case, unlike the search for measured values. The pointer
// has the same limited life.
const KMXConfigValue* Find(const KMXConfigValueArray& values, const char* name)
{
    const int index = KMXCommandDatabase::FindByName(values, name);
    return index < 0 ? nullptr : &values[static_cast<size_t>(index)];
}

struct Model
{
    const char* name;
    int channels;
    int filterGroups; // highest index
};
const Model g_models[] = {{"KMX2", 1, 0}, {"KMX6", 4, 1}, {"KMX8", 8, 3}};

TEST(RealCatalogue, EveryModelLoadsInBothLanguages)
{
    ASSERT_TRUE(wxFileName::FileExists(CataloguePath())) << CataloguePath();
    std::set<int> datatypes;
    for (const Model& model : g_models) {
        KMXCommandDatabase db(CataloguePath());
        ASSERT_EQ(db.SetDevice(Device(model.name), wxArrayString(), "en", KMXModeSet(31)), 0);
        const KMXMeasuringValueArray en = db.LoadMeasuringValues();
        ASSERT_GT(en.GetCount(), 30u) << model.name;
        db.SetDevice(Device(model.name), wxArrayString(), "de", KMXModeSet(31));
        const KMXMeasuringValueArray de = db.LoadMeasuringValues();
        // The loop pairs en[i] with de[i], which needs equal counts and the same order; the list
        // is sorted by name, and the language changes only the texts.
        ASSERT_EQ(de.GetCount(), en.GetCount());
        for (size_t i = 0; i < en.GetCount(); ++i) {
            const KMXMeasuringValue& v = en[i];
            EXPECT_FALSE(v.GetAbstract().empty()) << v.GetName();
            EXPECT_FALSE(de[i].GetAbstract().empty()) << v.GetName();
            // Equal texts would point to a row that was not translated.
            EXPECT_NE(v.GetAbstract(), de[i].GetAbstract()) << v.GetName();
            EXPECT_FALSE(v.GetModes().IsEmpty()) << v.GetName();
            EXPECT_NE(v.GetDatatype(), 0) << v.GetName();
            EXPECT_FALSE(v.GetScriptName().empty()) << v.GetName();
            EXPECT_TRUE(v.GetScpiName().StartsWith(":")) << v.GetName();
            if (v.GetListFirst() >= 0) {
                EXPECT_LE(v.GetListFirst(), v.GetListLast());
                EXPECT_LE(v.GetListLast(), 99); // the query writes two digits
            }
            datatypes.insert(v.GetDatatype());
        }
        EXPECT_EQ(Find(en, "UTRMS")->GetSuffixCount(), model.channels);
        EXPECT_EQ(Find(en, "DIST")->GetSuffixCount(), model.channels == 1 ? 0 : 2);
        EXPECT_EQ(Find(en, "DIST")->GetDatatype(), KMX_DT_BITFIELD);
        EXPECT_EQ(Find(en, "UHAM")->GetListLast(), 99);
        EXPECT_EQ(Find(en, "PHI")->GetUnit(), "deg");
        EXPECT_EQ(Find(de, "UTRMS")->GetAbstract(), "Echteffektivwert der Spannung");
    }
    // Every datatype text of the catalogue format occurs somewhere.
    EXPECT_EQ(datatypes, (std::set<int>{1, 2, 3, 5, 8, 9, 10, 11, 12, 13}));
}

TEST(RealCatalogue, SettingsAndTheirTransferOrder)
{
    for (const Model& model : g_models) {
        KMXCommandDatabase db(CataloguePath());
        const KMXConfigValueArray values = db.LoadConfigValues(model.name);
        ASSERT_GT(values.GetCount(), 15u) << model.name;
        for (size_t i = 1; i < values.GetCount(); ++i)
            EXPECT_LE(values[i - 1].GetPriority(), values[i].GetPriority());
        EXPECT_EQ(values[0].GetName(), "MODE"); // the mode goes first
        EXPECT_EQ(values[0].GetPriority(), 0);

        const KMXConfigValue* filt = Find(values, "FILT");
        ASSERT_NE(filt, nullptr);
        // The number is the highest index, so KMX8 with 3 has groups 0 to 3.
        EXPECT_EQ(filt->GetGroups(), model.filterGroups);
        EXPECT_FALSE(filt->IsReadOnly());
        for (const char* readonly : {"*IDN", "DATE", "TIME", "OPTN"}) {
            ASSERT_NE(Find(values, readonly), nullptr) << readonly;
            EXPECT_TRUE(Find(values, readonly)->IsReadOnly()) << readonly;
            // Settings in no _init row get the number of such rows as priority, so adding or
            // removing a row there changes this 6.
            EXPECT_EQ(Find(values, readonly)->GetPriority(), 6) << readonly; // after all groups
        }
        ASSERT_NE(Find(values, "CYCL"), nullptr);
        ASSERT_NE(Find(values, "IAM"), nullptr); // a "wr" row
        EXPECT_EQ(Find(values, "IAM")->GetSuffixCount(), model.channels);
        EXPECT_NE(Find(values, "LABL"), nullptr); // a measured value that is also a setting
        EXPECT_EQ(Find(values, "WIRE") != nullptr, model.channels > 1);
        if (model.channels == 8) {
            // One query per group index, from 0 up to the highest, which is 1 here.
            EXPECT_EQ(Find(values, "WIRE")->BuildQuery(), "WIRE? 0;WIRE? 1");
        }
        // Nothing of the dialogue (commands, sampling pointers) is moved as a setting.
        for (const char* command : {"FRMT", "CONT", "GMEM", "FRZ", "ACTN", "ERRALL"})
            EXPECT_EQ(Find(values, command), nullptr) << command;
    }
}

TEST(RealCatalogue, HeaderFilterDropsCommandsNewerThanTheFirmware)
{
    // The instrument lists the commands its firmware has; the catalogue says which by
    // minfirmware. An instrument with firmware 4.066 lists everything but the 5.0 rows.
    wxSQLite3Database raw;
    // A second, read-only connection takes the names straight from the table, so the header list
    // does not depend on the reader being tested.
    raw.Open(CataloguePath(), wxEmptyString, WXSQLITE_OPEN_READONLY);
    for (const Model& model : g_models) {
        wxArrayString header;
        // The limit 4.066 must match the firmware in the text that Device builds.
        wxSQLite3ResultSet rows = raw.ExecuteQuery(
            wxString("SELECT shortname FROM ") + model.name +
            " WHERE shortname <> '' AND minfirmware <= 4.066;");
        // The added 1? turns UTRMS into UTRMS1?, which the filter has to cut back before it can
        // compare names.
        while (rows.NextRow())
            header.Add(rows.GetString(0) + "1?");
        // The statement must be finished before its connection can be closed.
        rows.Finalize();

        KMXCommandDatabase db(CataloguePath());
        db.SetDevice(Device(model.name), header, "en", KMXModeSet(31));
        wxArrayString removed;
        const KMXMeasuringValueArray values = db.LoadMeasuringValuesFiltered(removed);
        // KMX2 loses nothing; KMX6 and KMX8 lose exactly IRIP. Another measured value with a
        // minfirmware above 4.066 must be added here.
        EXPECT_EQ(removed, model.channels == 1 ? wxArrayString() : wxSplit("IRIP", ','))
            << model.name;
        EXPECT_GT(values.GetCount(), 30u);
        KMXConfigValueArray settings = db.LoadConfigValues(model.name);
        const size_t count = settings.GetCount();
        removed.Clear();
        db.FilterConfigValues(settings, removed);
        // The filter may not drop a single setting, so a setting newer than 4.066 in the catalogue
        // would fail here.
        EXPECT_TRUE(removed.IsEmpty()) << model.name;
        EXPECT_EQ(settings.GetCount(), count);
    }
    raw.Close();
}

TEST(RealCatalogue, ScriptHelpShowsTheNewestSyntax)
{
    // Script help and script names take the model as an argument, so no SetDevice is needed.
    KMXCommandDatabase db(CataloguePath());
    wxString abstract, syntax;
    ASSERT_TRUE(db.GetScriptHelp("KMX6", "wait", abstract, syntax));
    EXPECT_EQ(syntax, "wait(<seconds>[, <input>])<br>Example: wait(10, 3)");
    ASSERT_TRUE(db.GetScriptHelp("KMX8", "ain", abstract, syntax));
    EXPECT_NE(syntax.Find("<AIC>"), wxNOT_FOUND);
    const wxArrayString names = db.LoadScriptNames("KMX2");
    EXPECT_NE(names.Index("Utrms"), wxNOT_FOUND);
    EXPECT_NE(names.Index("wait"), wxNOT_FOUND);
}

// The build makes the catalogue with the sqlite3 tool; a checkout whose path has a blank in
// it must build it too.
TEST(RealCatalogue, BuildsFromASourcePathWithBlanks)
{
    const char* source = std::getenv("WT_SOURCE_DIR");
    // Without WT_SOURCE_DIR the test fails instead of being skipped.
    ASSERT_NE(source, nullptr);
    const wxString from = wxString(source) + "/data/catalogue/";
    // Blanks stand in the parent folder, the source folder and the output name, so both paths
    // given to cmake contain them.
    const wxString dir = catalogue_test::MakeTempDir("cat build") + "/source dir";
    ASSERT_TRUE(wxFileName::Mkdir(dir, 0700, wxPATH_MKDIR_FULL));
    // Only these files are copied, so a further file that the script reads from SOURCE_DIR must be
    // added to the list.
    for (const char* file : {"schema.sql", "commands.sql", "build.sql", "check.sql",
                             "BuildCatalogue.cmake"})
        ASSERT_TRUE(wxCopyFile(from + file, dir + "/" + file)) << file;
    const wxString output = dir + "/out put.db";
    // std::system hands this line to a shell, which would split the paths at their blanks without
    // the inner quotes.
    const wxString command = "cmake -DSQLITE3=sqlite3 \"-DSOURCE_DIR=" + dir + "\" \"-DOUTPUT=" +
                             output + "\" -P \"" + dir + "/BuildCatalogue.cmake\"";
    EXPECT_EQ(std::system(command.utf8_str()), 0) << command;
    KMXCommandDatabase db(output);
    // An exit code of 0 is not enough: the result must open as a database and hold the priority
    // table.
    EXPECT_EQ(db.CheckTable("KMX8_init"), 0);
}

} // namespace
