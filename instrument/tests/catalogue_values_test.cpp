// The value catalogue: pseudo values, script variables, the split by measuring mode and the
// lists a plug-in may choose from, built against a small catalogue file.
#include "catalogue_fixture.h"
#include "core/WTRequest.h"
#include "instrument/catalogue/KMXValueCatalogue.h"

using namespace ovk;
using namespace catalogue_test;

namespace {

// Checks the value catalogue against a small database file that the fixture writes for each of its
// tests. SetCommandList tells the catalogue what the instrument offers and has to come before
// SetDevice, which reads the rows, keeps those the list names and splits them by measuring mode.
// The resulting lists start with two built-in pseudo values, followed by instrument values or
// script variables, until the requests of a recording replace them. Comparing lists by their names
// checks content and order in one step.
wxArrayString Names(const KMXValueEntryArray& entries)
{
    wxArrayString names;
    for (const KMXValueEntry& entry : entries)
        names.Add(entry.GetValue().GetName());
    return names;
}

class ValueCatalogue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = MakeTempDir("catvalues");
        wxFileName::Mkdir(m_dir + "/dist", 0700, wxPATH_MKDIR_FULL);
        m_path = m_dir + "/dist/kmxcommands.db";
        // The rows cover different cases: UTRMS has several modes, PHI and IHPH write the degree
        // unit in different case, PSUM has a group count and NOMODE has no mode at all.
        std::string sql = std::string("CREATE TABLE KMX8 ") + ModelColumns() + ";\n";
        sql += Row("KMX8", "UTRMS", "mr", 8, 0, "", "0;1;3", "V", "float");
        sql += Row("KMX8", "PHI", "mr", 8, 0, "", "0", "deg", "float");
        sql += Row("KMX8", "UHAM", "m", 8, 0, "(0:99)", "3", "V", "float");
        sql += Row("KMX8", "IHPH", "m", 8, 0, "(0:99)", "3", "DEG", "float");
        sql += Row("KMX8", "PSUM", "m", 0, 2, "", "0;3", "W", "float");
        sql += Row("KMX8", "PST", "m", 8, 0, "", "2", "", "float");
        sql += Row("KMX8", "IRIP", "m", 8, 0, "", "0", "A", "float", 5.0); // not listed
        sql += Row("KMX8", "NOMODE", "m", 0, 0, "", "", "", "float");
        WriteDatabase(m_path, sql);
        // The context uses the directory that holds the new file, which is how the catalogue finds
        // m_path without being given it.
        m_context = std::make_unique<ScopedContext>(m_dir, "en");
        // The lines come with a channel number, a range, an index or as a bare name, and the match
        // has to reduce "UHAM1? (00:99)" and "PSUM? 0" to the names in the file.
        for (const char* line : {"UTRMS1?", "PHI1?", "UHAM1? (00:99)", "IHPH", "PSUM? 0", "PST",
                                 "NOMODE", "*IDN?"})
            m_header.Add(line);
    }

    // The second field is read as the model and the last as the firmware; the tests vary both to
    // get another device.
    static DeviceData Device(const char* model, const char* firmware = "4.066")
    {
        return DeviceData(wxString::Format("M,%s,12345,%s", model, firmware));
    }

    wxString m_dir;
    wxString m_path;
    wxArrayString m_header;
    std::unique_ptr<ScopedContext> m_context;
};

TEST_F(ValueCatalogue, FreshCatalogueHoldsOnlyThePseudoValues)
{
    // The pseudo values exist from construction on, but both lists stay empty until a device,
    // script variables or a recording fill them.
    KMXValueCatalogue catalogue;
    ASSERT_EQ(catalogue.GetPseudoValues().size(), 2u);
    const KMXValueEntry& date = catalogue.GetPseudoValues()[0];
    const KMXValueEntry& time = catalogue.GetPseudoValues()[1];
    EXPECT_EQ(date.GetValue().GetName(), "DATE_MS");
    // A pseudo value has a query that differs from its name, whereas an instrument value is asked
    // for by its name.
    EXPECT_EQ(date.GetQuery(), "*TST? 20");
    EXPECT_EQ(date.GetValue().GetDatatype(), 6);
    EXPECT_EQ(time.GetValue().GetName(), "TIME_MS");
    EXPECT_EQ(time.GetQuery(), "*TST? 21");
    EXPECT_EQ(time.GetValue().GetDatatype(), 7);
    EXPECT_EQ(time.GetValue().GetModes().GetMask(), 31u);
    EXPECT_EQ(time.GetValue().GetListFirst(), -1);
    EXPECT_TRUE(catalogue.GetValueList().empty());
    EXPECT_TRUE(catalogue.GetSelectableValues().empty());
    EXPECT_FALSE(catalogue.HasDeviceCommands());
}

TEST_F(ValueCatalogue, NewModelWithoutCommandListOffersNoInstrumentValues)
{
    KMXValueCatalogue catalogue;
    // No command list has been set, so the instrument's values cannot be confirmed and are left
    // out. Device and mode are not stored either, so a later call with this device still finds it
    // new.
    catalogue.SetDevice(Device("KMX8"), KMXMeasuringMode(0));
    EXPECT_EQ(Names(catalogue.GetValueList()), wxSplit("DATE_MS,TIME_MS", ','));
    EXPECT_EQ(Names(catalogue.GetSelectableValues()), wxSplit("DATE_MS,TIME_MS", ','));
    EXPECT_FALSE(catalogue.GetMode().IsValid()); // nothing else changed
    EXPECT_TRUE(catalogue.GetDevice().GetModel().empty());
}

TEST_F(ValueCatalogue, ModeValuesAndSelectableValues)
{
    KMXValueCatalogue catalogue;
    catalogue.SetCommandList(m_header);
    catalogue.SetDevice(Device("KMX8"), KMXMeasuringMode(0));
    EXPECT_TRUE(catalogue.HasDeviceCommands());

    // Device values: everything listed, any mode, the indexed PSUM included.
    wxArrayString device;
    for (size_t i = 0; i < catalogue.GetDeviceValues().GetCount(); ++i)
        device.Add(catalogue.GetDeviceValues()[i].GetName());
    EXPECT_EQ(device, wxSplit("IHPH,NOMODE,PHI,PST,PSUM,UHAM,UTRMS", ','));

    // Mode 0 keeps PHI and UTRMS. PSUM has mode 0 too but is left out because it is indexed, with
    // a group count of 2.
    EXPECT_EQ(Names(catalogue.GetModeValues()), wxSplit("PHI,UTRMS", ','));
    EXPECT_EQ(Names(catalogue.GetValueList()), wxSplit("DATE_MS,TIME_MS,PHI,UTRMS", ','));
    // Any mode, but never an indexed value nor one without modes.
    EXPECT_EQ(Names(catalogue.GetSelectableValues()),
              wxSplit("DATE_MS,TIME_MS,IHPH,PHI,PST,UHAM,UTRMS", ','));
    for (const KMXValueEntry& entry : catalogue.GetModeValues())
        EXPECT_EQ(entry.GetQuery(), entry.GetValue().GetName());

    const wxString degree(wxUniChar(0xB0));
    // "deg" and "DEG" both become the degree sign, in the mode values as well as in the selectable
    // ones. Index 2 is IHPH, the first entry behind the two pseudo values.
    EXPECT_EQ(catalogue.GetModeValues()[0].GetValue().GetUnit(), degree);
    EXPECT_EQ(catalogue.GetSelectableValues()[2].GetValue().GetUnit(), degree); // from "DEG"
    EXPECT_EQ(catalogue.GetMode().GetNumber(), 0);
    EXPECT_EQ(catalogue.GetDevice().GetModel(), "KMX8");
    EXPECT_EQ(catalogue.GetDatabase().GetPath(), m_path);
}

TEST_F(ValueCatalogue, SameDeviceNewModeUsesTheStoredDeviceValues)
{
    KMXValueCatalogue catalogue;
    catalogue.SetCommandList(m_header);
    catalogue.SetDevice(Device("KMX8"), KMXMeasuringMode(0));
    // Without the file the mode values can only come from what was read before, and the
    // selectable values, which are read afresh, lose the instrument's values.
    ASSERT_TRUE(wxRemoveFile(m_path));
    // Model and firmware are unchanged, so only the split by mode is done again. Mode 3 takes
    // IHPH, UHAM and UTRMS; PSUM has that mode too but is indexed.
    catalogue.SetDevice(Device("KMX8"), KMXMeasuringMode(3));
    EXPECT_EQ(Names(catalogue.GetModeValues()), wxSplit("IHPH,UHAM,UTRMS", ','));
    EXPECT_EQ(Names(catalogue.GetValueList()), wxSplit("DATE_MS,TIME_MS,IHPH,UHAM,UTRMS", ','));
    EXPECT_EQ(Names(catalogue.GetSelectableValues()), wxSplit("DATE_MS,TIME_MS", ','));

    // Another firmware is another device: read again, and now nothing is there.
    catalogue.SetDevice(Device("KMX8", "4.100"), KMXMeasuringMode(3));
    EXPECT_TRUE(catalogue.GetModeValues().empty());
    EXPECT_EQ(catalogue.GetDeviceValues().GetCount(), 0u);

    // Clear drops the command list along with the values, so SetCommandList is needed again before
    // instrument values can return. The pseudo values survive.
    catalogue.Clear();
    EXPECT_FALSE(catalogue.HasDeviceCommands());
    EXPECT_TRUE(catalogue.GetValueList().empty());
    EXPECT_EQ(catalogue.GetPseudoValues().size(), 2u);
}

// Viewing a recording puts its values in place of the instrument's; when the viewing ends the
// instrument's values are back, with the instrument still connected or after it was lost (the
// catalogue emptied) and connected again.
TEST_F(ValueCatalogue, AfterViewingTheInstrumentsValuesAreBack)
{
    KMXValueCatalogue catalogue;
    catalogue.SetCommandList(m_header);
    catalogue.SetDevice(Device("KMX8"), KMXMeasuringMode(0));
    const wxArrayString live = Names(catalogue.GetValueList());
    const wxArrayString selectable = Names(catalogue.GetSelectableValues());
    // The expected lists come from the catalogue itself, so this check keeps a list without
    // instrument values from passing as a match later.
    ASSERT_TRUE(live.Index("UTRMS") != wxNOT_FOUND);
    std::vector<WTRequest> recorded(1);
    recorded[0].Set("UHAM", "UHAM", KMXModeSet("3"), 2, "V", 3, 0, 9);

    // The second round starts where the first one ended, with the instrument's values restored.
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "instrument lost meanwhile" : "instrument connected");
        catalogue.ClearValueList();
        catalogue.SetRecordedValues(recorded);
        ASSERT_EQ(Names(catalogue.GetSelectableValues()), wxSplit("UHAM", ','));
        if (lost) {
            catalogue.Clear();
            // Without the command list, which Clear has removed, SetDevice would bring back the
            // pseudo values alone.
            catalogue.SetCommandList(m_header);
        }
        // Device and mode are the same as before the viewing. With the instrument still connected,
        // SetDevice must not skip the rebuild just because neither has changed.
        catalogue.SetDevice(Device("KMX8"), KMXMeasuringMode(0));
        EXPECT_EQ(Names(catalogue.GetValueList()), live);
        EXPECT_EQ(Names(catalogue.GetSelectableValues()), selectable);
    }
}

TEST_F(ValueCatalogue, GermanDescriptionsFollowTheApplicationLanguage)
{
    // Created before the catalogue, so the language is already German when SetDevice reads the
    // descriptions.
    ScopedContext german(m_dir, "de");
    KMXValueCatalogue catalogue;
    catalogue.SetCommandList(m_header);
    catalogue.SetDevice(Device("KMX8"), KMXMeasuringMode(0));
    ASSERT_FALSE(catalogue.GetModeValues().empty());
    EXPECT_EQ(catalogue.GetModeValues()[0].GetValue().GetAbstract(), wxString::FromUTF8("über PHI"));
}

TEST(ValueCatalogueScript, ParsesScriptVariables)
{
    KMXValueCatalogue catalogue;
    // The position in the answer is the variable's index, and empty parts count: Eff stands third
    // and gets "VAR? (2:2)", although it is only the second entry returned. The text before the
    // dot is the name, the text after it the unit.
    const KMXValueEntryArray vars = catalogue.ParseScriptVariables("\"U1.V\",\"\",\"Eff.%\"");
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].GetValue().GetName(), "U1");
    EXPECT_EQ(vars[0].GetValue().GetUnit(), "V");
    EXPECT_EQ(vars[0].GetQuery(), "VAR? (0:0)");
    EXPECT_EQ(vars[0].GetValue().GetListFirst(), 0);
    EXPECT_EQ(vars[0].GetValue().GetDatatype(), 2);
    EXPECT_EQ(vars[0].GetValue().GetModes().GetMask(), 31u);
    EXPECT_EQ(vars[1].GetValue().GetName(), "Eff");
    EXPECT_EQ(vars[1].GetValue().GetUnit(), "%");
    EXPECT_EQ(vars[1].GetQuery(), "VAR? (2:2)");
    EXPECT_EQ(vars[1].GetValue().GetListLast(), 2);

    // "a,,b," returns two entries, the last with index 2, since the gap is counted but gives no
    // entry. Commas alone give none.
    const struct {
        const char* answer;
        size_t count;
        const char* last;
    } cases[] = {{"", 0, ""},           {",,,", 0, ""},         {"x", 1, "VAR? (0:0)"},
                 {"a,,b,", 2, "VAR? (2:2)"}, {"a.b.c", 1, "VAR? (0:0)"}};
    for (const auto& c : cases) {
        const KMXValueEntryArray parsed = catalogue.ParseScriptVariables(c.answer);
        ASSERT_EQ(parsed.size(), c.count) << c.answer;
        // back() on an empty array is undefined, so the query is compared only where an entry is
        // expected.
        if (c.count) {
            EXPECT_EQ(parsed.back().GetQuery(), c.last) << c.answer;
        }
    }
    // The unit ends at the second dot, so c is dropped.
    EXPECT_EQ(catalogue.ParseScriptVariables("a.b.c")[0].GetValue().GetUnit(), "b");
}

TEST_F(ValueCatalogue, KMX2HasAtMostEightScriptVariables)
{
    const wxString ten = "v0,v1,v2,v3,v4,v5,v6,v7,v8,v9";
    // This catalogue is given no device, so all ten names are kept; the limit depends on the
    // stored model and not on the answer.
    KMXValueCatalogue kmx8;
    EXPECT_EQ(kmx8.ParseScriptVariables(ten).size(), 10u);

    KMXValueCatalogue kmx2;
    kmx2.SetCommandList(m_header);
    // The command list is needed for the device to be stored at all, and the missing table does
    // not prevent that. From then on the names after v7 are cut off.
    kmx2.SetDevice(Device("KMX2"), KMXMeasuringMode(0)); // no KMX2 table here: no values
    EXPECT_EQ(kmx2.GetDevice().GetModel(), "KMX2");
    const KMXValueEntryArray vars = kmx2.ParseScriptVariables(ten);
    ASSERT_EQ(vars.size(), 8u);
    EXPECT_EQ(vars.back().GetValue().GetName(), "v7");
}

TEST(ValueCatalogueScript, UpdateReportsRemovedAndMovedVariables)
{
    KMXValueCatalogue catalogue;
    KMXValueEntryArray removed, changed;
    // True means that no known variable was lost or moved. New ones do not count against it, so
    // the first call succeeds, and the quotes in the second make no difference.
    EXPECT_TRUE(catalogue.UpdateScriptVariables("a,b,c", removed, changed));
    EXPECT_EQ(Names(catalogue.GetValueList()), wxSplit("DATE_MS,TIME_MS,a,b,c", ','));
    EXPECT_TRUE(catalogue.UpdateScriptVariables("\"a\",\"b\",\"c\"", removed, changed));

    // The old positions are a 0, b 1 and c 2. In "b,a" the c is gone, and a and b have swapped, so
    // both are reported as changed: their old queries by index would now read the other variable.
    EXPECT_FALSE(catalogue.UpdateScriptVariables("b,a", removed, changed));
    EXPECT_EQ(Names(removed), wxSplit("c", ','));
    EXPECT_EQ(Names(changed), wxSplit("a,b", ','));
    EXPECT_EQ(changed[0].GetQuery(), "VAR? (0:0)"); // the old entry is reported
    // The new variables are taken over despite the false result, which reports the loss and does
    // not reject the update.
    EXPECT_EQ(Names(catalogue.GetScriptVariables()), wxSplit("b,a", ','));
    EXPECT_EQ(Names(catalogue.GetSelectableValues()), wxSplit("DATE_MS,TIME_MS,b,a", ','));
}

TEST(ValueCatalogueRecording, RecordedValuesReplaceTheLists)
{
    KMXValueCatalogue catalogue;
    std::vector<WTRequest> requests(2);
    requests[0].Set("UHAM", "UHAM", KMXModeSet("3"), 2, "V", 3, 0, 9);
    requests[1].Set("DATE_MS", "*TST? 20", KMXModeSet(31), 6, "", -1, -1, -1);
    catalogue.SetRecordedValues(requests);
    // The pseudo values are not put in front of a recording; DATE_MS is listed because it was one
    // of the recorded requests.
    ASSERT_EQ(catalogue.GetValueList().size(), 2u);
    const KMXValueEntry& harm = catalogue.GetValueList()[0];
    EXPECT_EQ(harm.GetQuery(), "UHAM");
    // The recorded channel 3 becomes the suffix count of the entry, which then reaches up to the
    // recorded channel.
    EXPECT_EQ(harm.GetValue().GetSuffixCount(), 3);
    EXPECT_EQ(harm.GetValue().GetListFirst(), 0);
    EXPECT_EQ(harm.GetValue().GetListLast(), 9);
    EXPECT_EQ(harm.GetValue().GetUnit(), "V");
    // The request had mode 3 alone, but the entry gets all five modes, so the measuring mode does
    // not limit recorded values.
    EXPECT_EQ(harm.GetValue().GetModes().GetMask(), 31u);
    EXPECT_EQ(Names(catalogue.GetSelectableValues()), wxSplit("UHAM,DATE_MS", ','));

    // A request made from an entry carries the entry's query and value description.
    WTRequest request;
    EXPECT_TRUE(request.SetFromValue(catalogue.GetPseudoValues()[1], 2, 4, 5));
    EXPECT_EQ(request.GetValue(), "TIME_MS");
    EXPECT_EQ(request.GetRequestString(), "*TST? 21");
    EXPECT_EQ(request.GetDatatype(), 7);
    EXPECT_EQ(request.GetModes().GetMask(), 31u);
    EXPECT_EQ(request.GetChannel(), 2);
    EXPECT_EQ(request.GetMaxList(), 5);

    // This empties the value list alone; the two selectable entries remain.
    catalogue.ClearValueList();
    EXPECT_TRUE(catalogue.GetValueList().empty());
    EXPECT_EQ(catalogue.GetSelectableValues().size(), 2u);
}

TEST(ValueCatalogueEntry, EqualByExactName)
{
    // Equality looks at the name alone: b differs from a in query, unit, modes and datatype and
    // still matches, while c repeats a's data under a lower-case name and does not.
    KMXValueEntry a(KMXMeasuringValue("UTRMS", "", "", "0", 8, 0, "", "V", "", 2), "x");
    KMXValueEntry b(KMXMeasuringValue("UTRMS", "s", "t", "3", 1, 0, "", "A", "", 1), "y");
    KMXValueEntry c(KMXMeasuringValue("utrms", "", "", "0", 8, 0, "", "V", "", 2), "x");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    KMXValueEntry empty;
    EXPECT_EQ(empty.GetValue().GetType(), "r");
    EXPECT_TRUE(empty.GetQuery().empty());
}

} // namespace
