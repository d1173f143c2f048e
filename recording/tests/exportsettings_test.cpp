// The "exportsettings" element as the engine and its writer read it: every attribute present,
// missing and malformed; the writer chosen by the extension; the element the dialog builds;
// the refusals, which come before any file is made.
#include "recording/export/WTCSVWriter.h"
#include "recording/export/WTExportBase.h"
#include "recording/export/WTExportProgress.h"
#include "recording/export/WTExportSettings.h"

#include "RecordFixtures.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace ovk;

// Stands in for the dialog's progress display. Update returns true on every call, and the accepted
// cases reach kOk with it, so true lets an export run to its end.
class NoProgress : public WTExportProgress
{
public:
    bool Update(int, const wxString&) override { return true; }
};

// GoogleTest builds a new fixture for each test, so every test has its own directory and its own
// recording.
class ExportSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = wttest::MakeTempDir();
        // Ten rows, indices 0 to 9. The default end of "9" in the attribute table depends on this
        // count.
        recording = wttest::MakeValuesRecording(dir + "/v.wtr", 10);
    }

    // Gives the caller an engine of its own, opened on the recording but without a writer, which
    // comes later from ReadXml or Run. Open is checked with EXPECT because the fatal ASSERT macros
    // work only in functions returning void, so after a failed Open the engine is still returned.
    std::unique_ptr<WTExportBase> Engine()
    {
        std::unique_ptr<WTExportBase> e(WTExportBase::Create(0));
        EXPECT_TRUE(e->Open(recording));
        // Without a selection the element would hold no usable columns. These two come back as the
        // col children "-1" and "2" in TheDialogsElement.
        e->SetSelectedColumns({-1, 2});
        return e;
    }

    // The engine's own element with "filename" and one attribute set (or removed: nullptr).
    std::unique_ptr<TiXmlElement> With(const WTExportBase& e, const char* name, const char* value)
    {
        auto s = std::make_unique<TiXmlElement>("exportsettings");
        // Starting from the engine's own values means a case differs from an acceptable element
        // only in the attribute it names.
        e.WriteXml(*s);
        s->SetAttribute("filename", (dir + "/out.csv").c_str());
        // Tests the pointer, not the text: "" is stored as a present but empty attribute, while
        // nullptr takes away what WriteXml put there.
        if (value)
            s->SetAttribute(name, value);
        else
            s->RemoveAttribute(name);
        return s;
    }

    std::string dir;
    std::string recording;
};

TEST_F(ExportSettingsTest, EachAttributePresentMissingAndMalformed)
{
    using Get = std::function<std::string(const WTExportBase&)>;
    const Get start = [](const WTExportBase& e) { return std::to_string(e.GetStartIndex()); };
    const Get end = [](const WTExportBase& e) { return std::to_string(e.GetEndIndex()); };
    const Get nth = [](const WTExportBase& e) { return std::to_string(e.GetNthValue()); };
    const Get header = [](const WTExportBase& e) { return std::to_string(e.GetWriteHeader()); };
    const Get columns = [](const WTExportBase& e) { return std::to_string(e.GetWriteColumnHeaders()); };
    const Get decimal = [](const WTExportBase& e) { return std::string(1, e.GetDecimalSeparator()); };
    const Get digits = [](const WTExportBase& e) { return std::to_string(e.GetNumberOfDigits()); };
    const Get csv = [](const WTExportBase& e) {
        // The unchecked cast holds because With names out.csv, which selects the CSV writer. The
        // getters that go through GetWriter need a successful ReadXml first.
        return std::string(1, static_cast<const WTCSVWriter*>(e.GetWriter())->GetSeparator());
    };
    const Get rows = [](const WTExportBase& e) { return std::to_string(e.GetWriter()->GetMaxRows()); };
    const Get size = [](const WTExportBase& e) { return std::to_string(e.GetWriter()->GetMaxFileSize()); };
    // Values are compared as text so one table serves every type. The rows show the reading rules:
    // "12x" gives 12 from its leading digits, "true" has none and keeps the default, and "-1" as
    // an index becomes 4294967295, accepted although the recording has ten rows. An nthvalue of 0
    // becomes 1.
    struct Case { const char* name; const char* value; Get get; std::string want; };
    // The engine's own end is the last row (9); "missing" keeps it.
    const Case cases[] = {
        {"startidx", "3", start, "3"},        {"startidx", nullptr, start, "0"},
        {"startidx", "12x", start, "12"},     {"startidx", "-1", start, "4294967295"},
        {"startidx", "true", start, "0"},
        {"endidx", "5", end, "5"},            {"endidx", nullptr, end, "9"},
        {"endidx", "5x", end, "5"},           {"endidx", "true", end, "9"},
        {"endidx", "-1", end, "4294967295"},
        {"nthvalue", "4", nth, "4"},          {"nthvalue", nullptr, nth, "1"},
        {"nthvalue", "12x", nth, "12"},       {"nthvalue", "true", nth, "1"},
        {"nthvalue", "0", nth, "1"},          {"nthvalue", "-1", nth, "4294967295"},
        {"writeheader", "0", header, "0"},    {"writeheader", nullptr, header, "1"},
        {"writeheader", "true", header, "1"}, {"writeheader", "2", header, "1"},
        {"writeheader", "0x", header, "0"},   {"writeheader", "-1", header, "1"},
        {"writecolumheaders", "0", columns, "0"}, {"writecolumheaders", nullptr, columns, "1"},
        {"writecolumheaders", "false", columns, "1"},
        {"decimalseparator", ",", decimal, ","}, {"decimalseparator", nullptr, decimal, "."},
        {"decimalseparator", "  ,x", decimal, ","}, {"decimalseparator", "", decimal, "."},
        {"numdigits", "3", digits, "3"},      {"numdigits", nullptr, digits, "6"},
        {"numdigits", "12x", digits, "12"},   {"numdigits", "true", digits, "6"},
        {"csvseparator", "\t", csv, "\t"},    {"csvseparator", nullptr, csv, ";"},
        {"csvseparator", " ", csv, " "},      {"csvseparator", ";abc", csv, ";"},
        {"csvseparator", "", csv, ";"},
        {"maxnumrows", "65500", rows, "65500"}, {"maxnumrows", nullptr, rows, "4294967295"},
        {"maxnumrows", "12x", rows, "12"},    {"maxnumrows", "-1", rows, "4294967295"},
        {"maxnumrows", "true", rows, "4294967295"},
        {"maxfilesize", "1048576", size, "1048576"}, {"maxfilesize", nullptr, size, "4294967295"},
        {"maxfilesize", "12x", size, "12"},   {"maxfilesize", "-1", size, "4294967295"},
        {"maxfilesize", "true", size, "4294967295"},
        {"maxfilesize", "10240000000", size, "10240000000"},
    };
    for (const Case& c : cases)
    {
        // A new engine for each row, because a missing attribute keeps the engine's present value.
        // With a shared engine, startidx "3" in the first row would make the second read 3 instead
        // of 0.
        auto e = Engine();
        auto s = With(*e, c.name, c.value);
        // Fatal, since the getter below may dereference the writer, which a refused element does
        // not provide.
        ASSERT_TRUE(e->ReadXml(*s)) << c.name << "=" << (c.value ? c.value : "(missing)") << ": " << e->GetError();
        EXPECT_EQ(c.get(*e), c.want) << c.name << "=" << (c.value ? c.value : "(missing)");
    }
}

TEST_F(ExportSettingsTest, WriterByTypeAndExtensionAndRefusalsBeforeAnyFile)
{
    // A null file or type removes that attribute, columns false removes the whole selection, and
    // col adds one more col element. Type "0" leaves the choice to the extension, in any letter
    // case; "1" takes the CSV writer even for a.dat; a missing type is refused.
    struct Case { const char* file; const char* type; bool columns; const char* col; bool ok; };
    const Case cases[] = {
        {"a.csv", "0", true, nullptr, true},   {"a.CSV", "0", true, nullptr, true},
        {"a.txt", "0", true, nullptr, true},   {"a.Txt", nullptr, true, nullptr, false},
        {"a.xml", "0", true, nullptr, false},  {"a.xls", "0", true, nullptr, false},
        {"a.odt", "0", true, nullptr, false},  {"a.dat", "0", true, nullptr, false},
        {"noextension", "0", true, nullptr, false},
        {"a.dat", "1", true, nullptr, true},   {"a.csv", "2", true, nullptr, false},
        {"a.csv", "3", true, nullptr, false},  {"a.csv", "true", true, nullptr, false},
        {"a.csv", "0", false, nullptr, false}, {"a.csv", "0", true, "x", false},
        {"a.csv", "0", true, "", false},       {"a.csv", "0", true, "2", true},
        {nullptr, "0", true, nullptr, false},
    };
    for (const Case& c : cases)
    {
        // A directory for this case alone. The fixture's own already holds v.wtr, so it could
        // never show that a refused run left nothing behind.
        const std::string sub = wttest::MakeTempDir();
        auto e = Engine();
        auto s = With(*e, "exporttype", c.type);
        if (c.file)
            s->SetAttribute("filename", (sub + "/" + c.file).c_str());
        else
            s->RemoveAttribute("filename");
        if (!c.columns)
            s->RemoveChild(s->FirstChildElement("selectedcolumns"));
        // Needs the selectedcolumns element, so a row must not combine columns false with a col
        // text.
        if (c.col)
        {
            TiXmlElement col("col");
            // For "" the col element gets no text child at all, and that is refused just as "x"
            // is. The "2" row repeats a selected column and is accepted.
            if (*c.col)
                col.InsertEndChild(TiXmlText(c.col));
            s->FirstChildElement("selectedcolumns")->InsertEndChild(col);
        }
        NoProgress p;
        const int r = e->Run(*s, p);
        const std::string what = std::string(c.file ? c.file : "(no file)") + " type " + (c.type ? c.type : "-");
        if (c.ok)
        {
            EXPECT_EQ(r, WTExportBase::kOk) << what << ": " << e->GetError();
            EXPECT_EQ(e->GetWriter()->GetType(), WTCSVWriter::kType) << what;
        }
        else
        {
            EXPECT_EQ(r, WTExportBase::kBadSettings) << what;
            // The engine began without a writer, so null here means the refusal came without
            // leaving one set.
            EXPECT_EQ(e->GetWriter(), nullptr) << what;
            EXPECT_TRUE(wttest::ListDir(sub).empty()) << what;
        }
    }
}

TEST_F(ExportSettingsTest, TheDialogsElement)
{
    auto e = Engine();
    // Both ends count: 7 - 2 + 1 = 6 rows.
    ASSERT_EQ(e->SetRange(2, 7), 6u);
    WTExportChoices c;
    c.path = wxString::FromUTF8(dir + "/run.csv");
    c.writeHeader = false;
    c.nthValue = 5;
    c.csvSeparator = '\t';
    c.decimalSeparator = '.';
    // The choice is in kilobytes and the attribute in bytes. Cut to 32 bits, 10240000000 would
    // turn into 1650065408, a plausible but wrong limit.
    c.maxFileSizeKilobytes = exportsettings::kMaxFileSizeKilobytes;
    const auto s = exportsettings::Build(*e, c);
    EXPECT_STREQ(s->Attribute("filename"), (dir + "/run.csv").c_str());
    EXPECT_STREQ(s->Attribute("exporttype"), "0"); // no writer yet: chosen by the extension
    EXPECT_STREQ(s->Attribute("startidx"), "2");
    EXPECT_STREQ(s->Attribute("endidx"), "7");
    EXPECT_STREQ(s->Attribute("nthvalue"), "5");
    EXPECT_STREQ(s->Attribute("writeheader"), "0");
    EXPECT_STREQ(s->Attribute("writecolumheaders"), "1");
    EXPECT_STREQ(s->Attribute("csvseparator"), "\t");
    EXPECT_STREQ(s->Attribute("decimalseparator"), ".");
    EXPECT_STREQ(s->Attribute("numdigits"), "6");
    // An absent attribute means no row limit was chosen; reading it back gives the default of
    // 4294967295.
    EXPECT_EQ(s->Attribute("maxnumrows"), nullptr);
    EXPECT_STREQ(s->Attribute("maxfilesize"), "10240000000"); // beyond 32 bits, not wrapped
    const TiXmlElement* cols = s->FirstChildElement("selectedcolumns");
    ASSERT_NE(cols, nullptr);
    std::string seen;
    // Follows document order, so the order of the selection is checked too. GetText returns null
    // for an empty col, so each one must have text.
    for (const TiXmlElement* col = cols->FirstChildElement("col"); col; col = col->NextSiblingElement("col"))
        seen += std::string(col->GetText()) + " ";
    EXPECT_EQ(seen, "-1 2 ");
    // Closes the circle: the engine accepts the element built from it, and only then is there a
    // writer to ask for its size limit.
    ASSERT_TRUE(e->ReadXml(*s)) << e->GetError();
    EXPECT_EQ(e->GetWriter()->GetMaxFileSize(), 10240000000ull);
}

TEST(ExportSettingsNames, ExtensionAndLineMinimum)
{
    struct Case { const char* typed; const char* want; };
    const Case cases[] = {
        {"/d/run", "/d/run.csv"},       {"/d/run.csv", "/d/run.csv"}, {"/d/run.txt", "/d/run.txt"},
        {"/d/run.", "/d/run.csv"},      {"/d.x/run", "/d.x/run.csv"}, {"/d/run.CSV", "/d/run.CSV"},
        {"/d/run.dat", "/d/run.dat"},   {"", ""},
    };
    // Only a dot in the last path part counts, so "/d.x/run" gains ".csv". A trailing dot is
    // completed, not doubled, another extension such as ".dat" stays, and an empty name stays
    // empty.
    for (const Case& c : cases)
        EXPECT_EQ(exportsettings::WithCsvExtension(c.typed), c.want) << c.typed;
    // The first flag adds three lines and the second adds one, on top of a single line: 1 + 3 + 1
    // = 5.
    EXPECT_EQ(exportsettings::MinimumLinesPerFile(true, true), 5u);
    EXPECT_EQ(exportsettings::MinimumLinesPerFile(true, false), 4u);
    EXPECT_EQ(exportsettings::MinimumLinesPerFile(false, true), 2u);
    EXPECT_EQ(exportsettings::MinimumLinesPerFile(false, false), 1u);
}

} // namespace
