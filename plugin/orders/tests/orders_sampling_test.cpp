// The harmonics plug-in viewing what a sampling run writes: the simulator's known current,
// sampled at the rate the instrument would use, analysed into a ".wth" by the controller's
// own spectrum step, then shown by the real plugin_orders as one bar per harmonic.
#include "controller/core/WTSamplingRun.h"
#include "core/WTHarmRequest.h"
#include "core/WTRecordFile.h"
#include "core/WTWaveRecordHeader.h"
#include "tests/support/WTPluginTestSteps.h"
#include "tools/kmxsim/KMXSimCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace ovk;
using namespace ovk::test;

namespace {

using Report = WTPluginProcess::Report;

struct Bar
{
    std::string label;
    double magnitude;
    long height;
};

std::vector<Bar> Bars(const Report& r)
{
    std::vector<Bar> out;
    for (auto [it, end] = r.equal_range("bar"); it != end; ++it)
        if (it->second.size() >= 4)
            out.push_back({it->second[1], std::strtod(it->second[2].c_str(), nullptr),
                           std::strtol(it->second[3].c_str(), nullptr, 10)});
    return out;
}

class OrdersSampling : public WTPluginTest
{
protected:
    OrdersSampling() : WTPluginTest("plugin_orders") {}

    // A ".wts" as the capture writes it: current and voltage of channel 1 at 6250 samples/s
    // for one period of 50 Hz and the analysis margin; then its ".wth".
    std::string Analyse()
    {
        const float rate = 6250;
        const int samples = int(std::ceil(rate * 0.02f)) + 20;
        const std::vector<WTWaveRequest> waves = {{'i', 1, 0, samples - 1}, {'u', 1, 0, samples - 1}};
        auto* header = static_cast<WTWaveRecordHeader*>(WTRecordFile::CreateWaveHeader(waves));
        WTWaveformParams p;
        p.recordrate = rate;
        p.fundamentalfrequency = 50;
        p.maximumharmonic = 20;
        p.spectrumrequests = {{'F', 'F', 0}, {'I', 'A', 1}, {'I', 'P', 1}};
        header->SetWaveformParams(p);
        header->SetDate(1700000000);
        const std::string wts = TmpPath("sampling.wts");
        WTRecordFile file(WTRecordFile::TypeWaveform, header);
        EXPECT_TRUE(file.Create(wxString::FromUTF8(wts)));
        std::vector<std::vector<float>> columns(2);
        for (int n = 0; n < samples; ++n) {
            columns[0].push_back(float(KMXSimWave::Value(4, 1, n, rate)));
            columns[1].push_back(float(KMXSimWave::Value(5, 1, n, rate)));
        }
        EXPECT_TRUE(file.AppendSamples(int64_t(1700000000) * 1000000, columns));
        EXPECT_TRUE(file.Save());
        wxString error;
        std::unique_ptr<WTRecordFile> wth(WTSamplingRun::CreateSpectrumRecording(&file, error));
        EXPECT_NE(wth, nullptr) << error;
        if (!wth)
            return {};
        EXPECT_TRUE(wth->Save());
        return wth->GetPath().utf8_string();
    }
};

TEST_F(OrdersSampling, TheRunsHarmonicsShowOneBarPerHarmonic)
{
    const std::string path = Analyse();
    ASSERT_FALSE(path.empty());
    const WTRequest current = WTHarmRequest('I', 'A', 1).ToRequest();
    Start({"-c", "-1"});
    Greet(WTPROTOCOL_VIEWFILE, path);
    GiveConfig(ConfigText({current}));
    Stop();
    ASSERT_TRUE(c.SendValuesAdded(0, {current}, {current}));
    ASSERT_TRUE(c.SendType(WTPROTOCOL_START));
    auto r = p->AskUntil("harm", "", [](const Report& r) { return Bars(r).size() == 21; });
    const std::vector<Bar> bars = Bars(r);
    ASSERT_EQ(bars.size(), 21u) << p->Stderr();
    EXPECT_EQ(WTPluginProcess::Number(r, "filemode"), 1);
    // RMS values of the known content; even orders have none.
    const double fundamental = KMXSimWave::kCurrentPeak / std::sqrt(2.0);
    EXPECT_NEAR(bars[1].magnitude, fundamental, 0.005 * fundamental);
    for (const KMXSimWave::Harmonic& h : KMXSimWave::kHarmonics) {
        EXPECT_NEAR(bars[size_t(h.order)].magnitude, h.ratio * fundamental, 0.005 * fundamental) << h.order;
        EXPECT_GT(bars[size_t(h.order)].height, bars[2].height) << h.order;
    }
    EXPECT_GT(bars[1].height, bars[3].height);
    EXPECT_GT(bars[3].height, bars[5].height);
    EXPECT_GT(bars[5].height, bars[7].height);
    const char* theme = std::getenv("GTK_THEME");
    SaveScreenshot(theme && std::string(theme).find("dark") != std::string::npos ? "sampling_harmonics_dark.png"
                                                                                : "sampling_harmonics.png",
                   "harm");
    CloseFromController();
}

} // namespace
