// The Qor method checks: every fault of a method reported at once, each on
// its line, with the limits of the instrument and its line.
#include <gtest/gtest.h>

#include <string>

#include "QorCommonDetectorMethod.h"
#include "QorMethodCheck.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"

namespace {

// Holds the detector and PDA method checks to their exact answer, 1 for a pass and 0 for a fault,
// and to their full error text. Each test starts from defaults that pass, then alters the method,
// the line or the model. Changes pile up within a test, so later expectations rest on the fields
// set before them.
class QorMethodCheckTest : public ::testing::Test {
protected:
    QorMethodCheckTest() {
        method.SetDefault();
        ro.SetDefault();
        ro.m_nWLMin = 190;
        ro.m_nWLMax = 800;
        rw.SetDefault();
    }
    // The string is fresh on each call, so no text carries over from an earlier check. A wrong
    // answer does not stop the test, and the text is still compared.
    std::wstring detector(long expected) {
        CString errors;
        EXPECT_EQ(CheckQorDetectorMethod(method, ro, rw, errors), expected);
        return std::wstring(errors);
    }

    CQorCommonDetectorMethod method;
    CQorROConfig ro;
    CQorRWConfig rw;
};

TEST_F(QorMethodCheckTest, TheDefaultsPass) { EXPECT_EQ(detector(1), L""); }

TEST_F(QorMethodCheckTest, EveryFaultIsReportedOnItsLine) {
    method.m_nBandWidth = 1;
    method.m_nWavelength[0] = 150;
    EXPECT_EQ(detector(0),
              L"Bandwidth is 1 nm but should be between 3 and 22 nm.\n"
              L"Wavelength (A) is 150 nm but should be between 190 and 800 nm.");
}

TEST_F(QorMethodCheckTest, PdaRateByModelAndLine) {
    rw.m_bEnablePDA = true;
    ro.m_nBaudRate = 115200;
    rw.m_nInterface = CQorRWConfig::INTERFACE_SERIAL;
    method.m_nSampleRate = 5;
    EXPECT_EQ(detector(1), L"");
    method.m_nSampleRate = 10;
    EXPECT_EQ(detector(0), L"Sample rate is 10 Hz but max. rate allowed in PDA mode is 5 Hz for baudrate 115200.");
    // Rate and baudrate stay at 10 and 115200, so only the change of line lifts the limit.
    rw.m_nInterface = CQorRWConfig::INTERFACE_LAN;
    EXPECT_EQ(detector(1), L"");
    ro.SetNames(L"QorUV4", L"4A", L"QorUV4");  // outside the series 18: 5 Hz on any line
    EXPECT_EQ(detector(0), L"Sample rate is 10 Hz but max. rate allowed in PDA mode is 5 Hz.");
}

TEST_F(QorMethodCheckTest, SettingsLimits) {
    // Each value lies one step outside its range: 0.49 under 0.50, 10 over 9, 4001 over 4000, -101
    // under -100.
    method.m_dDThreshold = 0.49;
    method.m_nTimeConstIdx = 10;
    method.m_nDOThresh[1] = 4001;
    method.m_nAOffset[3] = -101;
    EXPECT_EQ(detector(0),
              L"Threshold is 0.49 mAU but should be between 0.50 and 999.99 mAU.\n"
              L"Time constant index is 10 but should be between 0 and 9.\n"
              L"Threshold S2 is 4001 mAU but should be between -100 and 4000 mAU.\n"
              L"Analog output offset (D) is -101 mV but should be between -100 and 500 mV.");
    // Outside the series 18 the outputs are not the module's to check.
    ro.SetNames(L"QorUV4", L"4A", L"QorUV4");
    // Both values now sit on their limits, which count as inside, while the outputs keep 4001 and
    // -101.
    method.m_dDThreshold = 0.5;
    method.m_nTimeConstIdx = 9;  // the last of the weight table, as "#TCr" may report it
    EXPECT_EQ(detector(1), L"");
}

TEST_F(QorMethodCheckTest, PdaRange) {
    CString errors;
    method.m_nWLStart = 200;
    method.m_nWLEnd = 400;
    EXPECT_EQ(CheckQorPdaMethod(method, ro, errors), 1);
    // Start 400 is within 190 to 800, so stop 180 alone breaks the range; 400 above 180 then adds
    // the second line.
    method.m_nWLStart = 400;
    method.m_nWLEnd = 180;
    EXPECT_EQ(CheckQorPdaMethod(method, ro, errors), 0);
    EXPECT_EQ(std::wstring(errors),
              L"Stop WL is 180 nm but should be between 190 and 800 nm.\n"
              L"Start WL 400 nm should be less than or equal to stop WL 180.");
}

}  // namespace
