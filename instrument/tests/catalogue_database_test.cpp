// The catalogue reader against small catalogue files: which rows become measured values and
// settings, the transfer priorities, the setup-header filter, and what it refuses to open.
#include "catalogue_fixture.h"
#include "instrument/catalogue/KMXCommandDatabase.h"

#include <wx/ffile.h>

#include <atomic>
#include <thread>

using namespace ovk;
using namespace catalogue_test;

namespace {

// Runs the catalogue reader against an SQLite file written anew before each fixture test, with
// rows chosen so that a broken rule changes a list of names, a priority or a return code. A test
// opens a KMXCommandDatabase on the path. Where measured values or filters are tested, SetDevice
// comes first, because it stores the model, header lines, language and modes that later calls use;
// settings and script help take the model name directly. The last test needs no file and runs two
// readers in parallel.
class CatalogueDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = MakeTempDir("catdb");
        m_path = m_dir + "/kmxcommands.db";
        // KMX2 stays without an _init table, so its settings must load as empty.
        std::string sql = std::string("CREATE TABLE KMX8 ") + ModelColumns() + ";\n" +
                          "CREATE TABLE KMX8_init (groupid INTEGER, commandlist TEXT);\n" +
                          "CREATE TABLE KMX6 " + ModelColumns() + ";\n" +
                          "CREATE TABLE KMX6_init (groupid INTEGER, commandlist TEXT);\n" +
                          "CREATE TABLE KMX2 " + ModelColumns() + ";\n" +
                          "CREATE TABLE secrets (x TEXT);\n";
        // The type column decides where a row goes: a lower-case m makes a measured value (freq,
        // Harm, idx, aTrans, N), a w or c makes a setting (A to E). F with a capital M and J with
        // a lone r belong to neither list.
        sql += Row("KMX8", "A", "rw", 0, 0, "", "0", "", "long");
        sql += Row("KMX8", "B", "rw", 2, 0, "", "0;3", "", "long");
        sql += Row("KMX8", "C", "wr", 0, 3, "", "0", "", "long");
        sql += Row("KMX8", "D", "rc", 0, 0, "", "0", "", "date");
        sql += Row("KMX8", "E", "c", 0, 0, "", "0", "", "string");
        sql += Row("KMX8", "F", "M", 0, 0, "", "0", "", "float");
        sql += Row("KMX8", "freq", "mr", 4, 0, "", "0;1", "Hz", "float");
        sql += Row("KMX8", "Harm", "m", 8, 0, "(2:40)", "3", "DEG", "float");
        sql += Row("KMX8", "idx", "m", 0, 2, "", "0", "W", "float");
        sql += Row("KMX8", "J", "r", 0, 0, "", "0", "", "long");
        sql += Row("KMX8", "aTrans", "m", 0, 0, "", "4", "V", "binarystringlist");
        sql += "INSERT INTO KMX8 (shortname, type) VALUES ('N', 'm');\n"; // NULL cells
        // Row 0 gives A and B priority 0, row 1 gives C priority 1; D and E are in no row and get
        // 2.
        sql += "INSERT INTO KMX8_init VALUES (0, 'A,B'), (1, 'C');\n";
        sql += Row("KMX6", "A", "rw", 0, 0, "", "0", "", "long");
        sql += Row("KMX6", "B", "rw", 0, 0, "", "0", "", "long");
        // Cut at its commas, the second list gives an empty piece, A, B with a leading blank, and
        // b. A therefore moves from priority 0 to 1, and B is found only through b.
        sql += "INSERT INTO KMX6_init VALUES (0, 'A'), (1, ',A, B,b');\n";
        sql += Row("KMX2", "A", "rw", 0, 0, "", "0", "", "long");
        sql += Row("KMX2", "M", "m", 0, 0, "", "0", "V", "float");
        WriteDatabase(m_path, sql);
    }

    static DeviceData Device(const char* model)
    {
        return DeviceData(wxString::Format("M,%s,12345,4.066", model));
    }

    static wxArrayString Names(const KMXMeasuringValueArray& values)
    {
        wxArrayString names;
        for (size_t i = 0; i < values.GetCount(); ++i)
            names.Add(values[i].GetName());
        return names;
    }

    wxString m_dir;
    wxString m_path;
};

TEST_F(CatalogueDatabase, ChecksFileAndTable)
{
    // The codes checked in these tests: 0 for a usable table, -1 when there is no file to open, -2
    // when its content is no database, -3 for a name that is no catalogue table.
    KMXCommandDatabase db(m_path);
    EXPECT_EQ(db.CheckTable("KMX8"), 0);
    EXPECT_EQ(db.CheckTable("KMX8_init"), 0);
    EXPECT_EQ(db.CheckTable("kmx8"), -3);    // exact name, case included
    EXPECT_EQ(db.CheckTable("KMX2_init"), -3);
    EXPECT_EQ(db.CheckTable("secrets"), -3); // in the file, but no catalogue table
    EXPECT_EQ(db.CheckTable("KMX8' OR '1'='1"), -3);

    // Model texts come from the instrument: nothing but a known model is a table.
    const char* models[] = {"DMM7", "KMX8; DROP TABLE KMX8", "secrets", ""};
    for (const char* model : models) {
        EXPECT_EQ(db.SetDevice(Device(model), wxArrayString(), "en", KMXModeSet(31)), -3)
            << model;
        EXPECT_TRUE(db.LoadMeasuringValues().IsEmpty()) << model;
        EXPECT_TRUE(db.LoadConfigValues(model).IsEmpty()) << model;
    }
    // KMX8_init passes CheckTable but is no model, so asking for its settings gives nothing.
    EXPECT_TRUE(db.LoadConfigValues("KMX8_init").IsEmpty());
    EXPECT_EQ(db.CheckTable("KMX8"), 0); // still there
}

TEST_F(CatalogueDatabase, MissingFileIsNotCreated)
{
    const wxString missing = m_dir + "/none.db";
    KMXCommandDatabase db(missing);
    EXPECT_EQ(db.SetDevice(Device("KMX8"), wxArrayString(), "en", KMXModeSet(31)), -1);
    EXPECT_TRUE(db.LoadMeasuringValues().IsEmpty());
    EXPECT_TRUE(db.LoadConfigValues("KMX8").IsEmpty());
    // SQLite by default creates a missing file when it is opened, so neither SetDevice nor the
    // loading calls may open the path that way.
    EXPECT_FALSE(wxFileName::FileExists(missing));
    EXPECT_EQ(KMXCommandDatabase(wxString()).CheckTable("KMX8"), -1);
    EXPECT_EQ(KMXCommandDatabase(m_dir).CheckTable("KMX8"), -1); // a directory
}

TEST_F(CatalogueDatabase, FileThatIsNoDatabase)
{
    const wxString bogus = m_dir + "/bogus.db";
    wxFFile file(bogus, "wb");
    file.Write(wxString("this is not an SQLite file, just text that is long enough\n"));
    file.Close();
    KMXCommandDatabase db(bogus);
    // SQLite looks at the content only when a statement first reads the file, so a successful open
    // proves nothing; -2 keeps this case apart from a missing file.
    EXPECT_EQ(db.CheckTable("KMX8"), -2);
    EXPECT_EQ(db.SetDevice(Device("KMX8"), wxArrayString(), "en", KMXModeSet(31)), -2);
    EXPECT_TRUE(db.LoadMeasuringValues().IsEmpty());
    EXPECT_FALSE(db.GetLastError().empty());
}

TEST_F(CatalogueDatabase, MeasuredValuesAreLowerCaseMRowsSortedByName)
{
    KMXCommandDatabase db(m_path);
    ASSERT_EQ(db.SetDevice(Device("KMX8"), wxArrayString(), "en", KMXModeSet(31)), 0);
    const KMXMeasuringValueArray values = db.LoadMeasuringValues();
    // The sort ignores case: by character code Harm and N would come before aTrans.
    const wxArrayString expected = wxSplit("aTrans,freq,Harm,idx,N", ',');
    EXPECT_EQ(Names(values), expected);

    const KMXMeasuringValue& harm = values[2];
    EXPECT_EQ(harm.GetType(), "r");
    EXPECT_EQ(harm.GetScpiName(), ":LONG:Harm");
    EXPECT_EQ(harm.GetScriptName(), "scriptHarm");
    EXPECT_EQ(harm.GetSuffixCount(), 8);
    EXPECT_EQ(harm.GetListFirst(), 2);
    EXPECT_EQ(harm.GetListLast(), 40);
    // Mode numbers are bit positions: the text 3 sets bit 3, which is 0x08.
    EXPECT_EQ(harm.GetModes().GetMask(), 0x08u);
    EXPECT_EQ(harm.GetUnit(), "DEG"); // the reader keeps the text; the value catalogue shows it
    EXPECT_EQ(harm.GetAbstract(), "about Harm");
    EXPECT_EQ(harm.GetDatatype(), KMX_DT_FLOAT);
    EXPECT_EQ(values[0].GetDatatype(), KMX_DT_BINARYSTRINGLIST);
    EXPECT_EQ(values[3].GetGroups(), 2);

    const KMXMeasuringValue& null = values[4]; // NULL cells read as empty and 0
    EXPECT_EQ(null.GetSuffixCount(), 0);
    // -1 marks a value without a list; 0 would count as a real first index.
    EXPECT_EQ(null.GetListFirst(), -1);
    EXPECT_TRUE(null.GetModes().IsEmpty());
    EXPECT_EQ(null.GetDatatype(), 0);

    // Changing the language takes a new SetDevice and a new load; DE in capitals must still select
    // abstract_de.
    db.SetDevice(Device("KMX8"), wxArrayString(), "DE", KMXModeSet(31));
    EXPECT_EQ(db.LoadMeasuringValues()[2].GetAbstract(), wxString::FromUTF8("über Harm"));
}

TEST_F(CatalogueDatabase, SettingsWithPriorities)
{
    KMXCommandDatabase db(m_path);
    const KMXConfigValueArray values = db.LoadConfigValues("KMX8");
    ASSERT_EQ(values.GetCount(), 5u); // A B C D E: not F ("M"), freq ("mr"), J ("r")
    EXPECT_EQ(values[0].GetPriority(), 0);
    EXPECT_EQ(values[1].GetPriority(), 0);
    EXPECT_EQ(values[2].GetName(), "C");
    EXPECT_EQ(values[2].GetPriority(), 1);
    EXPECT_EQ(values[2].GetGroups(), 3);
    EXPECT_FALSE(values[2].IsReadOnly()); // "wr" is writable too
    for (size_t i = 3; i < 5; ++i) {
        EXPECT_EQ(values[i].GetPriority(), 2); // the number of priority rows
        EXPECT_TRUE(values[i].IsReadOnly());
        // D is stored as rc and E as plain c, yet both report rc.
        EXPECT_EQ(values[i].GetType(), "rc");
        EXPECT_TRUE(values[i].GetValue().empty());
    }
    // A and B share priority 0 and their order is left open here, so B may stand at either index.
    EXPECT_EQ(KMXCommandDatabase::FindByName(values, "b"), values[0].GetName() == "B" ? 0 : 1);
    EXPECT_EQ(KMXCommandDatabase::FindByName(values, "Z"), -1);

    // A later row overwrites an earlier one; blanks and empty pieces match nothing.
    const KMXConfigValueArray kmx6 = db.LoadConfigValues("KMX6");
    ASSERT_EQ(kmx6.GetCount(), 2u);
    EXPECT_EQ(kmx6[0].GetName(), "A");
    EXPECT_EQ(kmx6[0].GetPriority(), 1);
    EXPECT_EQ(kmx6[1].GetName(), "B");
    EXPECT_EQ(kmx6[1].GetPriority(), 1); // "b" found ignoring case

    EXPECT_TRUE(db.LoadConfigValues("KMX2").IsEmpty()); // no "_init" table
}

TEST_F(CatalogueDatabase, FilterKeepsWhatTheInstrumentLists)
{
    KMXCommandDatabase db(m_path);
    wxArrayString header;
    // Lines are cut at the first digit, question mark, blank, colon or semicolon: FREQ1? gives
    // FREQ, VOLT:RANGE 1 gives VOLT, 12 gives an empty text and A;B gives only A. Names are then
    // compared ignoring case, so harm keeps Harm.
    for (const char* line : {"*IDN?", "FREQ1?", "harm 1", "VOLT:RANGE 1", "12", "A;B", "c"})
        header.Add(line);
    db.SetDevice(Device("KMX8"), header, "en", KMXModeSet(31));
    wxArrayString removed;
    KMXMeasuringValueArray values = db.LoadMeasuringValuesFiltered(removed);
    EXPECT_EQ(Names(values), wxSplit("freq,Harm", ','));
    EXPECT_EQ(removed, wxSplit("aTrans,idx,N", ','));

    const wxArrayString heads = wxSplit("*IDN,FREQ,harm,VOLT,,A,c", ',');
    EXPECT_EQ(db.GetCommandList(), heads); // cut in place; doing it again changes nothing

    KMXConfigValueArray settings = db.LoadConfigValues("KMX8");
    removed.Clear();
    // This second filter finds the list already cut by LoadMeasuringValuesFiltered. B goes because
    // A;B kept only A, and the read-only D and E are not exempt.
    db.FilterConfigValues(settings, removed);
    EXPECT_EQ(db.GetCommandList(), heads);
    ASSERT_EQ(settings.GetCount(), 2u);
    EXPECT_EQ(settings[0].GetName(), "A");
    EXPECT_EQ(settings[1].GetName(), "C");
    EXPECT_EQ(removed, wxSplit("B,D,E", ','));
}

TEST_F(CatalogueDatabase, SplitByModes)
{
    KMXCommandDatabase db(m_path);
    db.SetDevice(Device("KMX8"), wxArrayString(), "en", KMXModeSet("4"));
    KMXMeasuringValueArray values = db.LoadMeasuringValues();
    KMXMeasuringValueArray moved;
    moved.Add(KMXMeasuringValue()); // emptied first
    // One common mode is enough to stay: freq has 0 and 1, Harm 3, idx 0. aTrans has only 4 and N
    // has no modes at all, so both move.
    db.SplitByModes(values, moved, KMXModeSet("0;3"));
    EXPECT_EQ(Names(values), wxSplit("freq,Harm,idx", ','));
    EXPECT_EQ(Names(moved), wxSplit("aTrans,N", ','));

    values = db.LoadMeasuringValues();
    db.SplitByModes(values, moved, KMXModeSet()); // the stored modes: 4
    EXPECT_EQ(Names(values), wxSplit("aTrans", ','));
    // These are freq, Harm, idx and N; entries left over from the first split would make the count
    // larger.
    EXPECT_EQ(moved.GetCount(), 4u);
}

TEST_F(CatalogueDatabase, ScriptHelpTakesTheNewestRowAndBindsTheWord)
{
    // WriteDatabase deletes the file made by SetUp, so KMX2 is the only table here.
    std::string sql = std::string("CREATE TABLE KMX2 ") + ModelColumns() + ";\n";
    // The newest firmware, 3.5, stands between 1.0 and 2.0, so simply taking the first or last row
    // would fail. In SQL the doubled quote in it''s stands for one quote.
    sql += "INSERT INTO KMX2 (shortname, scriptname, abstract, scriptsyntax, minfirmware) VALUES "
           "('', 'wait', 'old', 'wait(s)', 1.0), ('', 'wait', 'new', 'wait(s, i)', 3.5), "
           "('', 'wait', 'mid', 'wait()', 2.0), ('X', '', 'x', '', 1.0), "
           "('Y', 'it''s', 'quoted', 'q', 1.0);";
    WriteDatabase(m_path, sql);
    KMXCommandDatabase db(m_path);
    wxString abstract, syntax;
    ASSERT_TRUE(db.GetScriptHelp("KMX2", "wait", abstract, syntax));
    EXPECT_EQ(abstract, "new");
    EXPECT_EQ(syntax, "wait(s, i)");
    // Pasted into the statement, the quote in this word would end the SQL string; as a bound value
    // it is plain text.
    EXPECT_TRUE(db.GetScriptHelp("KMX2", "it's", abstract, syntax));
    EXPECT_EQ(abstract, "quoted");
    EXPECT_FALSE(db.GetScriptHelp("KMX2", "x' OR '1'='1", abstract, syntax));
    EXPECT_FALSE(db.GetScriptHelp("KMX9", "wait", abstract, syntax));
    // One entry per row in table order, so wait appears three times; row X has no script name and
    // is left out.
    EXPECT_EQ(db.LoadScriptNames("KMX2"), wxSplit("wait,wait,wait,it's", ','));
}

// Each reader is used by one thread, but a catalogue on the GUI thread and one in a settings
// worker filter at the same time: cutting one's command list must not see the other's.
TEST(CatalogueDatabaseThreads, ReadersOnTwoThreadsCutTheirOwnCommandLists)
{
    const DeviceData device("M,KMX8,12345,4.066");
    std::atomic<int> wrong{0};
    auto run = [&](std::vector<const char*> lines, const wxString& expected) {
        wxArrayString header;
        for (const char* line : lines)
            header.Add(line);
        const wxArrayString heads = wxSplit(expected, ',');
        KMXCommandDatabase db{wxString()}; // no file: SetDevice only stores the list
        for (int i = 0; i < 3000; ++i) {
            // Setting the device again restores the uncut lines, because the filter shortens the
            // stored list in place; otherwise only the first round would cut anything. The result
            // is ignored, as it is an error code without a file.
            db.SetDevice(device, header, "en", KMXModeSet(31));
            KMXConfigValueArray values;
            wxArrayString removed;
            db.FilterConfigValues(values, removed);
            if (db.GetCommandList() != heads)
                ++wrong;
        }
    };
    std::thread a(run, std::vector<const char*>{"*IDN?", "FREQ1?", "x"}, "*IDN,FREQ,x");
    // The texts differ from the first thread's, and 9 is cut to an empty piece, so a buffer shared
    // between the readers could show up as a wrong list.
    std::thread b(run, std::vector<const char*>{"URNGABCDEFG12?", "9", "LABL 1"},
                  "URNGABCDEFG,,LABL");
    // The lambda holds references to device and wrong, so both threads must end before these
    // locals go, and before the count is read.
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
