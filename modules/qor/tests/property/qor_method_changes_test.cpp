// The record of method changes: which settings give a message, in which
// order, with which texts, and what the older models leave out.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QorCommonDetectorMethod.h"
#include "QorMethodChanges.h"

namespace {

using QorChangeEdit = std::function<void(CQorCommonDetectorMethod&)>;
using QorChangeList = std::vector<std::pair<UINT, std::wstring>>;

// Builds two methods, lets RecordQorMethodChanges compare them and returns the messages in the
// order they were reported. series18 is passed through and decides whether the settings of the
// newer instruments are recorded.
QorChangeList RecordedQorChanges(const QorChangeEdit& before, const QorChangeEdit& after, bool series18) {
    CQorCommonDetectorMethod from;
    CQorCommonDetectorMethod to;
    // Applied to both methods, so that they differ only by what the second edit does. An empty
    // function counts as false and is skipped, which leaves the constructor's values in place.
    if (before) before(from);
    if (before) before(to);
    if (after) after(to);
    QorChangeList seen;
    RecordQorMethodChanges(from, to, series18,
                           [&](UINT id, const CString& text) { seen.emplace_back(id, std::wstring(text.GetString())); });
    return seen;
}

struct QorChangeCase {
    const char* name;
    QorChangeEdit before;
    QorChangeEdit after;
    bool series18;
    // Pairs of message id and full text. The order counts, and an empty list demands that nothing
    // is reported.
    QorChangeList expected;
};

// Each case compares the complete list of messages, so an extra, missing or misplaced message
// fails as well as a wrong text.
TEST(QorMethodChanges, EachChangedSettingGivesItsMessage) {
    const QorChangeCase cases[] = {
        {"nothing changed", {}, {}, true, {}},
        {"a sound flag set", [](auto& m) { m.m_nBeepMask = 14; }, [](auto& m) { m.m_nBeepMask = 15; }, true,
         {{3619, L"Sound flag Keyboard was set."}}},
        {"a sound flag cleared", [](auto& m) { m.m_nBeepMask = 14; }, [](auto& m) { m.m_nBeepMask = 6; }, true,
         {{3620, L"Sound flag Operations was cleared."}}},
        {"lamp turn mode", [](auto& m) { m.m_bAutoLampMode = false; }, [](auto& m) { m.m_bAutoLampMode = true; },
         false, {{3605, L"Lamp turn mode was changed from Disabled to Enabled."}}},
        {"S2 threshold, unit after the number", [](auto& m) { m.m_nDOThresh[1] = 2000; },
         [](auto& m) { m.m_nDOThresh[1] = 2500; }, true, {{3611, L"Threshold S2 was changed from 2000 to 2500mAU."}}},
        {"rate and D threshold as real numbers",
         [](auto& m) {
             // The two numbers are formatted differently: the rate drops trailing zeros, giving
             // "10" and "2.5", while the threshold keeps two decimals, giving "1.00" and "1.25".
             m.m_dRate = 10.0;
             m.m_dDThreshold = 1.0;
         },
         [](auto& m) {
             m.m_dRate = 2.5;
             m.m_dDThreshold = 1.25;
         },
         false,
         {{3600, L"Sample rate was changed from 10 to 2.5 Hz."},
          {3607, L"D-Threshold was changed from 1.00 to 1.25 mAU."}}},
        {"wavelengths by channel letter", [](auto& m) { m.m_nWavelength[0] = m.m_nWavelength[3] = 254; },
         [](auto& m) {
             // Index 0 is channel A and index 3 is channel D. Both changes use id 3608, so only
             // the letter in the text tells them apart.
             m.m_nWavelength[0] = 220;
             m.m_nWavelength[3] = 480;
         },
         false,
         {{3608, L"Wavelength (A) was changed from 254 to 220 nm."},
          {3608, L"Wavelength (D) was changed from 254 to 480 nm."}}},
        {"the fixed order over the pages",
         [](auto& m) {
             // The starting values are set explicitly, so the "from" half of the expected texts
             // does not depend on the constructor.
             m.m_nRemoteKeyLock = 0;
             m.m_nLampState = CQorCommonDetectorMethod::LAMP_KEEP;
             m.m_nTimeConstIdx = 2;
             m.m_nBandWidth = 8;
             m.m_bStartAutozero = false;
             m.m_nDInCfg[1] = 0;
             m.m_nDOutCfg[0] = 0;
             m.m_nARatio[1] = 4;
             m.m_nAOffset[1] = 0;
         },
         [](auto& m) {
             // Assigned in a different order from the expected messages on purpose of the check:
             // the sequence has to come from the recorder and not from the edits. Output B's
             // ratio, for example, is set after its offset but reported before it.
             m.m_nRemoteKeyLock = 2;
             m.m_nDOutCfg[0] = 4;
             m.m_nAOffset[1] = 250;
             m.m_nARatio[1] = 3;
             m.m_nDInCfg[1] = 1;
             m.m_bStartAutozero = true;
             m.m_nLampState = CQorCommonDetectorMethod::LAMP_OFF;
             m.m_nTimeConstIdx = 8;
             m.m_nBandWidth = 12;
         },
         true,
         {{3601, L"Time constant was changed from 1 s to 0.1 s."},
          {3602, L"Bandwidth was changed from 8 to 12 nm."},
          {3604, L"Lamp state was changed from Keep State to Turn Off."},
          {3603, L"Autozero at start-up was changed from No to Yes."},
          {3609, L"Dig. input 2 mode was change from None to Make Autozero."},
          {3610, L"Dig. output 1 mode was change from Off (Open) to On in (S1..S2)."},
          {3612, L"Analog output B ratio was changed from 1 V/AU to 0.5 V/AU."},
          {3613, L"Analog output B offset was changed from 0 to 250 mV."},
          {3617, L"Remote keylock was changed from Locked to Unlocked."}}},
        {"older models: the series-18 settings are not recorded", {},
         [](auto& m) {
             // An output mode, a threshold, a sound flag and the brightness are changed here
             // without a message, because series18 is false. Only the wavelength change is
             // reported.
             m.m_nDOutCfg[0] = 4;
             m.m_nDOThresh[0] = 50;
             // Flipping the bit guarantees a difference whatever the constructor put there.
             m.m_nBeepMask ^= 1;
             m.m_nBrightness = 0;
             m.m_nWavelength[1] = 300;
         },
         false, {{3608, L"Wavelength (B) was changed from 254 to 300 nm."}}},
        {"display, leak and negative range texts",
         [](auto& m) {
             // Index 0 is a valid entry in each of these lists, for example "Off" for the leak
             // mode and "A" for the display channel.
             m.m_nNegativeRange = m.m_nLeakMode = m.m_nChanSel = m.m_nDFunc = 0;
             m.m_nBrightness = 7;
         },
         [](auto& m) {
             m.m_nNegativeRange = 2;
             m.m_nLeakMode = 3;
             m.m_nChanSel = 4;
             // The stored index is one less than the number shown, so going from 7 to 0 reads
             // "from 8 (100%) to 1 (12.5%)".
             m.m_nBrightness = 0;
             m.m_nDFunc = 7;
         },
         true,
         {{3606, L"D-Function was changed from D to \u2212A."},
          {3618, L"Negative range was changed from Normal (-0.1AU) to Higher (-0.7AU)."},
          {3616, L"Leakage mode was changed from Off to As error."},
          {3614, L"Display channel was changed from A to ABCD."},
          {3615, L"Display brightness was changed from 8 (100%) to 1 (12.5%)."}}},
        // A method from elsewhere may hold any number: it is named, never looked up past its list.
        {"values outside their lists",
         [](auto& m) {
             // These are listed values, so the first half of each message is still a name, such as
             // "1 s" for index 2.
             m.m_nTimeConstIdx = 2;
             m.m_nDFunc = 0;
             m.m_nARatio[0] = 4;
         },
         [](auto& m) {
             // Covers both ends: 42 and 7 lie past their lists and -1 lies before its list. Each
             // appears in the message as the plain number.
             m.m_nTimeConstIdx = 42;
             m.m_nDFunc = -1;
             m.m_nARatio[0] = 7;
         },
         true,
         {{3601, L"Time constant was changed from 1 s to 42."},
          {3606, L"D-Function was changed from D to -1."},
          {3612, L"Analog output A ratio was changed from 1 V/AU to 7."}}},
    };
    for (const QorChangeCase& c : cases) {
        const QorChangeList seen = RecordedQorChanges(c.before, c.after, c.series18);
        // The case name is added to the failure output, since the loop runs all cases within one
        // test.
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

// Changing only m_nWLStart and m_nWLEnd must leave the list empty.
TEST(QorMethodChanges, ThePdaScanRangeIsNotRecorded) {
    // series18 is true, so the empty result cannot be put down to the settings left out for older
    // models.
    EXPECT_TRUE(RecordedQorChanges({},
                                   [](auto& m) {
                                       // Relative changes make both ends differ from the
                                       // constructor's values without naming those values.
                                       m.m_nWLStart += 10;
                                       m.m_nWLEnd -= 10;
                                   },
                                   true)
                    .empty());
}

}  // namespace
