// The method-change audit: which settings differ, in which order, and the
// exact texts the station's log receives.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TavraCommonDetectorMethod.h"
#include "TavraMethodAudit.h"

namespace {

using Messages = std::vector<std::pair<UINT, std::wstring>>;

// Runs the detector audit and returns what it reports as pairs of message id and text, in the
// order the sink was called. Each text is copied into a std::wstring, so it does not depend on the
// CString passed to the sink.
Messages Audit(const CTavraCommonDetectorMethod& oldMethod, const CTavraCommonDetectorMethod& newMethod) {
    Messages out;
    AuditDetectorMethodChange(oldMethod, newMethod, nullptr,
                              [&](UINT id, const CString& text) { out.emplace_back(id, text.GetString()); });
    return out;
}

// Returns a separate object on each call, so a test can start from two equal methods and change
// only one.
CTavraCommonDetectorMethod Defaults() {
    CTavraCommonDetectorMethod m;
    m.SetDefault();
    return m;
}

TEST(TavraMethodAudit, UnchangedMethodWritesNothing) {
    // The other tests rely on this: any message they see comes from the values they set
    // themselves.
    EXPECT_TRUE(Audit(Defaults(), Defaults()).empty());
}

TEST(TavraMethodAudit, ChangesAreWrittenInTheFixedOrderOldValueFirst) {
    CTavraCommonDetectorMethod oldMethod = Defaults(), newMethod = Defaults();
    // Both sides are set, so the expected text does not depend on the default rate.
    oldMethod.m_ConfigPars.wChannelRate = 10;
    newMethod.m_ConfigPars.wChannelRate = 20;
    oldMethod.m_nPriLamp = CTavraCommonDetectorMethod::LAMP_ON;
    newMethod.m_nPriLamp = CTavraCommonDetectorMethod::LAMP_OFF;
    // Comparing whole vectors checks the number of messages, their order, the ids and the texts in
    // one step.
    const Messages expected = {
        {3600, L"Sample rate was changed from 10 to 20 Hz."},
        {3608, L"Deuterium lamp (D2) was changed from Turn On to Turn Off."},
    };
    EXPECT_EQ(Audit(oldMethod, newMethod), expected);
}

// One setting changed at a time: the text each kind of value produces.
TEST(TavraMethodAudit, TextOfEachKindOfSetting) {
    struct Case {
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(CTavraCommonDetectorMethod&);
        UINT id;
        const wchar_t* text;
    };
    // Stored numbers are scaled for display: 500 ms becomes 0.5 s, -1250 becomes -1.25 V and 405
    // becomes 40.5 degrees. Indexes count from 0 in the data but appear as letters or from 1, so
    // channel 2 is C and analog output 3 is output 4. Any nonzero reference use reads as Yes.
    const Case cases[] = {
        {[](CTavraCommonDetectorMethod& m) { m.m_ConfigPars.wTimeConstant = 500; }, 3601,
         L"Time constant was changed from 1 to 0.5 s."},
        {[](CTavraCommonDetectorMethod& m) { m.m_ChannelPars[2].wRefWL = 555; }, 3604,
         L"Reference WL (C) was changed from 440 to 555 nm."},
        {[](CTavraCommonDetectorMethod& m) { m.m_ChannelPars[7].dwRefUse = 7; }, 3606,
         L"Reference use (H) was changed from No to Yes."},
        {[](CTavraCommonDetectorMethod& m) { m.m_bStartAutozero = true; }, 3607,
         L"Autozero at start-up was changed from No to Yes."},
        {[](CTavraCommonDetectorMethod& m) { m.m_ModePars.wSpeedMode = 2; }, 3610,
         L"Speed mode was changed from MIDD (max. 20Hz) to FAST (max. 100Hz)."},
        {[](CTavraCommonDetectorMethod& m) { m.m_ConfigPars.nMathFunction2 = 5; }, 3611,
         L"Math function 2 was changed from A-B to Max (E-H)."},
        {[](CTavraCommonDetectorMethod& m) { m.m_ConfigPars.nDigitalInputMode[1] = 3; }, 3618,
         L"Dig. input 2 mode was change from None to Lamp Off."},
        {[](CTavraCommonDetectorMethod& m) { m.m_ConfigPars.nDigitalOutputChannel = 9; }, 3619,
         L"Dig. output 1 channel was change from A to M2."},
        {[](CTavraCommonDetectorMethod& m) { m.m_ConfigPars.nThresholdS2 = -3; }, 3621,
         L"Threshold S2 was changed from 0 to -3mAU."},
        {[](CTavraCommonDetectorMethod& m) { m.m_ConfigPars.AnalogOutput[1].nOffset = -1250; }, 3624,
         L"Analog output 2 offset was changed from 0 to -1.25 V."},
        {[](CTavraCommonDetectorMethod& m) { m.m_ConfigPars.AnalogOutput[3].nRatio = 5; }, 3623,
         L"Analog output 4 ratio was changed from 0.2V/AU to 10V/AU."},
        {[](CTavraCommonDetectorMethod& m) { m.m_ConfigPars.wFanVoltage = 7500; }, 3626,
         L"Fan voltage was changed from 0 to 7.5 V."},
        {[](CTavraCommonDetectorMethod& m) { m.m_ConfigPars.wIlluminatorTemp = 405; }, 3628,
         L"Illuminator temperature was changed from 0 to 40.5 \u00b0C."},
        {[](CTavraCommonDetectorMethod& m) { m.m_ConfigPars.nDisplayChannel = 11; }, 3629,
         L"Display channel was changed from A to Spectrum INT."},
        // A value outside its list is named by an empty text.
        {[](CTavraCommonDetectorMethod& m) { m.m_ConfigPars.nFanMode = 9; }, 3625,
         L"Fan made was changed from Off to ."},
    };
    for (const Case& c : cases) {
        CTavraCommonDetectorMethod oldMethod = Defaults(), newMethod = Defaults();
        // Start from zeros where the defaults would hide the value in the text.
        oldMethod.m_ConfigPars = newMethod.m_ConfigPars = TAVRA_CONFIG_PARS{};
        // This gives the "from 1" in the time constant row, as 1000 ms is shown as 1 s. The
        // channel and mode settings are not zeroed, which is why their rows start from defaults
        // such as 440 nm.
        oldMethod.m_ConfigPars.wTimeConstant = newMethod.m_ConfigPars.wTimeConstant = 1000;
        oldMethod.m_ConfigPars.nLampPreset = newMethod.m_ConfigPars.nLampPreset = 1;
        // Has to come after the reset above, which would otherwise wipe out a changed
        // configuration value.
        c.change(newMethod);
        const Messages got = Audit(oldMethod, newMethod);
        // Exactly one message shows that the setting does not affect its neighbours, and the
        // assertion protects the access to got[0].
        ASSERT_EQ(got.size(), 1u) << c.id;
        EXPECT_EQ(got[0].first, c.id);
        EXPECT_EQ(got[0].second, c.text);
    }
}

TEST(TavraMethodAudit, ListsCountingFromOneCompareAfterTheirMapping) {
    CTavraCommonDetectorMethod oldMethod = Defaults(), newMethod = Defaults();
    oldMethod.m_ConfigPars.nLampPreset = 0;
    newMethod.m_ConfigPars.nLampPreset = 1;  // both shown as "D2"
    // The same pair as for the lamp preset but in the other direction: 1 and 0 both stand for the
    // first entry, so neither change is reported.
    oldMethod.m_ConfigPars.nDisplayBrightness = 1;
    newMethod.m_ConfigPars.nDisplayBrightness = 0;
    EXPECT_TRUE(Audit(oldMethod, newMethod).empty());

    // The old method still holds preset 0 and brightness 1. The 0 is written as D2, and the
    // brightness is shown in eighths: 1 is 12.5% and 8 is 100%.
    newMethod.m_ConfigPars.nLampPreset = 3;
    newMethod.m_ConfigPars.nDisplayBrightness = 8;
    const Messages expected = {
        {3617, L"Lamp preset was changed from D2 to Both."},
        {3630, L"Display brightness was changed from 1 (12.5%) to 8 (100%)."},
    };
    EXPECT_EQ(Audit(oldMethod, newMethod), expected);
}

TEST(TavraMethodAudit, SoundFlagsOneMessagePerChangedBitInRisingOrder) {
    CTavraCommonDetectorMethod oldMethod = Defaults(), newMethod = Defaults();
    // The two values differ in bits 1 and 2 (0101 xor 0011 is 0110). Bit 1 is only in the new
    // value, so it was set; bit 2 is only in the old one, so it was cleared. Bit 0 is in both and
    // gives no message.
    oldMethod.m_ConfigPars.nSoundFlags = 0b0101;
    newMethod.m_ConfigPars.nSoundFlags = 0b0011;
    const Messages expected = {
        {3633, L"Sound flag Errors was set."},
        {3634, L"Sound flag Warnings was cleared."},
    };
    EXPECT_EQ(Audit(oldMethod, newMethod), expected);
}

TEST(TavraMethodAudit, MathDetectorComparesTheSampleRateOnly) {
    CTavraCommonDetectorMethod oldMethod = Defaults(), newMethod = Defaults();
    newMethod.m_ConfigPars.wFanSpeed = 1200;  // not the math channels' business
    Messages out;
    // Shared by both calls below and appends to out without clearing it, so a stray message from
    // the first call would also spoil the second comparison.
    const TavraAuditSink sink = [&](UINT id, const CString& text) { out.emplace_back(id, text.GetString()); };
    AuditMathDetectorMethodChange(oldMethod, newMethod, sink);
    EXPECT_TRUE(out.empty());

    // This audit reads m_dRate, a floating-point rate that can show 2.5 Hz, not the wChannelRate
    // the detector audit uses, and it reports under its own id.
    oldMethod.m_dRate = 10;
    newMethod.m_dRate = 2.5;
    AuditMathDetectorMethodChange(oldMethod, newMethod, sink);
    const Messages expected = {{3022, L"Sample rate was changed from 10 to 2.5 Hz."}};
    EXPECT_EQ(out, expected);
}

}  // namespace
