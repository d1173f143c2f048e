// The simulator's plausible load: values a power engineer would believe, consistent with each
// other as an instrument computes them from one spectrum, and the same again for the same cycle.
#include "tools/kmxsim/KMXSimCore.h"
#include "tools/kmxsim/KMXSimPhysics.h"
#include "tools/kmxsim/tests/KMXSimAsk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using ovk::KMXSimCore;
using ovk::KMXSimPhysics;

namespace {

// v starts as NAN so that, if Value fails without writing it, the comparisons made with the result
// fail too instead of passing on a zero. The 0.1 is the cycle length in seconds that the EP check
// below counts with; element picks the harmonic order for names such as UHAM.
double V(const std::string& name, int channel, long cycle, long element = 0)
{
    double v = NAN;
    EXPECT_TRUE(KMXSimPhysics::Value(name, channel, cycle, element, 0.1, v)) << name;
    return v;
}

} // namespace

TEST(KMXSimPhysics, ValuesOfAPlausibleLoad)
{
    for (long cycle : {0L, 1L, 17L, 123456L}) {
        SCOPED_TRACE(cycle);
        EXPECT_NEAR(V("UTRMS", 1, cycle), 230.0, 2.0);
        EXPECT_NEAR(V("FREQ", 1, cycle), 50.0, 0.02);
        const double i = V("ITRMS", 1, cycle);
        EXPECT_GT(i, 3.0);
        EXPECT_LT(i, 6.0);
        const double pf = V("PF", 1, cycle);
        EXPECT_GT(pf, 0.8);
        EXPECT_LT(pf, 0.95);
        // The bounds fit together: cos 25° is about 0.906, and a current distortion of 21.5 %
        // lowers that to 0.906 / sqrt(1 + 0.215²), about 0.89, inside the range for PF. With 230 V
        // and some 4 A this gives roughly 815 W, inside the range for P.
        EXPECT_NEAR(V("PHI", 1, cycle), 25.0, 0.5);
        EXPECT_NEAR(V("THDU", 1, cycle), 3.1, 0.5);
        EXPECT_NEAR(V("THDI", 1, cycle), 21.5, 1.5);
        EXPECT_GT(V("P", 1, cycle), 700.0);
        EXPECT_LT(V("P", 1, cycle), 1000.0);
        EXPECT_NEAR(V("UPK", 1, cycle) / V("UTRMS", 1, cycle), std::sqrt(2.0), 0.1) << "a crest factor near a sine's";
        EXPECT_GT(V("ITRMS", 2, cycle), i) << "the next channel's load draws more";
    }
    double unused = 0;
    EXPECT_FALSE(KMXSimPhysics::Value("LABL", 1, 0, 0, 0.1, unused)) << "a text has no physics";
}

TEST(KMXSimPhysics, OneSpectrumMakesEveryValue)
{
    for (int channel : {1, 3}) {
        for (long cycle : {0L, 5L, 999L}) {
            SCOPED_TRACE(std::to_string(channel) + " " + std::to_string(cycle));
            const double u = V("UTRMS", channel, cycle), i = V("ITRMS", channel, cycle);
            const double p = V("P", channel, cycle), q = V("Q", channel, cycle), s = V("S", channel, cycle);
            EXPECT_NEAR(s, u * i, 1e-9 * s);
            // Q is whatever completes P to S, so it holds the distortion part as well as the
            // fundamental's phase shift.
            EXPECT_NEAR(p * p + q * q, s * s, 1e-9 * s * s);
            EXPECT_NEAR(V("PF", channel, cycle), p / s, 1e-12);
            double u2 = 0, i2 = 0, uh2 = 0, ih2 = 0, power = 0;
            // Order 0 is the DC part and order 1 the fundamental; both count towards RMS and
            // power, while the distortion sums start at order 2.
            for (long h = 0; h < KMXSimPhysics::kOrders; ++h) {
                const double uh = V("UHAM", channel, cycle, h), ih = V("IHAM", channel, cycle, h);
                u2 += uh * uh;
                i2 += ih * ih;
                if (h >= 2) {
                    uh2 += uh * uh;
                    ih2 += ih * ih;
                }
                const double angle = (V("UHPH", channel, cycle, h) - V("IHPH", channel, cycle, h)) * M_PI / 180.0;
                // DC has no phase, so its product enters with its own sign. For the other orders
                // only the phase difference matters: 60° between voltage and current leaves half
                // of uh * ih.
                power += h == 0 ? uh * ih : uh * ih * std::cos(angle);
            }
            EXPECT_NEAR(std::sqrt(u2), u, 1e-9 * u);
            EXPECT_NEAR(std::sqrt(i2), i, 1e-9 * i);
            EXPECT_NEAR(power, p, 1e-9 * p);
            EXPECT_NEAR(V("THDU", channel, cycle), 100 * std::sqrt(uh2) / V("UHAM", channel, cycle, 1), 1e-9);
            // Distortion is relative to the fundamental, not to the total RMS: harmonics of 3 A
            // beside a fundamental of 10 A are 30 %, not 28.7 %.
            EXPECT_NEAR(V("THDI", channel, cycle), 100 * std::sqrt(ih2) / V("IHAM", channel, cycle, 1), 1e-9);
            EXPECT_EQ(V("CEHI", channel, cycle, 3), V("IHAM", channel, cycle, 3));
            EXPECT_GT(V("IHAM", channel, cycle, 3), V("IHAM", channel, cycle, 5)) << "the 3rd above the 5th";
            EXPECT_GT(V("IHAM", channel, cycle, 4), 0.0) << "an even order has its noise floor, not 0";
            // Energy in Wh is this cycle's power over the time since cycle 0, whose own period
            // already counts. At cycle 5 that is 6 * 0.1 = 0.6 s, so 900 W gives 0.15 Wh.
            EXPECT_NEAR(V("EP", channel, cycle), p * (cycle + 1) * 0.1 / 3600.0, 1e-9 * p);
        }
    }
}

TEST(KMXSimPhysics, SmallNoiseThatRepeatsForTheSameCycle)
{
    double lo = 1e9, hi = 0;
    for (long cycle = 0; cycle < 200; ++cycle) {
        const double i = V("ITRMS", 1, cycle);
        lo = std::min(lo, i);
        hi = std::max(hi, i);
        EXPECT_EQ(i, V("ITRMS", 1, cycle));
    }
    EXPECT_GT(hi - lo, 0.0) << "the values move";
    EXPECT_LT((hi - lo) / lo, 0.02) << "but only a little";
}

// The program measures the load; a core for tests keeps the deterministic swing they compare
// with, unless asked otherwise.
TEST(KMXSimPhysics, CoreAnswersFromThePhysicsOnlyWhenAsked)
{
    const char* app = std::getenv("WT_APP_DIR");
    const std::string catalogue = std::string(app ? app : "build/app") + "/dist/kmxcommands.db";
    for (bool physical : {false, true}) {
        KMXSimCore::Options o;
        o.physical = physical;
        o.cycleMs = 1000000; // the cycle stays where it is while the test asks
        KMXSimCore core(o);
        ASSERT_TRUE(core.LoadCatalogue(catalogue));
        ovk::test::AskSim(core, ":SYST:LANG OVK");
        // Read before the queries, so that the expected values belong to the cycle the core
        // answers from.
        const long cycle = core.GetCycleCount();
        const double u = std::strtod(ovk::test::AskSim(core, "UTRMS1?").c_str(), nullptr);
        const double p = std::strtod(ovk::test::AskSim(core, "P1?").c_str(), nullptr);
        if (physical) {
            // The answer comes back as text, so a relative 1e-4 is allowed, 0.023 V at 230 V.
            EXPECT_NEAR(u, V("UTRMS", 1, cycle), 1e-4 * u);
            EXPECT_NEAR(p, V("P", 1, cycle), 1e-4 * p);
        } else {
            EXPECT_FLOAT_EQ(float(u), KMXSimCore::Waveform("UTRMS", 1, cycle));
            EXPECT_FLOAT_EQ(float(p), KMXSimCore::Waveform("P", 1, cycle));
        }
    }
}
