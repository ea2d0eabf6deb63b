// What the OrvexDAD spectral monitor makes of a stream scan: the points shown
// only while the instrument measures, the wavelength and absorbance span,
// the y range with its margin, and the graph's label by state and demo mode.
#include <gtest/gtest.h>

#include <string>

#include "OrvexDADStreamScan.h"
#include "OrvexDAD_PDADetectorMonitorPanel.h"

namespace {

CStreamScan OdSpectrumScan(int state, std::initializer_list<double> values) {
    CStreamScan scan;
    scan.m_nState = state;
    scan.m_nStart = 220;
    scan.m_nCount = static_cast<int>(values.size());
    int i = 0;
    for (double v : values) scan.m_dValue[i++] = v;
    return scan;
}

TEST(OrvexDADSpectrumMonitor, AMeasuredSpectrumGivesItsSpanAndAWidenedRange) {
    const OrvexDADSpectrumView v = ComputeOrvexDADSpectrum(OdSpectrumScan(9, {10.0, 40.0, -2.0, 5.0}), false);
    EXPECT_EQ(v.count, 4);
    EXPECT_EQ(v.start, 220);
    EXPECT_EQ(v.end, 223);
    EXPECT_DOUBLE_EQ(v.minimum, -2.0);
    EXPECT_DOUBLE_EQ(v.maximum, 40.0);
    // The top is at least 100 mAU; 5 % of the span (102) at both ends.
    EXPECT_NEAR(v.yLow, -7.1, 1e-9);
    EXPECT_NEAR(v.yHigh, 105.1, 1e-9);
    EXPECT_EQ(std::wstring(v.rangeText.GetString()), L"Wavelength [nm]: 220 - 223, Absorbance [mAU]: -2.0 to 40.0");
    EXPECT_TRUE(v.label.IsEmpty());

    const OrvexDADSpectrumView high = ComputeOrvexDADSpectrum(OdSpectrumScan(9, {0.0, 300.0}), false);
    EXPECT_NEAR(high.yLow, -15.0, 1e-9);
    EXPECT_NEAR(high.yHigh, 315.0, 1e-9);
}

TEST(OrvexDADSpectrumMonitor, LabelAndPointsFollowTheStateAndDemoMode) {
    struct Case {
        int state;
        bool demo;
        int count;
        const wchar_t* label;
        bool showsData;
    } cases[] = {
        {9, false, 2, L"", false},
        {9, true, 2, L"DEMO", true},
        {3, false, 0, L"Autozero", false},
        {3, true, 0, L"Autozero", false},
        {0, false, 0, L"Lamp Is Not Ready", false},
        {2, true, 0, L"Lamp Is Not Ready", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << (c.demo ? " demo" : ""));
        const OrvexDADSpectrumView v = ComputeOrvexDADSpectrum(OdSpectrumScan(c.state, {1.0, 2.0}), c.demo);
        EXPECT_EQ(v.count, c.count);
        EXPECT_EQ(std::wstring(v.label.GetString()), c.label);
        EXPECT_EQ(v.labelShowsData, c.showsData);
        EXPECT_EQ(v.rangeText.IsEmpty(), c.count == 0);
    }
}

TEST(OrvexDADSpectrumMonitor, ACountBeyondTheScanIsHeldToItsArrays) {
    CStreamScan scan = OdSpectrumScan(9, {});
    scan.m_nCount = ORVEXDAD_SCAN_POINTS + 50;
    EXPECT_EQ(ComputeOrvexDADSpectrum(scan, false).count, ORVEXDAD_SCAN_POINTS);
    scan.m_nCount = -3;
    EXPECT_EQ(ComputeOrvexDADSpectrum(scan, false).count, 0);
}

}  // namespace
