// The page rules without windows: the tube summary of two racks with the
// tube edits' range, the beep mask's panel bits beside the instrument's
// other bits, and the flow edit's decimals and limits per flow unit.
#include <gtest/gtest.h>

#include <string>

#include "PemraRacks.h"
#include "Pemra_FRCPageTools.h"
#include "Units.h"

namespace {

// Calls the page rules as plain functions and compares their results with fixed values; the tests
// share no state and can run in any order.
TEST(PemraPageTools, TubeSummaryOfTwoRacks) {
    struct Case {
        int rackA, rackB, tubes, maxTube;
        const wchar_t* tubesText;
        const wchar_t* volumeText;
    };
    // Tubes add up, but the smaller rack sets the volume: 36 of 21 ml and 24 of 40 ml give 60
    // tubes and 21 ml. A missing rack does not pull the volume to 0 while the other is there.
    // Without racks maxTube is still 1.
    const Case cases[] = {
        {PEMRA_RACK_RK21, PEMRA_RACK_RK40, 60, 60, L"Max. Tubes 60", L"Max. Volume 21 ml"},
        {PEMRA_RACK_NONE, PEMRA_RACK_NONE, 0, 1, L"Max. Tubes 0", L"Max. Volume 0 ml"},
        {PEMRA_RACK_NONE, PEMRA_RACK_RK40, 24, 24, L"Max. Tubes 24", L"Max. Volume 40 ml"},
        {PEMRA_RACK_RK8, PEMRA_RACK_RK8, 96, 96, L"Max. Tubes 96", L"Max. Volume 8 ml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rackA) + "/" + std::to_string(c.rackB));
        const PemraTubeSummary s = GetPemraTubeSummary(c.rackA, c.rackB);
        EXPECT_EQ(s.tubes, c.tubes);
        EXPECT_EQ(s.maxTube, c.maxTube);
        EXPECT_EQ(s.tubesText, c.tubesText);
        EXPECT_EQ(s.volumeText, c.volumeText);
    }
}

TEST(PemraPageTools, BeepBitsKeepTheUpperBits) {
    EXPECT_EQ(SetPemraBeepBits(0x30, 0x02), 0x32);
    EXPECT_EQ(SetPemraBeepBits(0x3F, 0x00), 0x30);
    // The old panel bit 0x01 is replaced, not combined with the new ones, which would give 0x0B.
    EXPECT_EQ(SetPemraBeepBits(0x01, 0x0A), 0x0A);
    EXPECT_EQ(SetPemraBeepBits(0x100, 0xFF), 0x10F) << "only the four panel bits come from the page";
}

TEST(PemraPageTools, FlowEditDecimalsAndLimitsFollowTheUnit) {
    EXPECT_EQ(PemraFlowDecimals(CFlow::fu_ulmin), 0);
    EXPECT_EQ(PemraFlowDecimals(CFlow::fu_lmin), 5);
    EXPECT_EQ(PemraFlowDecimals(CFlow::fu_mlmin), 3);
    double minimum = 0, maximum = 0;
    // Both ranges are the same flow: 100 to 300000 µl/min is 0.1 to 300 ml/min.
    GetPemraFlowRange(CFlow::fu_ulmin, minimum, maximum);
    EXPECT_DOUBLE_EQ(minimum, 100);
    EXPECT_DOUBLE_EQ(maximum, 300000);
    GetPemraFlowRange(CFlow::fu_mlmin, minimum, maximum);
    EXPECT_DOUBLE_EQ(minimum, 0.1);
    EXPECT_DOUBLE_EQ(maximum, 300);
}

}  // namespace
