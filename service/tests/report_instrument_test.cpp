// The report of each model, written by the report thread from the shipped templates with the
// simulator in a known state, read back from the saved PDF.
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

// Every run of blanks and line ends as one blank.
wxString Flat(const wxString& text)
{
    wxString out;
    bool blank = false;
    for (wxUniChar c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

wxString Unblanked(const wxString& text)
{
    wxString out;
    for (wxUniChar c : text)
        if (!(c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'))
            out += c;
    return out;
}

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
// off. The German texts are the report's own.
TEST_F(Walk, EveryTranslationTableNamesTheValuesAsTheInstrumentsMenu)
{
    const wxString archive = wxString::FromUTF8(std::getenv("WT_APP_DIR")) + "/dist/kmxconfig.rsc";
    const std::map<std::string, std::string> german = {
        {"Normal", "Normal"},
        {"CE harmonics", "CE-Oberschwingungen"},
        {"Flicker", "Flicker"},
        {"Harmonics", "Oberschwingungen"},
        {"Transients", "Transienten"},
        {"on", "ein"},
        {"off", "aus"},
    };
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        Connect(model);
        const auto menu = MenuValueNames(*device);
        ASSERT_EQ(menu.count("MODE"), 1u);
        ASSERT_EQ(menu.at("MODE").size(), 5u) << "the five measuring modes";
        wxString text;
        ASSERT_TRUE(
            KMXReportThread::ReadTemplate(archive, KMXReportThread::TemplateName(model), text));
        std::set<std::string> checked;
        for (const wxString& line : wxSplit(text, '\n', '\0')) {
            const size_t equals = line.rfind('=');
            if (line.StartsWith(";") || !line.Contains("$(") || equals == wxString::npos)
                continue;
            // The header the entry asks, as the menu page sets it for channel 1.
            wxString header = line.Mid(equals + 1).BeforeFirst('?');
            header.Replace("$X", "1");
            const auto shown = menu.find(header.utf8_string());
            if (shown == menu.end())
                continue;
            const wxString key = KMXReportWalk::PrintedName(line.Left(equals));
            const bool box = shown->second.size() == 1 && shown->second.count("1") == 1;
            std::map<std::string, std::string> expected = shown->second;
            if (box)
                expected = {{"0", "off"}, {"1", "on"}};
            for (const auto& [value, name] : expected) {
                SCOPED_TRACE(line.utf8_string() + " answer " + value);
                EXPECT_EQ(KMXReportWalk::TranslateAnswer(key, value, "en").utf8_string(), name);
                ASSERT_EQ(german.count(name), 1u) << name;
                EXPECT_EQ(KMXReportWalk::TranslateAnswer(key, value, "de").utf8_string(),
                          german.at(name));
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
    EachModelAndLanguage([this](const std::string& model, const std::string& language) {
        const bool de = language == "de";
        for (const char* command : {"MODE 3", "SYNC 0", "UAM1 1", "IAM1 0", "FILT 3", "CYCL 2.5"})
            device->SendCommand(command);
        if (model == "KMX6")
            device->SendCommand("WIRE 3");
        if (model == "KMX8")
            device->SendCommand("WIRE 3 0");
        wxArrayString sender;
        for (size_t i = 0; i < KMXReportForm::kFieldCount; ++i)
            sender.Add(wxString::Format("Sender %zu", i));
        const std::string pdf = TempPath(model + "-" + language + "-settings.pdf");
        ASSERT_EQ(WriteShippedReport(*device, pdf, sender, language), 0);

        const wxString text = Flat(PdfText(pdf, "-raw")) + " ";
        std::vector<wxString> expected = {
            de ? "Measuring mode: Oberschwingungen " : "Measuring mode: Harmonics ",
            de ? "Synchronise to the line frequency: aus "
               : "Synchronise to the line frequency: off ",
            "Cycle time [s]: 2.5 ",
            "Filter: 3 ",
        };
        if (model == "KMX6")
            expected.push_back("Wiring: 3 ");
        expected.push_back("Channel 01");
        expected.push_back(de ? "Voltage auto range: ein " : "Voltage auto range: on ");
        expected.push_back(de ? "Current auto range: aus " : "Current auto range: off ");
        for (const wxString& label : expected)
            EXPECT_TRUE(text.Contains(label)) << label.utf8_string() << "\n" << text.utf8_string();
        wxString missing;
        EXPECT_TRUE(InOrder(text, {expected.front(), expected.back()}, &missing))
            << missing.utf8_string();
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

// The form's one-line fields take texts of any length: every typed text is in the report whole,
// nothing reaches past the page, the sender's column wraps, and an e-mail address without a
// blank is broken before one of its dots, at-sign or hyphens.
TEST_F(Reports, LongSenderTextsArePrintedWholeWithinThePage)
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
    const char* const labels[7] = {"Name", "Company", "Street", "City", "Country", "Tel", "Fax"};
    EachModelAndLanguage([&](const std::string& model, const std::string& language) {
        const std::string pdf = TempPath(model + "-" + language + "-sender.pdf");
        ASSERT_EQ(WriteShippedReport(*device, pdf, sender, language), 0);

        const std::vector<PdfWord> words = PdfWords(pdf);
        for (const PdfWord& w : words) {
            EXPECT_GE(w.xMin, 10 - 0.5) << w.text;
            EXPECT_LE(w.xMax, 210 - 10 + 0.5)
                << "\"" << w.text << "\" on page " << w.page << " past the margin";
        }
        EXPECT_EQ(Overlap(words), "");
        const wxString raw = PdfText(pdf, "-raw");
        const wxString flat = Flat(raw);
        for (int i = 0; i < 7; ++i)
            EXPECT_TRUE(flat.Contains(Flat(wxGetTranslation(labels[i]) + ": " + sender[i])))
                << labels[i] << " is not printed whole";
        EXPECT_TRUE(Unblanked(raw).Contains(Unblanked(wxGetTranslation("E-mail") + ": " + email)))
            << "the e-mail address is printed whole\n"
            << raw.utf8_string();
        EXPECT_TRUE(flat.Contains(Flat(sender[10]))) << "the description";

        // The address's lines: each one after the first starts with one of its separators.
        const size_t at = raw.find(wxGetTranslation("E-mail") + ": hans-");
        ASSERT_NE(at, wxString::npos) << raw.utf8_string();
        wxArrayString lines =
            wxSplit(raw.Mid(at + wxGetTranslation("E-mail").length() + 2), '\n', '\0');
        wxString joined;
        size_t i = 0;
        for (; i < lines.size() && joined.length() < email.length(); ++i) {
            const wxString piece = lines[i].Strip(wxString::both);
            if (i > 0) {
                EXPECT_TRUE(wxString("@.-").Contains(piece.Left(1)))
                    << "broken before \"" << piece << "\"";
            }
            joined += piece;
        }
        EXPECT_EQ(joined, email);
        EXPECT_GT(i, 1u) << "wider than its line: broken";
        if (const char* keep = std::getenv("WT_SCREENSHOT_DIR"))
            wxCopyFile(pdf,
                       std::string(keep) + "/report-sender-" + model + "-" + language + ".pdf");
        ::unlink(pdf.c_str());
    });
}
