// The rate a Qor Detector channel offers for one the station asks for: the
// nearest of 20, 10, 5, 2 and 1 Hz by ratio, real numbers kept as asked
// until then, and a rate that is no rate refused without a change.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Qor_Detector.h"
#include "kvo/base/assert.h"

namespace {

TEST(QorDetectorRate, NearestOfTheDetectorsRatesByRatio) {
    const struct {
        double asked, rate;
        long index;
    } cases[] = {
        {20.0, 20.0, 0}, {1.0, 1.0, 4},   {100.0, 20.0, 0}, {0.01, 1.0, 4},
        {7.0, 5.0, 2},     // 1.4 against 10's 1.43
        {14.0, 10.0, 1},   // 1.40 against 20's 1.43
        {14.5, 20.0, 0},   // 1.38 against 10's 1.45 (14 would give 10)
        {1.45, 2.0, 3},    // 1.38 against 1's 1.45: the real rate counts, not its integer part
        {3.2, 5.0, 2},     // 1.5625 against 2's 1.6
    };
    CQor_Detector detector;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        double rate = c.asked;
        long index = -9;
        detector.GetNearestRate(rate, index);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(index, c.index);
    }
}

TEST(QorDetectorRate, NoRateIsReportedAndChangesNothing) {
    CQor_Detector detector;
    for (double asked : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(asked);
        kvo::base::AssertCapture capture;
        double rate = asked;
        long index = -9;
        detector.GetNearestRate(rate, index);
        EXPECT_EQ(std::isnan(rate), std::isnan(asked));
        if (!std::isnan(asked)) {
            EXPECT_EQ(rate, asked);
        }
        EXPECT_EQ(index, -9);
        const auto reports = capture.reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].source, L"CQor_Detector");
        EXPECT_EQ(reports[0].expression, L"dRate>0");
    }
}

}  // namespace
