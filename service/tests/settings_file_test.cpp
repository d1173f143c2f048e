/*
 * Writes settings lists to an SQLite file and to an XML element, reads them back and compares what
 * survives. The file tests go through WriteConfigFile and ReadConfigFile, while Rows and Exec open
 * the same file with plain SQLite, so the table is seen and altered without the code under test.
 * Reading keeps ordinary settings as values and gives out the instrument's identity and clock as
 * texts of their own.
 */
#include "instrument/catalogue/KMXConfigValueList.h"
#include "instrument/tests/SimLink.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <tinyxml.h>

using ovk::KMXConfigValue;
using ovk::KMXConfigValueArray;
using ovk::KMXConfigValueList;

namespace {

std::string FilePath(const char* name)
{
    return wttest::TempDir() + "/" + name + "-" + std::to_string(::getpid()) + ".kmx";
}

// Joins the columns of a row with "|" and shows NULL as a word, so a missing text differs from an
// empty one. Result codes are not looked at: a query that fails shows up as missing rows in the
// caller's comparison.
std::vector<std::string> Rows(const std::string& path, const char* sql)
{
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(
        db, sql,
        [](void* rows, int n, char** values, char**) {
            std::string row;
            for (int i = 0; i < n; ++i)
                row += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
            static_cast<std::vector<std::string>*>(rows)->push_back(row);
            return 0;
        },
        &out, nullptr);
    sqlite3_close(db);
    return out;
}

// Runs one or more statements separated by semicolons. ASSERT_EQ works only in a function
// returning void, and its failure leaves just this helper: the calling test goes on.
void Exec(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The arguments run name, modes, suffix, groups, read-only, priority, value, which is not the
// column order queried below. The priorities 0, 5, 2, 1, 0 are out of order, so a sorted list can
// be told from one in stored order.
KMXConfigValueArray Downloaded()
{
    KMXConfigValueArray list;
    list.Add(KMXConfigValue("*IDN", "0;1;2;3;4", 0, 0, true, 0, "OVK,KMX8,12345,4.066"));
    list.Add(KMXConfigValue("UNIT", "0;2", 0, 0, false, 5, "'k;W,h' \"x\""));
    list.Add(KMXConfigValue("FILT", "1", 0, 2, false, 2, "3;5;7"));
    list.Add(KMXConfigValue("TIME", "0", 0, 0, false, 1, "14,05,09"));
    list.Add(KMXConfigValue("DATE", "0", 0, 0, false, 0, "2008,03,17"));
    return list;
}

TEST(SettingsFile, RoundTripKeepsEveryTextAndDropsReadOnlyRows)
{
    const std::string path = FilePath("roundtrip");
    ::unlink(path.c_str());
    ASSERT_EQ(ovk::WriteConfigFile(wxString::FromUTF8(path), Downloaded()), 0);
    // There is no ORDER BY: the rows are expected as they were stored, in list order and with the
    // read-only row among them.
    EXPECT_EQ(Rows(path, "SELECT name, readonly, priority, modes, suffix, groups, value FROM config;"),
              (std::vector<std::string>{"*IDN|1|0|0;1;2;3;4|0|0|OVK,KMX8,12345,4.066", "UNIT|0|5|0;2|0|0|'k;W,h' \"x\"",
                                        "FILT|0|2|1|0|2|3;5;7", "TIME|0|1|0|0|0|14,05,09",
                                        "DATE|0|0|0|0|0|2008,03,17"}));

    KMXConfigValueList list;
    wxString model = "KMX8";
    ASSERT_EQ(list.ReadConfigFile(model, wxString::FromUTF8(path)), 0);
    const KMXConfigValueArray& v = list.GetValues();
    // Five rows went in; the read-only *IDN becomes the identification instead of a value. The
    // others come out by priority: DATE 0, TIME 1, FILT 2, UNIT 5.
    ASSERT_EQ(v.GetCount(), 4u);
    EXPECT_EQ(v[0].GetName(), "DATE") << "sorted by priority";
    EXPECT_EQ(v[1].GetName(), "TIME");
    EXPECT_EQ(v[2].GetName(), "FILT");
    EXPECT_EQ(v[2].GetGroups(), 2);
    EXPECT_EQ(v[2].GetModes().Format(), "1");
    EXPECT_EQ(v[3].GetValue().utf8_string(), "'k;W,h' \"x\"");
    EXPECT_FALSE(v[3].IsReadOnly());
    EXPECT_EQ(list.GetIdentification(), "OVK,KMX8,12345,4.066");
    EXPECT_EQ(list.GetDate(), "2008/03/17");
    EXPECT_EQ(list.GetTime(), "14:05:09");
    ::unlink(path.c_str());
}

// The steps build on each other, as each statement alters the same file further. The model goes in
// as the wanted instrument and comes out as what the file says, and a read that fails must leave
// the list empty.
TEST(SettingsFile, RefusedAndBrokenFiles)
{
    const std::string path = FilePath("refused");
    ::unlink(path.c_str());
    ASSERT_EQ(ovk::WriteConfigFile(wxString::FromUTF8(path), Downloaded()), 0);

    KMXConfigValueList list;
    list.GetValues().Add(KMXConfigValue("OLD", "0", 0, 0, false, 0, "1"));
    wxString model = "KMX6";
    EXPECT_EQ(list.ReadConfigFile(model, wxString::FromUTF8(path)), ovk::KMX_CONFIGFILE_OTHER_MODEL);
    EXPECT_EQ(model, "KMX8");
    EXPECT_EQ(list.GetValues().GetCount(), 0u);

    // The file must name its instrument once, in four fields: anything else is not guessed at.
    const struct
    {
        // The third case first restores a valid identity and then adds a second one, so the number
        // of identities is all that is wrong; the last removes both. Four fields with an empty
        // model, as in OVK,,1,2, still count as bad.
        const char* sql;
        int result;
        const char* model; // what the reader says of the file's instrument
    } identities[] = {
        {"UPDATE config SET value = 'OVK,KMX8' WHERE name = '*IDN';", ovk::KMX_CONFIGFILE_BAD_IDENTITY, "OVK,KMX8"},
        {"UPDATE config SET value = 'OVK,,1,2' WHERE name = '*IDN';", ovk::KMX_CONFIGFILE_BAD_IDENTITY, "OVK,,1,2"},
        {"UPDATE config SET value = 'OVK,KMX8,1,2' WHERE name = '*IDN';"
         "INSERT INTO config (name, readonly, priority, modes, suffix, groups, value) "
         "VALUES ('*IDN', 1, 0, '0', 0, 0, 'OVK,KMX6,1,2');",
         ovk::KMX_CONFIGFILE_TWO_IDENTITIES, "KMX8"},
        {"DELETE FROM config WHERE name = '*IDN';", ovk::KMX_CONFIGFILE_NO_IDENTITY, "KMX8"},
    };
    for (const auto& c : identities) {
        SCOPED_TRACE(c.sql);
        Exec(path, c.sql);
        list.GetValues().Add(KMXConfigValue("OLD", "0", 0, 0, false, 0, "1"));
        // Set anew for each case, because a bad identity puts its whole text here.
        model = "KMX8";
        EXPECT_EQ(list.ReadConfigFile(model, wxString::FromUTF8(path)), c.result);
        EXPECT_EQ(model, c.model);
        EXPECT_EQ(list.GetValues().GetCount(), 0u);
    }

    Exec(path, "DROP TABLE config; CREATE TABLE other (x INTEGER);");
    EXPECT_EQ(list.ReadConfigFile(model, wxString::FromUTF8(path)), ovk::KMX_CONFIGFILE_NO_TABLE);
    EXPECT_EQ(list.ReadConfigFile(model, wxString::FromUTF8(path + ".missing")), ovk::KMX_CONFIGFILE_OPEN_FAILED);
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(path + ".missing"))) << "reading never creates a file";
    {
        FILE* f = std::fopen((path + ".text").c_str(), "w");
        std::fputs("this is no database, just some text that is long enough to be looked at\n", f);
        std::fclose(f);
    }
    // SQLite looks at a file's header only at the first access, so opening a text file can
    // succeed; the reader still has to report it as not opened.
    EXPECT_EQ(list.ReadConfigFile(model, wxString::FromUTF8(path + ".text")), ovk::KMX_CONFIGFILE_OPEN_FAILED);
    EXPECT_EQ(list.GetValues().GetCount(), 0u);
    ::unlink(path.c_str());
    ::unlink((path + ".text").c_str());
}

TEST(SettingsFile, RewritingReplacesTheTableInOneTransaction)
{
    const std::string path = FilePath("rewrite");
    ::unlink(path.c_str());
    ASSERT_EQ(ovk::WriteConfigFile(wxString::FromUTF8(path), Downloaded()), 0);
    Exec(path, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('kept');");
    KMXConfigValueArray one;
    one.Add(KMXConfigValue("AVER", "0", 0, 0, false, 1, "4"));
    ASSERT_EQ(ovk::WriteConfigFile(wxString::FromUTF8(path), one), 0);
    EXPECT_EQ(Rows(path, "SELECT name, value FROM config;"), (std::vector<std::string>{"AVER|4"}));
    EXPECT_EQ(Rows(path, "SELECT text FROM notes;"), (std::vector<std::string>{"kept"}));

    // Another program holds the file locked: the write fails and the old settings stay.
    ovk::KMXConfigFileLimits::Set(50);
    sqlite3* holder = nullptr;
    sqlite3_open(path.c_str(), &holder);
    // EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first access and
    // leave the file free to the writer.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(ovk::WriteConfigFile(wxString::FromUTF8(path), Downloaded()), ovk::KMX_CONFIGFILE_WRITE_FAILED);
    sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ovk::KMXConfigFileLimits::Set(0);
    EXPECT_EQ(Rows(path, "SELECT name, value FROM config;"), (std::vector<std::string>{"AVER|4"}));

    EXPECT_EQ(ovk::WriteConfigFile("/nonexistent-dir/x.kmx", one), ovk::KMX_CONFIGFILE_WRITE_FAILED);
    ::unlink(path.c_str());
}

// Of the five values only UNIT becomes a configvalue element: *IDN and OPTN are read-only, and
// DATE and TIME go into info although they are writable.
TEST(ProjectSection, WritesIdentityAndClockOnlyAsInfo)
{
    KMXConfigValueList list;
    KMXConfigValueArray values;
    values.Add(KMXConfigValue("*IDN", "0", 0, 0, true, 0, "OVK,KMX8,12345,4.066"));
    values.Add(KMXConfigValue("DATE", "0", 0, 0, false, 0, "2008,03,17"));
    values.Add(KMXConfigValue("TIME", "0", 0, 0, false, 0, "14,05,09"));
    values.Add(KMXConfigValue("OPTN", "0", 0, 0, true, 1, "3"));
    values.Add(KMXConfigValue("UNIT", "0;2", 0, 0, false, 4, "\"k;W\",1"));
    list.SetValues(values);
    TiXmlElement section("KMXConfiguration");
    list.WriteXml(&section);
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    section.Accept(&printer);
    // The modes are written as a bit mask: 0;2 gives 1 + 4 = 5. TinyXML puts an attribute in
    // single quotes when its text holds a double quote, hence the different quoting of value.
    EXPECT_EQ(std::string(printer.CStr()),
              "<KMXConfiguration><info idn=\"OVK,KMX8,12345,4.066\" date=\"2008/03/17\" time=\"14:05:09\" />"
              "<configvalues><configvalue name=\"UNIT\" suffix=\"0\" group=\"0\" modes=\"5\" priority=\"4\" "
              "value='&quot;k;W&quot;,1' /></configvalues></KMXConfiguration>");

    KMXConfigValueList back;
    ASSERT_EQ(back.ReadXml(&section), 0);
    EXPECT_EQ(back.GetIdentification(), "OVK,KMX8,12345,4.066");
    EXPECT_EQ(back.GetDate(), "2008/03/17");
    EXPECT_EQ(back.GetTime(), "14:05:09");
    ASSERT_EQ(back.GetValues().GetCount(), 1u);
    EXPECT_EQ(back.GetValues()[0].GetValue(), "\"k;W\",1");

    // An empty list still writes the info element, with an empty date. Attribute would give null
    // if the date were absent, and STREQ tells null from an empty text.
    KMXConfigValueList noDate;
    noDate.SetValues(KMXConfigValueArray());
    TiXmlElement empty("KMXConfiguration");
    noDate.WriteXml(&empty);
    EXPECT_STREQ(empty.FirstChildElement("info")->Attribute("date"), "");
}

// The second element lacks modes, priority and value, the third its name as well. Both are passed
// over with an entry each in skipped, while the complete ones load and the result stays 0. The
// mask 31 stands for modes 0 to 4: 1 + 2 + 4 + 8 + 16.
TEST(ProjectSection, IncompleteElementsAreSkippedAndNamed)
{
    TiXmlDocument doc;
    doc.Parse("<KMXConfiguration><configvalues>"
              "<configvalue name=\"AVER\" suffix=\"0\" group=\"0\" modes=\"31\" priority=\"1\" value=\"4\"/>"
              "<configvalue name=\"UNIT\" suffix=\"0\" group=\"0\"/>"
              "<configvalue suffix=\"0\"/>"
              "<configvalue name=\"FILT\" suffix=\"0\" group=\"0\" modes=\"31\" priority=\"2\" value=\"1\"/>"
              "</configvalues></KMXConfiguration>");
    KMXConfigValueList list;
    list.SetIdentification("kept");
    wxArrayString skipped;
    ASSERT_EQ(list.ReadXml(doc.RootElement(), &skipped), 0);
    ASSERT_EQ(list.GetValues().GetCount(), 2u);
    EXPECT_EQ(list.GetValues()[0].GetName(), "AVER");
    EXPECT_EQ(list.GetValues()[1].GetName(), "FILT");
    EXPECT_EQ(skipped.GetCount(), 2u);
    EXPECT_EQ(list.GetIdentification(), "kept") << "no info element leaves the identity";
}

} // namespace
