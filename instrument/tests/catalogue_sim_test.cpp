// The real catalogue against the instrument simulator, which builds its command table from
// the same file: everything the controller may send from a catalogue record is understood.
#include "catalogue_fixture.h"
#include "core/WTRequest.h"
#include "instrument/catalogue/KMXCommandDatabase.h"
#include "tools/kmxsim/KMXSimCore.h"

using namespace ovk;

namespace {

// Runs catalogue records of three models through a simulator that has loaded the same file, so a
// command the simulator does not understand shows up as an error. The fixture starts a new
// simulator for each test; the tests load records through KMXCommandDatabase, send the texts built
// from them and read the answers with Ask. The path comes from WT_APP_DIR or falls back to
// build/app, relative to the working directory. Errors are looked at right after an exchange, so
// that a failure names the command behind it.
wxString CataloguePath()
{
    const char* app = std::getenv("WT_APP_DIR");
    return wxString(app ? app : "build/app") + "/dist/kmxcommands.db";
}

// The answer line of one command, up to a line feed outside double quotes.
std::string Ask(KMXSimCore& sim, const wxString& command)
{
    const std::string line = std::string(command.utf8_str()) + "\n";
    sim.Receive(line.data(), line.size());
    std::string answer;
    // The flag flips at each double quote; a doubled quote inside a text flips it twice and leaves
    // it as it was.
    bool quoted = false;
    char c = 0;
    while (sim.TakeOutput(&c, 1, 2000) == 1) {
        if (c == '"')
            quoted = !quoted;
        if (c == '\n' && !quoted)
            return answer;
        answer += c;
    }
    // When the output runs dry before a line feed, this marker makes the partial answer
    // recognisable to the tests that search for it.
    return answer + "<no line end>";
}

// Nothing is read back here, so this is for commands without an answer; an answer would stay
// queued and be taken by the next Ask as its own.
void Send(KMXSimCore& sim, const wxString& command)
{
    const std::string line = std::string(command.utf8_str()) + "\n";
    sim.Receive(line.data(), line.size());
}

std::string Errors(KMXSimCore& sim)
{
    std::string all;
    for (const std::string& e : sim.GetErrors())
        all += e + "; ";
    return all;
}

class CatalogueWithSimulator : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        KMXSimCore::Options options;
        options.model = GetParam();
        options.firmware = "4.066";
        m_sim = std::make_unique<KMXSimCore>(options);
        std::string error;
        // The catalogue has to be loaded before the first command, since the simulator takes its
        // command table from it.
        ASSERT_TRUE(m_sim->LoadCatalogue(std::string(CataloguePath().utf8_str()), &error)) << error;
        Send(*m_sim, "*CLS;SYST:LANG OVK");
        Send(*m_sim, "FRMT 0");
        // An error from the setup commands has to stop the test here, or later checks would blame
        // the wrong command.
        ASSERT_EQ(Errors(*m_sim), "");
    }

    // Model and firmware must match the simulator options in SetUp, or the database would be asked
    // about a different device than the one answering.
    DeviceData Device() const { return DeviceData(wxString("OVK,") + GetParam() + ",12345,4.066"); }

    std::unique_ptr<KMXSimCore> m_sim;
};

TEST_P(CatalogueWithSimulator, EveryMeasuredValueQueryIsAnswered)
{
    KMXCommandDatabase db(CataloguePath());
    ASSERT_EQ(db.SetDevice(Device(), wxArrayString(), "en", KMXModeSet(31)), 0);
    const KMXMeasuringValueArray values = db.LoadMeasuringValues();
    ASSERT_FALSE(values.IsEmpty());
    for (size_t i = 0; i < values.GetCount(); ++i) {
        const KMXMeasuringValue& v = values[i];
        const std::string whole = Ask(*m_sim, v.BuildQuery());
        EXPECT_EQ(Errors(*m_sim), "") << v.BuildQuery();
        EXPECT_EQ(whole.find("<no line end>"), std::string::npos) << v.BuildQuery();
        // What the request list sends: one channel, the whole list range.
        const int lastChannel = v.GetSuffixCount() > 0 ? v.GetSuffixCount() : -1;
        // Tries the first and the last channel, 1 and 8 for a suffix count of 8. A value without
        // suffixes uses -1 both times.
        for (int channel : {v.GetSuffixCount() > 0 ? 1 : -1, lastChannel}) {
            WTRequest request;
            request.Set(v.GetName(), v.GetName(), v.GetModes(), v.GetDatatype(), v.GetUnit(),
                        channel, v.GetListFirst(), v.GetListLast());
            const std::string answer = Ask(*m_sim, request.GetQuery());
            EXPECT_EQ(Errors(*m_sim), "") << request.GetQuery();
            EXPECT_FALSE(answer.empty()) << request.GetQuery();
        }
    }
    EXPECT_EQ(Ask(*m_sim, "ERRALL?"), "0,\"No error\"");
}

TEST_P(CatalogueWithSimulator, EverySettingIsReadAndSentBack)
{
    KMXCommandDatabase db(CataloguePath());
    const KMXConfigValueArray values = db.LoadConfigValues(GetParam());
    ASSERT_FALSE(values.IsEmpty());
    for (size_t i = 0; i < values.GetCount(); ++i) {
        KMXConfigValue v = values[i];
        const std::string answer = Ask(*m_sim, v.BuildQuery());
        EXPECT_EQ(Errors(*m_sim), "") << v.BuildQuery();
        EXPECT_EQ(answer.find("<no line end>"), std::string::npos) << v.BuildQuery();
        // The answer goes back in unchanged, so its parts must fit what BuildSetCommand expects:
        // with one group, an answer "3;5" is split into two commands.
        v.SetValue(wxString::FromUTF8(answer.c_str()));
        wxString error;
        const wxString set = v.BuildSetCommand(&error);
        if (v.IsReadOnly()) {
            EXPECT_TRUE(set.empty());
            continue;
        }
        ASSERT_FALSE(set.empty()) << v.GetName() << ": " << error << " (answer " << answer << ")";
        Send(*m_sim, set);
        EXPECT_EQ(Errors(*m_sim), "") << set;
    }
    EXPECT_EQ(Ask(*m_sim, "ERRALL?"), "0,\"No error\"");
}

TEST_P(CatalogueWithSimulator, SetupHeaderKeepsWhatTheFirmwareHas)
{
    // Ask stops at the line feed behind the block header, so the block itself is still waiting in
    // the simulator's output.
    const std::string probe = Ask(*m_sim, "shead? 1");
    ASSERT_EQ(Errors(*m_sim), "");
    ASSERT_TRUE(probe.size() > 2 && probe[0] == '#') << probe;
    // The header line gives the block length; the block holds one command per line.
    const size_t digits = static_cast<size_t>(probe[1] - '0');
    // For "#3120" the 3 says that three digits follow, and the block is 120 bytes long.
    const size_t length = std::stoul(probe.substr(2, digits));
    std::string block;
    char c = 0;
    // Reading by count is needed because the block contains line feeds of its own.
    while (block.size() < length && m_sim->TakeOutput(&c, 1, 2000) == 1)
        block += c;
    ASSERT_EQ(block.size(), length);
    // The '\0' turns off escaping in wxSplit, so a backslash in a header line stays as it is.
    const wxArrayString header = wxSplit(wxString::FromUTF8(block.c_str()), '\n', '\0');

    KMXCommandDatabase db(CataloguePath());
    db.SetDevice(Device(), header, "en", KMXModeSet(31));
    wxArrayString removed;
    db.LoadMeasuringValuesFiltered(removed);
    // IRIP is expected to be dropped for KMX6 and KMX8, while KMX2 loses nothing.
    EXPECT_EQ(removed, wxString(GetParam()) == "KMX2" ? wxArrayString() : wxSplit("IRIP", ','));
    KMXConfigValueArray settings = db.LoadConfigValues(GetParam());
    removed.Clear();
    db.FilterConfigValues(settings, removed);
    EXPECT_TRUE(removed.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Models, CatalogueWithSimulator, ::testing::Values("KMX2", "KMX6", "KMX8"));

} // namespace
