/*
 * Walks report templates against a simulated instrument and checks what is printed, from the
 * translation of one answer up to the finished PDF. In the Walk tests Connect comes first,
 * SendCommand sets the state that is read back, and Run returns one string for a heading ("# text
 * @16") or a table, its cells joined by "|" and padded to rows of eight. The tests of the whole
 * job let KMXReportThread fill the report, wait for its end event and then call Finish, which
 * saves the file and hands it to a starter function, so no real viewer opens.
 */
#include "service/KMXReportJob.h"
#include "service/tests/ReportSimFixture.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <regex>

using namespace ovk;
using namespace reporttest;

TEST(ReportTranslation, TablesMapAnswersInBothLanguages)
{
    // A key carries its table of answers between "$(" and ")$", with "/" between the items and a
    // backquote between the English and the German text.
    struct Case
    {
        const char* key;
        const char* answer;
        // "de_DE" selects the same texts as "de", so a full locale name can be passed.
        const char* language;
        const char* shown;
    } cases[] = {
        {"Sync$(0=off`aus/1=on`ein)$", "1", "en", "on"},
        {"Sync$(0=off`aus/1=on`ein)$", "1", "de", "ein"},
        {"Sync$(0=off`aus/1=on`ein)$", "0", "de_DE", "aus"},
        {"Sync$(0=off`aus/1=on`ein)$", "2", "de", "2"},             // no item: as it came
        {"Sync$(0=off/1=on)$", "read error", "en", "read error"},    // likewise
        {"Sync$(0=off/read error=not read)$", "read error", "en", "not read"},
        {"Sync$(auto/1=on)$", "auto", "en", "auto"},                 // an item without "="
        {"Sync$(0=off)$", "0 ", "en", "0 "},                         // compared exactly
        {"Plain", "7", "de", "7"},
        {"Grüße$(1=größer`größer als)$", "1", "de", "größer als"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KMXReportWalk::TranslateAnswer(wxString::FromUTF8(c.key), wxString::FromUTF8(c.answer), c.language)
                      .utf8_string(),
                  c.shown)
            << c.key << " / " << c.answer << " / " << c.language;
}

// A range the Ranges page names with its unit is printed once with it: beside a label that
// carries the unit, as the number alone.
TEST(ReportRangeNames, TheLabelsUnitIsNotPrintedTwice)
{
    // The name loses its unit only if it is one number, an optional blank (a no-break one too) and
    // exactly the unit in the label's brackets. "20 mA" beside "[A]" stays whole, because cutting
    // the "A" or the "mA" would print a wrong range. Comma and point both work as decimal sign,
    // but "600." does not count as a number.
    struct Case
    {
        const char* label;
        const char* name;
        const char* shown;
    } cases[] = {
        {"Voltage range [V]", "600 V", "600"},
        {"Current range [A]", "20 A", "20"},
        {"Voltage range of the first channel [V]", "1000 V", "1000"},
        {"Current range [A]", "0,5 A", "0,5"},
        {"Current range [A]", "2.5A", "2.5"},
        {"Voltage range [V]", "600\u00a0V", "600"},
        {"Range [mV]", "300 mV", "300"},
        {"Voltage range [V]", "600", "600"},                   // the page names the number alone
        {"Voltage range", "600 V", "600 V"},                   // the label carries no unit
        {"Range []", "600 V", "600 V"},
        {"Current range [A]", "20 mA", "20 mA"},               // another unit, ending alike
        {"Current range [A]", "10 V", "10 V"},
        {"Voltage range [V]", "1.5 kV", "1.5 kV"},
        {"Voltage range [V]", "High-voltage input 1000 V", "High-voltage input 1000 V"},
        {"Voltage range [V]", "600 V / 1 kV", "600 V / 1 kV"},
        {"Voltage range [V]", "V", "V"},
        {"Voltage range [V]", "600. V", "600. V"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KMXReportWalk::WithoutLabelUnit(wxString::FromUTF8(c.label), wxString::FromUTF8(c.name)).utf8_string(),
                  c.shown)
            << c.label << " / " << c.name;
}

TEST_F(Walk, OrderPrefixesBreaksVerbatimEmptyValuesAndTranslation)
{
    KMXLinkLimits::Set(Short()); // NOPE? is never answered
    Connect("KMX6");
    // These set the answers the template gets: SYNC? gives 1, and the 0.5 of CYCL? matches the
    // first item of the Cycle table.
    device->SendCommand("SYNC 1");
    device->SendCommand("CYCL 0.5");
    // The text up to "$#" only orders the entries and is not printed. In a template the answer
    // tables use "::" and "|" where TranslateAnswer takes "=" and "/", since in a configuration
    // file "=" ends the key and "/" separates groups, as in "first/Sub".
    const char* templ = "[02$#Second]\n"
                        "only=SYNC?\n"
                        "[Beta]\n"
                        "[alpha]\n"
                        "[01$#first]\n"
                        "z$#Zeta=$VERBATIM\n"
                        "a$#Alpha=SYNC?\n"
                        "m$#Empty=\n"
                        "c$#Cycle$(0.5::half`halb|1::one`eins)$=CYCL?\n"
                        "q$#Gone=NOPE?\n"
                        "[01$#first/Sub]\n"
                        "x=SYNC?\n"
                        "[Breaks]\n"
                        "0$BREAK=\n"
                        "1=SYNC?\n"
                        "2$BREAK=\n"
                        "3=SYNC?\n4=SYNC?\n5=SYNC?\n6=SYNC?\n"
                        "7$BREAK=\n"
                        "8=SYNC?\n";
    // Groups come sorted without regard to case, numbered ones first, and a subgroup follows its
    // parent at 14. Empty, with nothing after "=", vanishes, while Zeta's $VERBATIM prints the
    // label without a value. A break pads only a row that has been begun: the one at the start and
    // the one after the four pairs 3 to 6 make no empty row.
    EXPECT_EQ(Run(templ), (Lines{"# first @16",
                                 "Alpha: |1 |Cycle: |half |Gone: |read error |Zeta: |",
                                 "# Sub @14",
                                 "x: |1 ||||||",
                                 "# Second @16",
                                 "only: |1 ||||||",
                                 "# alpha @16",
                                 "# Beta @16",
                                 "# Breaks @16",
                                 "1: |1 ||||||" "|3: |1 |4: |1 |5: |1 |6: |1 " "|8: |1 ||||||"}));
    // Index 1 is the table below the first heading. Only the text from the answer table changes
    // with the language; "read error" stays as it is.
    const Lines german = Run(templ, "de");
    EXPECT_EQ(german[1], "Alpha: |1 |Cycle: |halb |Gone: |read error |Zeta: |");
}

TEST_F(Walk, ChannelGroupsAreClonedForEveryChannelOrOnlyUpToEight)
{
    KMXLinkLimits::Set(Short()); // an inner group asks what is never answered
    Connect("KMX8");
    core->SetFittedChannels({1, 2, 3, 4});
    device->SendCommand("WIRE 2 0"); // channels 9, 10 and the sums 15, 16; group 1 adds 17
    // "$!>8" in the group name limits the clones to channel numbers up to 8 and is not printed, so
    // channels 9 and 10 and the sums get no section from this template.
    const char* low = "[Channel $X$!>8]\n"
                      "10$#Sensor=IDNI$X?\n"
                      "20$#Note=$VERBATIM\n"
                      "[Channel $X$!>8/Inner]\n"
                      "raw=IDNI$X?\n"
                      "[Zlast]\n";
    // The clones stand where the template's group stood, ahead of Zlast. Inner is printed once,
    // below the first channel, and its $X is not replaced by a channel number, so its query gets
    // no answer.
    EXPECT_EQ(Run(low), (Lines{"# Channel 01 @16", "Sensor: |Power channel 1 |Note: |||||", "# Inner @14",
                               "raw: |read error ||||||", "# Channel 02 @16", "Sensor: |Power channel 2 |Note: |||||",
                               "# Channel 03 @16", "Sensor: |Power channel 3 |Note: |||||", "# Channel 04 @16",
                               "Sensor: |Power channel 4 |Note: |||||", "# Zlast @16"}));

    // Without the limit the same wiring gives nine sections: the fitted channels 1 to 4, then 9
    // and 10, then the sums 15 to 17. The tables are dropped, as only the headings count here.
    Lines headings;
    for (const std::string& line : Run("[Channel $X]\n10$#Sensor=IDNI$X?\n"))
        if (line[0] == '#')
            headings.push_back(line);
    EXPECT_EQ(headings, (Lines{"# Channel 01 @16", "# Channel 02 @16", "# Channel 03 @16", "# Channel 04 @16",
                               "# Channel 09 @16", "# Channel 10 @16", "# Channel 15 @16", "# Channel 16 @16",
                               "# Channel 17 @16"}));
}

TEST_F(Walk, WiringGroupsAreClonedWithTheirIndexAndFirstChannel)
{
    KMXLinkLimits::Set(Short()); // WIRE? of the third and fourth group is never answered
    Connect("KMX8");
    device->SendCommand("WIRE 3 0");
    device->SendCommand("WIRE 3 1"); // two groups each: four wiring groups, first channels 1, 8, 5, 4
    // In the heading $X becomes a letter, in a query the group's index counted from 0; the two
    // WIRE commands set 0 and 1, so only A and B have a wiring to report. $Y becomes the group's
    // first channel, which the sensor name in the answer makes visible.
    EXPECT_EQ(Run("[Group $X]\n1$#Wiring=WIRE? $X\n2$#First=IDNI$Y?\n"),
              (Lines{"# Group A @16", "Wiring: |3 |First: |Power channel 1 ||||", "# Group B @16",
                     "Wiring: |3 |First: |Power channel 8 ||||", "# Group C @16",
                     "Wiring: |read error |First: |Power channel 5 ||||", "# Group D @16",
                     "Wiring: |read error |First: |Power channel 4 ||||"}));
}

TEST_F(Walk, OneWiringGroupMakesNoClones)
{
    Connect("KMX6");
    // The single group keeps its section, with $X filled in both in the heading and in the query.
    EXPECT_EQ(Run("[Group $X]\nw=WIRE? $X\n"), (Lines{"# Group A @16", "w: |0 ||||||"}));
}

TEST_F(Walk, TheThreadWritesTheWholeReportAndAModelWithoutTemplateEndsWithTheError)
{
    struct Case
    {
        const char* model;
        // The code and text that the thread gives with its end event: 0 for a finished report, -1
        // if the template could not be read.
        int code;
        const char* text;
    } cases[] = {
        {"KMX6", 0, "Report completed."},
        {"KMX9", 0, "Report completed."}, // no channels known: progress still ends at 100 at most
        {"KMX2", -1, "Error opening configuration file 'dist/kmxconfig.rsc'!"},
    };
    const std::string archive = TempPath("kmxconfig.rsc");
    // There are templates for KMX6 and KMX9 only, so KMX2 fails for want of its entry. The
    // expected error text names dist/kmxconfig.rsc although another archive has been set.
    WriteArchive(archive, {{"kmx6.cfg", "[01$#Settings]\nSync$(0::off`aus|1::on`ein)$=SYNC?\n"
                                        "[Channel $X]\nRange=URNG$X?\nScale=USCA$X?\n"},
                           {"kmx9.cfg", "[A]\na=X?\nb=X?\nc=X?\n[Channel $X]\nd=X?\n"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // KMX9's template asks X?, which is never answered.
        KMXLinkLimits::Set(std::string(c.model) == "KMX9" ? Short() : Generous());
        Connect(c.model);
        const std::string pdf = TempPath(std::string(c.model) + ".pdf");
        wxArrayString sender;
        for (int i = 0; i < 11; ++i)
            sender.Add(wxString::FromUTF8("Größe ") + wxString::Format("%d", i));
        KMXReportJob job(*device, pdf, sender, "de");
        job.SetTemplateArchive(archive);
        Events events;
        ThreadContext context;
        {
            // The thread object lives only in this block and is gone before Finish works on the
            // same job. The wait has to come first, since code and text are read from the end
            // event.
            KMXReportThread thread(&context, job, &events);
            ASSERT_EQ(thread.Start(), 0);
            ASSERT_TRUE(events.WaitEnd());
        }
        EXPECT_EQ(events.code, c.code);
        EXPECT_EQ(events.text.utf8_string(), c.text);
        for (int p : events.progress) {
            EXPECT_GE(p, 0);
            EXPECT_LE(p, 100);
        }
        std::vector<std::vector<std::string>> started;
        // The starter records the command line instead of launching anything and reports success;
        // Finish decides by the code whether it is called at all.
        const auto statuses = job.Finish(events.code, [&started](const std::vector<std::string>& argv) {
            started.push_back(argv);
            return true;
        });
        if (c.code != 0) {
            EXPECT_TRUE(statuses.empty()) << "an unfinished report is not saved";
            EXPECT_FALSE(wxFileExists(pdf));
            EXPECT_TRUE(started.empty());
            continue;
        }
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses[0].first, 100);
        ASSERT_TRUE(wxFileExists(pdf));
        if (std::string(c.model) == "KMX6") {
            const wxString text = PdfText(pdf, "-raw");
            wxString missing;
            // No SYNC command was sent, so the answer is 0, and the job's language "de" picks
            // "aus" from the table.
            EXPECT_TRUE(InOrder(text, {"Function fault at a KMX6", wxString::FromUTF8("Name: Größe 0"), "Settings",
                                       "Sync:", "aus", "Channel 01", "Range:", "Channel 04", "Scale:"},
                                &missing))
                << missing.utf8_string() << "\n" << text.utf8_string();
            // Whether a viewer is installed depends on the machine, so the launch is checked only
            // if one is found. The list then holds the program and the file name.
            if (!PDFReport::FindViewer().empty()) {
                ASSERT_EQ(started.size(), 1u);
                EXPECT_EQ(started[0].size(), 2u);
                EXPECT_EQ(started[0][1], pdf) << "the file is one argument of the viewer, no shell";
            }
        }
        ::unlink(pdf.c_str());
        // Drops the connection, so that the next model starts with a device of its own.
        device.reset();
    }
    ::unlink(archive.c_str());
}

TEST(ReportFileName, CharactersAFileNameCannotHoldAreReplaced)
{
    const wxDateTime when(15, wxDateTime::Dec, 2026, 10, 26, 10);
    // "/", ":" and the backslash turn into "-" and a blank into "_", so "KMX/8" gives "KMX-8" and
    // "12 345" gives "12_345". The time is written with hyphens for its colons.
    const wxString name = KMXReportJob::DefaultFileName("KMX/8", "12:34\\5", when);
    EXPECT_FALSE(name.Contains("/"));
    EXPECT_FALSE(name.Contains(":"));
    EXPECT_FALSE(name.Contains("\\"));
    EXPECT_TRUE(name.StartsWith("KMX-8_SN_12-34-5_")) << name.utf8_string();
    EXPECT_TRUE(name.Contains("10-26-10")) << name.utf8_string();
    EXPECT_TRUE(name.EndsWith(".pdf"));
    EXPECT_FALSE(name.Contains(" ")) << name.utf8_string();
    EXPECT_EQ(KMXReportJob::DefaultFileName("KMX8", "12 345", when), "KMX8_SN_12_345_2026-12-15_10-26-10.pdf");
}

TEST(ReportViewer, AMissingFileOrAViewerThatCannotStartIsReported)
{
    int calls = 0;
    // Refuses to start and counts the tries, which tells a start that failed from one that was not
    // attempted.
    auto starter = [&calls](const std::vector<std::string>&) {
        ++calls;
        return false;
    };
    EXPECT_EQ(PDFReport::OpenInViewer(TempPath("missing.pdf"), starter), PDFReport::kNoFile);
    EXPECT_EQ(calls, 0);
    const std::string pdf = TempPath("present.pdf");
    { wxFFileOutputStream(pdf).Write("%PDF", 4); }
    // An existing program is enough, because the starter does not run it; the variable only has to
    // lead to a viewer that can be found.
    wxSetEnv("WATTORA_PDF_VIEWER", "/bin/true");
    EXPECT_EQ(PDFReport::OpenInViewer(pdf, starter), PDFReport::kStartFailed);
    EXPECT_EQ(calls, 1);
    // A configured path without a program behind it ends in kNoCommand; no other viewer is taken
    // in its place.
    wxSetEnv("WATTORA_PDF_VIEWER", "/no/such/viewer");
    EXPECT_EQ(PDFReport::OpenInViewer(pdf, starter), PDFReport::kNoCommand);
    // The environment belongs to the whole test process, so the setting would otherwise reach the
    // tests that run later.
    wxUnsetEnv("WATTORA_PDF_VIEWER");
    ::unlink(pdf.c_str());
}

TEST_F(Walk, TheShippedTemplatesAskOnlyWhatTheInstrumentAnswers)
{
    // WT_APP_DIR has to be set to the directory above dist, since the archive read here is the
    // shipped one and not one written by the test.
    const wxString archive = wxString::FromUTF8(std::getenv("WT_APP_DIR")) + "/dist/kmxconfig.rsc";
    for (const char* model : {"KMX2", "KMX6", "KMX8"}) {
        SCOPED_TRACE(model);
        Connect(model);
        if (std::string(model) == "KMX8")
            device->SendCommand("WIRE 3 0");
        wxString text;
        ASSERT_TRUE(KMXReportThread::ReadTemplate(archive, KMXReportThread::TemplateName(model), text));
        const Lines lines = Run(text.utf8_str());
        ASSERT_GT(lines.size(), 4u);
        bool channel = false, group = false;
        for (const std::string& line : lines) {
            // A query without an answer ends up as "read error" in a table cell, so searching the
            // printed lines is enough to find one.
            EXPECT_EQ(line.find("read error"), std::string::npos) << line;
            channel = channel || line == "# Channel 01 @16";
            group = group || line == "# Group A @16";
        }
        EXPECT_TRUE(channel);
        // KMX2 is expected to come without a wiring group section, the other two models with one.
        EXPECT_EQ(group, std::string(model) != "KMX2");
        device.reset();
    }
}

TEST_F(Walk, EveryShippedTemplateFitsThePageOnEveryModel)
{
    const wxString archive = wxString::FromUTF8(std::getenv("WT_APP_DIR")) + "/dist/kmxconfig.rsc";
    for (const char* model : {"KMX2", "KMX6", "KMX8"}) {
        for (const char* language : {"en", "de"}) {
            SCOPED_TRACE(std::string(model) + " " + language);
            GermanTexts german(std::string(language) == "de");
            // Makes sure that the German texts are really there in the "de" round; without them
            // the label checks below would look for the wrong language.
            ASSERT_EQ(german.loaded, std::string(language) == "de");
            // A long identity: every field longer than an instrument's own.
            Connect(model, "OVK Mess- und Prueftechnik", "12345678901234567890", "4.0660000000");
            if (std::string(model) != "KMX2")
                device->SendCommand("WIRE 3 0");
            const std::string pdf = TempPath(std::string(model) + "-fit.pdf");
            wxArrayString sender;
            for (int i = 0; i < 11; ++i)
                sender.Add(wxString::FromUTF8("Grüne Meßtechnik ") + wxString::Format("%d", i));
            // Dates typed as sentences: one longer than the page, one longer than its cell.
            sender[8] = wxString::FromUTF8("im Frühjahr vor dem Umzug, genauer weiß es nur der Kollege aus der "
                                           "Werkstatt, der damals die Prüfmittel verwaltet hat");
            sender[9] = wxString::FromUTF8("Sommer 2025 (Außendienst)");
            KMXReportJob job(*device, pdf, sender, language);
            job.SetTemplateArchive(archive);
            Events events;
            ThreadContext context;
            {
                KMXReportThread thread(&context, job, &events);
                ASSERT_EQ(thread.Start(), 0);
                ASSERT_TRUE(events.WaitEnd());
            }
            ASSERT_EQ(events.code, 0) << events.text.utf8_string();
            // The starter only claims success, so the report is saved but no viewer opens.
            job.Finish(events.code, [](const std::vector<std::string>&) { return true; });
            ASSERT_TRUE(wxFileExists(pdf));

            const std::vector<PdfWord> words = PdfWords(pdf);
            ASSERT_GT(words.size(), 100u);
            EXPECT_EQ(Overlap(words), "") << "no two words print over each other";
            const wxString text = PdfText(pdf, "-raw");
            EXPECT_TRUE(text.Contains(std::string(language) == "de" ? wxString::FromUTF8("Datum der letzten Justierung")
                                                                    : wxString("Date of last adjustment")))
                << text.utf8_string();
            // The first and the last words of the long date are both looked for, which shows that
            // it was wrapped and not cut off.
            EXPECT_TRUE(InOrder(text, {wxString::FromUTF8("im Frühjahr"), "verwaltet hat", "12345678901234567890",
                                       "4.0660000000"}))
                << "the long date is printed whole, the identity too\n" << text.utf8_string();
            int sections = 0, autoRanges = 0;
            // Looking one word ahead finds "Channel 01" and "auto range:". The two digits are
            // required so that the word "Channel" elsewhere is not taken for a section. Four
            // sections, for example, need eight auto range labels.
            for (size_t i = 0; i < words.size(); ++i) {
                const PdfWord& w = words[i];
                EXPECT_GE(w.xMin, 10 - 0.5) << w.text;
                EXPECT_LE(w.xMax, 210 - 10 + 0.5) << "\"" << w.text << "\" on page " << w.page << " past the right margin";
                EXPECT_LE(w.yMax, 297) << w.text;
                if (w.text == "Channel" && i + 1 < words.size() && std::regex_match(words[i + 1].text, std::regex("[0-9]{2}")))
                    ++sections;
                if (w.text == "auto" && i + 1 < words.size() && words[i + 1].text == "range:")
                    ++autoRanges;
            }
            EXPECT_GE(sections, 1);
            EXPECT_EQ(autoRanges, 2 * sections) << "both auto range pairs of every channel are printed";
            // With WT_SCREENSHOT_DIR set, the report stays there for a person to look at.
            if (const char* keep = std::getenv("WT_SCREENSHOT_DIR"))
                wxCopyFile(pdf, std::string(keep) + "/report-" + model + "-" + language + ".pdf");
            ::unlink(pdf.c_str());
            device.reset();
        }
    }
}

TEST_F(Walk, AWiringGroupWithoutAKnownFirstChannelIsNotAsked)
{
    Connect("KMX8");
    core->SetFittedChannels({1, 2, 3, 4, 5});
    device->SendCommand("WIRE 3 0");
    device->SendCommand("WIRE 3 1"); // four groups, but no channel 6 to 8 to start the second
    // Connecting and wiring have already sent commands; after clearing, the received text holds
    // only what Run sends.
    core->ClearTranscript();
    const Lines lines = Run("[Group $X]\nFirst=IDNI$Y?\n");
    // Four groups give four headings and four tables in turn, so index 6 is the heading of group D
    // and 7 its table.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6], "# Group D @16");
    EXPECT_EQ(lines[7], "First: |||||||") << "printed without a value";
    const std::string received = core->GetReceived();
    // With $Y replaced by nothing the query would go out as a bare IDNI, so the test looks for
    // that form with and without the question mark.
    EXPECT_EQ(received.find("IDNI\n"), std::string::npos);
    EXPECT_EQ(received.find("IDNI?"), std::string::npos) << "no query without a channel";
}

TEST(ReportJob, AReportThatCannotBeSavedIsAnErrorAndNotShown)
{
    // The device is not connected: Finish needs only the report, and one empty, closed page is
    // enough to try a save.
    KMXConfigDevice device;
    KMXReportJob job(device, wxString::FromUTF8(TempPath("no-such-dir/r.pdf")), wxArrayString());
    job.GetReport().AddPage();
    job.GetReport().Close();
    int started = 0;
    // The starter would succeed if it were called, so a count of 0 shows that Finish stopped at
    // the failed save. The only status then has a negative number, and none about the viewer
    // follows.
    const auto statuses = job.Finish(0, [&started](const std::vector<std::string>&) { return ++started > 0; });
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_LT(statuses[0].first, 0);
    EXPECT_TRUE(statuses[0].second.Contains("could not be saved")) << statuses[0].second.utf8_string();
    EXPECT_EQ(started, 0);
}
