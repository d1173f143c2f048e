// The report of each model, written by the report thread from the shipped templates with the
// simulator in a known state, read back from the saved PDF.
#include "service/KMXConfigCore.h"
#include "service/KMXReportThread.h"
#include "service/tests/ReportSimFixture.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <functional>
#include <map>
#include <regex>
#include <set>

using namespace ovk;
using namespace reporttest;

namespace {

const char* const kModels[] = {"KMX2", "KMX6", "KMX8"};
const char* const kLanguages[] = {"en", "de"};

// The settings the instrument's menu pages show, by command header ("MODE", "UAM1"): the
// label of each option of a choice by the value it sets, and "1" of a check box (its "0"
// being unchecked).
std::map<std::string, std::map<std::string, std::string>> MenuValueNames(KMXConfigDevice& device)
{
    std::map<std::string, std::map<std::string, std::string>> names;
    const std::regex option(R"(OPTION LABEL='([^']*)' IFACE='([A-Z0-9*]+) ([^'@]+)')");
    const std::regex check(R"(CHECK ID=[0-9]+ LABEL='([^']*)' VALUE=[0-9]+ IFACE='([A-Z0-9*]+)@')");
    for (int page = 13; page <= 16; ++page) {
        wxString answer;
        EXPECT_EQ(device.Query(wxString::Format("*TST? %d", page), answer), 0) << page;
        const std::string text = answer.utf8_string();
        for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
            names[(*it)[2].str()][(*it)[3].str()] = (*it)[1].str();
        for (std::sregex_iterator it(text.begin(), text.end(), check), end; it != end; ++it)
            names[(*it)[2].str()]["1"] = (*it)[1].str();
    }
    return names;
}

// The shipped report of each model in each language: body runs with the instrument connected
// and the report's language loaded, and the link is closed after it.
class Reports : public Walk
{
protected:
    void EachModelAndLanguage(
        const std::function<void(const std::string& model, const std::string& language)>& body)
    {
        for (const char* model : kModels) {
            for (const char* language : kLanguages) {
                SCOPED_TRACE(std::string(model) + " " + language);
                GermanTexts texts(std::string(language) == "de");
                Connect(model);
                body(model, language);
                device.reset();
            }
        }
    }
};

} // namespace

// Each translation table of a shipped template whose setting the instrument's menu pages show
// names every value as those pages do: a choice by its option's label, a check box as on or
// off. The report's answers are English (the configuration core's report language), so the
// templates hold no other texts. The KMX8's synchronisation is a channel (the answer halved),
// whatever its page offers.
TEST_F(Walk, EveryTranslationTableNamesTheValuesAsTheInstrumentsMenu)
{
    const wxString archive = wxString::FromUTF8(std::getenv("WT_APP_DIR")) + "/dist/kmxconfig.rsc";
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const bool kmx8 = std::string(model) == "KMX8";
        Connect(model);
        const auto menu = MenuValueNames(*device);
        ASSERT_EQ(menu.count("MODE"), 1u);
        ASSERT_EQ(menu.at("MODE").size(), 5u) << "the five measuring modes";
        wxString text;
        ASSERT_TRUE(
            KMXReportThread::ReadTemplate(archive, KMXReportThread::TemplateName(model), text));
        EXPECT_FALSE(text.Contains("`")) << "a display text in a language the report never prints";
        std::set<std::string> checked;
        for (const wxString& line : wxSplit(text, '\n', '\0')) {
            const size_t equals = line.rfind('=');
            if (line.StartsWith(";") || !line.Contains("$(") || equals == wxString::npos)
                continue;
            // The header the entry asks, as the menu page sets it for channel 1.
            wxString header = line.Mid(equals + 1).BeforeFirst('?');
            header.Replace("$X", "1");
            const wxString key = KMXReportWalk::PrintedName(line.Left(equals));
            if (kmx8 && header == "SYNC") {
                for (int channel = 1; channel <= 8; ++channel) {
                    for (int answer : {2 * channel, 2 * channel + 1})
                        EXPECT_EQ(KMXReportWalk::TranslateAnswer(key, wxString::Format("%d", answer), "en"),
                                  wxString::Format("%d", channel));
                }
                EXPECT_TRUE(key.StartsWith("Synchronisation channel$(")) << key;
                checked.insert("SYNC");
                continue;
            }
            const auto shown = menu.find(header.utf8_string());
            if (shown == menu.end())
                continue;
            const bool box = shown->second.size() == 1 && shown->second.count("1") == 1;
            std::map<std::string, std::string> expected = shown->second;
            if (box)
                expected = {{"0", "off"}, {"1", "on"}};
            for (const auto& [value, name] : expected) {
                SCOPED_TRACE(line.utf8_string() + " answer " + value);
                EXPECT_EQ(KMXReportWalk::TranslateAnswer(key, value, KMXConfigCore().GetLanguage()).utf8_string(),
                          name);
            }
            checked.insert(header.utf8_string());
        }
        EXPECT_EQ(checked, (std::set<std::string>{"IAM1", "MODE", "SYNC", "UAM1"}));
        device.reset();
    }
}

// The report sent to the service says what the instrument was set to: the measuring mode and
// the other settings set away from their defaults, with the labels the report prints them with.
TEST_F(Reports, TheReportOfEachModelNamesTheInstrumentsSettings)
{
    EachModelAndLanguage([this](const std::string& model, const std::string&) {
        const bool kmx8 = model == "KMX8";
        // On the KMX8 "SYNC 4" is channel 2; elsewhere synchronisation is on or off.
        for (const char* command : {"MODE 3", kmx8 ? "SYNC 4" : "SYNC 0", "UAM1 0", "IAM1 0", "URNG1 600",
                                    "IRNG1 10", "UAM1 1", "FILT 3", "CYCL 2.5", "TIME 15,30,12"})
            device->SendCommand(command);
        if (model == "KMX6")
            device->SendCommand("WIRE 3");
        if (kmx8)
            device->SendCommand("WIRE 3 0");
        wxArrayString sender;
        for (size_t i = 0; i < KMXReportForm::kFieldCount; ++i)
            sender.Add(wxString::Format("Sender %zu", i));
        const std::string pdf = TempPath(model + "-settings.pdf");
        ASSERT_EQ(WriteShippedReport(*device, pdf, sender), 0);

        // The fixed part is in the program's language, the template's answers in English.
        const wxString text = Flat(PdfText(pdf, "-raw")) + " ";
        std::vector<wxString> expected = {
            wxGetTranslation("Time from KMX:"),
            "Measuring mode: Harmonics ",
            kmx8 ? "Synchronisation channel: 2 " : "Synchronise to the line frequency: off ",
            "Cycle time [s]: 2.5 ",
            "Filter: 3 ",
        };
        if (model == "KMX6")
            expected.push_back("Wiring: 3 ");
        expected.push_back("Channel 01");
        expected.push_back("Voltage range [V]: 600 ");
        expected.push_back("Current range [A]: 10 ");
        expected.push_back("Voltage auto range: on ");
        expected.push_back("Current auto range: off ");
        for (const wxString& label : expected)
            EXPECT_TRUE(text.Contains(label)) << label.utf8_string() << "\n" << text.utf8_string();
        wxString missing;
        EXPECT_TRUE(InOrder(text, {expected.front(), expected.back()}, &missing))
            << missing.utf8_string();
        // The instrument's clock as a time of day, never as the comma list it answers.
        const std::string flat = text.utf8_string();
        EXPECT_TRUE(std::regex_search(flat, std::regex(", 15:3[01]:[0-9][0-9] "))) << flat;
        EXPECT_FALSE(std::regex_search(flat, std::regex("[0-9][0-9],[0-9][0-9],[0-9][0-9]"))) << flat;
        EXPECT_FALSE(text.Contains("Synchronise to the line frequency: 4"));
        ::unlink(pdf.c_str());
    });
}

// An instrument that answers a range with its place in the Ranges page's list (2 of 150, 300,
// 600, 1000 V; 3 of 1, 5, 10, 32 A) is printed with the range that page names there, as the
// setup window shows it; a channel answering the range itself keeps it, and a read error stays
// one.
TEST_F(Reports, ARangeAnsweredByItsPlaceIsNamedAsTheRangesPageNamesIt)
{
    GermanTexts texts(false);
    Connect("KMX6");
    device->SendCommand("UAM1 0");
    device->SendCommand("IAM1 0");
    device->SendCommand("URNG2 600");
    core->SetSetting("URNG1", "2");
    core->SetSetting("IRNG1", "3");
    const std::string pdf = TempPath("KMX6-range-places.pdf");
    ASSERT_EQ(WriteShippedReport(*device, pdf, wxArrayString()), 0);
    const wxString text = Flat(PdfText(pdf, "-raw")) + " ";
    wxString missing;
    EXPECT_TRUE(InOrder(text,
                        {"Channel 01", "Voltage range [V]: 600 ", "Current range [A]: 32 ", "Channel 02",
                         "Voltage range [V]: 600 ", "Group A", "Voltage range of the first channel [V]: 600 ",
                         "Current range of the first channel [A]: 32 "},
                        &missing))
        << missing.utf8_string() << "\n" << text.utf8_string();
    for (const char* place : {"Voltage range [V]: 2 ", "Current range [A]: 3 "})
        EXPECT_FALSE(text.Contains(place)) << place;
    ::unlink(pdf.c_str());
}

// An instrument whose Ranges page names each range with its unit: every model's report, in
// either language, prints a range once with its unit, the one its label carries, on every
// channel and wiring group.
TEST_F(Reports, ARangeThePageNamesWithItsUnitCarriesItOnce)
{
    core->SetRangeLabelsWithUnit(true);
    EachModelAndLanguage([this](const std::string& model, const std::string& language) {
        for (const char* command : {"UAM1 0", "IAM1 0", "URNG1 600", "IRNG1 10", "UAM2 0", "URNG2 150"})
            device->SendCommand(command);
        if (model == "KMX6")
            device->SendCommand("WIRE 3");
        if (model == "KMX8")
            device->SendCommand("WIRE 3 0");
        const std::string pdf = TempPath(model + "-" + language + "-range-units.pdf");
        ASSERT_EQ(WriteShippedReport(*device, pdf, wxArrayString()), 0);
        const wxString text = Flat(PdfText(pdf, "-raw")) + " ";
        std::vector<wxString> expected = {"Channel 01", "Voltage range [V]: 600 ", "Current range [A]: 10 "};
        if (model != "KMX2") {
            expected.insert(expected.end(), {"Channel 02", "Voltage range [V]: 150 ", "Group A",
                                             "Voltage range of the first channel [V]: 600 "});
        }
        if (model == "KMX6")
            expected.push_back("Current range of the first channel [A]: 10 ");
        wxString missing;
        EXPECT_TRUE(InOrder(text, expected, &missing)) << missing.utf8_string() << "\n" << text.utf8_string();
        const std::string flat = text.utf8_string();
        EXPECT_FALSE(std::regex_search(flat, std::regex(R"(\[V\]: [0-9]+ ?V )"))) << flat;
        EXPECT_FALSE(std::regex_search(flat, std::regex(R"(\[A\]: [0-9]+ ?A )"))) << flat;
        if (const char* keep = std::getenv("WT_SCREENSHOT_DIR"))
            wxCopyFile(pdf, std::string(keep) + "/report-range-units-" + model + "-" + language + ".pdf");
        ::unlink(pdf.c_str());
    });
}

namespace {

// A text of words with umlauts and single blanks, some n characters long, ending in marker.
wxString Words(size_t n, const wxString& marker)
{
    static const char* const kWords[] = {"Mess",     "technik", "Prüf",  "stand",  "Oberschwingung",
                                         "Leistung", "Süd",     "Größe", "Anlage", "Werk"};
    wxString out;
    for (size_t i = 0; out.length() + marker.length() + 1 < n; ++i)
        out += wxString::FromUTF8(kWords[i % 10]) +
               wxString::FromUTF8(kWords[(i * 7 + 3) % 10]).Lower() + " ";
    return out + marker;
}

} // namespace

// The form's one-line fields and the service address of the settings take texts of any
// length, in both columns at once: every text is in the report whole, nothing reaches past the
// page or out of its column, and an e-mail address without a blank is broken before one of its
// dots, at-sign or hyphens (or, with none, where its line is full).
TEST_F(Reports, LongTextsInBothAddressColumnsArePrintedWholeWithinThePage)
{
    const wxString email =
        "hans-juergen.mustermann-schmidt@elektrizitaets-messgeraete-gmbh.example.com";
    wxArrayString sender;
    sender.Add(Words(120, "NameEnd"));
    sender.Add(Words(200, "CompanyEnd"));
    // One field far longer than any address: the column takes it all the same.
    sender.Add(Words(1000, "StreetEnd"));
    sender.Add(Words(70, "CityEnd"));
    sender.Add(Words(66, "CountryEnd"));
    sender.Add(
        "+49 (0) 221 / 123 456 789 - 1000 Zentrale, Durchwahl Service-Abteilung 4711 TelEnd");
    sender.Add(
        "+49 (0) 221 / 123 456 789 - 2000 Zentrale, Durchwahl Service-Abteilung 4712 FaxEnd");
    sender.Add(email);
    sender.Add("2026-01-02");
    sender.Add("2026-03-04");
    sender.Add(Words(1500, "DescriptionEnd"));
    KMXServiceAddress service;
    service.company = Words(127, "ServiceCompanyEnd");
    service.street = Words(1000, "ServiceStreetEnd");
    service.town = Words(98, "ServiceTownEnd");
    service.country = Words(270, "ServiceCountryEnd");
    service.phone = Words(210, "ServicePhoneEnd");
    service.fax = "+49 221 0";
    // 104 characters and not one to break at.
    service.email = wxString('k', 92) + "@example.com";
    EachModelAndLanguage([&](const std::string& model, const std::string& language) {
        const std::string pdf = TempPath(model + "-" + language + "-sender.pdf");
        ASSERT_EQ(WriteShippedReport(*device, pdf, sender, &service), 0);
        const int pages = std::atoi(PdfInfo(pdf).substr(PdfInfo(pdf).find("Pages:") + 6).c_str());
        EXPECT_GE(pages, 3);
        EXPECT_LE(pages, 12) << "a page count in proportion to the texts";

        const std::vector<PdfWord> words = PdfWords(pdf);
        for (const PdfWord& w : words) {
            EXPECT_GE(w.xMin, 10 - 0.5) << w.text;
            EXPECT_LE(w.xMax, 210 - 10 + 0.5)
                << "\"" << w.text << "\" on page " << w.page << " past the margin";
        }
        EXPECT_EQ(Overlap(words), "");
        const AddressBlock block = ReadAddressBlock(
            words, 85.5, Flat(wxGetTranslation("Exact problem description")).BeforeFirst(' ').utf8_string(),
            wxGetTranslation("To").utf8_string());
        for (const PdfWord& w : block.left)
            EXPECT_LE(w.xMax, 86.5) << "\"" << w.text << "\" leaves the \"To\" column";
        for (const PdfWord& w : block.right)
            EXPECT_LE(w.xMax, 181.5) << "\"" << w.text << "\" leaves the \"From\" column";
        wxString to = wxGetTranslation("To");
        for (const wxString* line : {&service.company, &service.street, &service.town, &service.country,
                                     &service.phone, &service.fax, &service.email})
            to += " " + *line;
        wxString from = wxGetTranslation("From");
        const char* const labels[8] = {"Name", "Company", "Street", "City", "Country", "Tel", "Fax", "E-mail"};
        for (int i = 0; i < 8; ++i)
            from += " " + wxGetTranslation(labels[i]) + ": " + sender[i];
        EXPECT_EQ(Unblanked(block.Text(false)), Unblanked(to)) << "the \"To\" column whole, in order";
        EXPECT_EQ(Unblanked(block.Text(true)), Unblanked(from)) << "the \"From\" column whole, in order";
        EXPECT_TRUE(Flat(block.Text(true)).Contains(Flat(wxGetTranslation("Street") + ": " + sender[2])))
            << "broken at its blanks only";
        EXPECT_TRUE(Flat(PdfText(pdf, "-raw")).Contains(Flat(sender[10]))) << "the description";

        // The address's lines: each one after the first starts with one of its separators.
        std::vector<wxString> pieces;
        bool in = false;
        for (const PdfWord& w : block.right) {
            const wxString word = wxString::FromUTF8(w.text);
            if (in)
                pieces.push_back(word);
            if (word == wxGetTranslation("E-mail") + ":")
                in = true;
        }
        ASSERT_GT(pieces.size(), 1u) << "wider than its line: broken";
        wxString joined;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                EXPECT_TRUE(wxString("@.-").Contains(pieces[i].Left(1))) << "broken before \"" << pieces[i] << "\"";
            }
            joined += pieces[i];
        }
        EXPECT_EQ(joined, email);
        if (const char* keep = std::getenv("WT_SCREENSHOT_DIR"))
            wxCopyFile(pdf,
                       std::string(keep) + "/report-sender-" + model + "-" + language + ".pdf");
        ::unlink(pdf.c_str());
    });
}
