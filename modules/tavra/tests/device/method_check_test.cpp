// The method checks of the Detector, MathDetector and PDA channels: each
// violated instrument limit gives its own message with the exact text, in
// the order of the checks, and the result 0; a method within every limit
// passes without a message.
#include <functional>
#include <string>

#include "Tavra_MathDetectorPoolMethod.h"
#include "Units.h"
#include "subdevice_fixture.h"

namespace {

using Mutation = std::function<void(CTavraCommonDetectorMethod&, CTavraROConfig&, CTavraRWConfig&)>;

// A row is judged on both answers of the check: an empty message expects the result 1 and no text,
// any other message expects the result 0 and exactly that text. The mutation also gets the two
// configurations, because some limits depend on the instrument (a missing W lamp, the baud rate)
// and not on the method alone.
struct CheckCase {
    const char* name;
    Mutation mutate;
    std::wstring message;  // empty: the method passes
};

// Every table row and both order tests go through Check, so they all start from a default method
// and compare the whole message text. A message too many therefore fails a test just as a missing
// one does, and a row has to break one limit without touching another.
class TavraMethodCheckTest : public TavraSubDeviceTest {
protected:
    // Runs the channel's check over a default method changed by `mutate`;
    // answers the result and leaves the messages in m_Messages.
    long Check(CSubDevice& sub, REFCLSID kind, const Mutation& mutate) {
        // The method is new on each call, so what a mutation does to it ends with the call. What
        // it does to *m_pRO and *m_pRW outlives the call and has to be put back by the caller.
        auto method = NewMethod(kind);
        EXPECT_NE(method, nullptr);
        // EXPECT_NE records the failure but does not leave the function, so this return keeps the
        // null method from being dereferenced below. The value -1 is neither of the results the
        // tests expect, 0 and 1.
        if (!method) return -1;
        // A row may give nullptr for its mutation, as "defaults" does. That makes an empty
        // std::function, which would throw if it were called.
        if (mutate) mutate(Common(*method), *m_pRO, *m_pRW);
        CString errors;
        // Emptied before the check, so that a text left by an earlier row cannot be taken for this
        // one's.
        m_Messages.Empty();
        return sub.CheckMethod(0, method.get(), MethodCheckData{}, errors, m_Messages);
    }
    // Runs the rows in order on one fixture. The capabilities and the interface are saved before
    // the check and put back after the comparison, so a row that removes the W lamp or selects the
    // serial line does not affect the next. The baud rate is not put back: a row on the serial
    // line sets its own. A new row that changes another configuration field needs that field saved
    // here too.
    void RunTable(CSubDevice& sub, REFCLSID kind, const std::vector<CheckCase>& cases) {
        for (const CheckCase& c : cases) {
            SCOPED_TRACE(c.name);
            const bool secLamp = m_pRO->m_Capabilities.IsSecLamp;
            const auto capabilities = m_pRO->m_Capabilities;
            const auto interface = m_pRW->m_nInterface;
            const long result = Check(sub, kind, c.mutate);
            // The expected result is derived from the message, so a row cannot ask for a refusal
            // without a text or for a pass with one.
            EXPECT_EQ(result, c.message.empty() ? 1 : 0);
            EXPECT_STREQ(m_Messages.GetString(), c.message.c_str());
            m_pRO->m_Capabilities = capabilities;
            m_pRO->m_Capabilities.IsSecLamp = secLamp;
            m_pRW->m_nInterface = interface;
        }
    }
    // Holds the messages of the last Check only. The tests that call CheckMethod directly use
    // strings of their own.
    CString m_Messages;
};

TEST_F(TavraMethodCheckTest, DetectorLimitsEachWithItsMessage) {
    // The illuminator message shows temperatures in the user's unit, so its text is built from the
    // configured units instead of being written out. The converted values are 61, 20 and 60
    // degrees, and the row sets wIlluminatorTemp to 610 because the method counts in tenths of a
    // degree.
    CString unit;
    KvoUserUnitText(unit, m_pDetector->GetSubDeviceRWConfig()->m_Units, KVO_QUANTITY_TEMPERATURE);
    const double t61 = KvoConvertToUserUnit(61.0, KVO_QUANTITY_TEMPERATURE, m_pDetector->GetSubDeviceRWConfig()->m_Units);
    const double t20 = KvoConvertToUserUnit(20.0, KVO_QUANTITY_TEMPERATURE, m_pDetector->GetSubDeviceRWConfig()->m_Units);
    const double t60 = KvoConvertToUserUnit(60.0, KVO_QUANTITY_TEMPERATURE, m_pDetector->GetSubDeviceRWConfig()->m_Units);
    CString illuminator;
    illuminator.Format(L"Illuminator temperature is %.6g %s but should be between %.6g and %.6g %s.", t61,
                       unit.GetString(), t20, t60, unit.GetString());

    // The method's integers are often finer than the units of the messages: a time constant of 10
    // reads 0.01 s, an analog offset of 600 reads 0.6 V and a fan voltage of 5999 reads 5.999 V.
    // Channels are named by letter, so index 2 is (C) and index 7 is (H), while analog outputs are
    // numbered from 1, so index 2 is (3).
    const std::vector<CheckCase> cases = {
        {"defaults", nullptr, L""},
        {"slow rate", [](auto& c, auto&, auto&) { c.m_ModePars.wSpeedMode = 0; c.m_ConfigPars.wTimeConstant = 1000; },
         L"Channel sample rate is 10 Hz but only values available now are: 1, 5 Hz."},
        {"fast rate 100", [](auto& c, auto&, auto&) { c.m_ModePars.wSpeedMode = 2; c.m_ConfigPars.wChannelRate = 100; },
         L""},
        {"midd time constant 10 ms", [](auto& c, auto&, auto&) { c.m_ConfigPars.wTimeConstant = 10; },
         L"Time constant is 0.01 s but only values available now are: 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10 s."},
        {"fast time constant 10 ms", [](auto& c, auto&, auto&) { c.m_ModePars.wSpeedMode = 2; c.m_ConfigPars.wTimeConstant = 10; },
         L""},
        {"sample wl C", [](auto& c, auto&, auto&) { c.m_ChannelPars[2].wSampleWL = 900; },
         L"Sample WL (C) is 900 nm but should be between 200 and 800 nm."},
        {"sample bw A", [](auto& c, auto&, auto&) { c.m_ChannelPars[0].wSampleBW = 51; },
         L"Sample BW (A) is 51 nm but should be between 1 and 50 nm."},
        {"reference wl H, unused channel", [](auto& c, auto&, auto&) { c.m_ChannelPars[7].wRefWL = 199; },
         L"Reference WL (H) is 199 nm but should be between 200 and 800 nm."},
        {"reference bw B", [](auto& c, auto&, auto&) { c.m_ChannelPars[1].wRefBW = 0; },
         L"Reference BW (B) is 0 nm but should be between 1 and 50 nm."},
        {"bounds inclusive", [](auto& c, auto&, auto&) { c.m_ChannelPars[3] = {800, 50, 200, 1, 1}; }, L""},
        {"w lamp on without w lamp",
         [](auto& c, auto& ro, auto&) { c.m_nSecLamp = CTavraCommonDetectorMethod::LAMP_ON; c.m_ConfigPars.nLampPreset = 1; ro.m_Capabilities.IsSecLamp = false; },
         L"Tungsten lamp (W) is not available and it cannot be turned On."},
        {"w lamp off without w lamp",
         [](auto& c, auto& ro, auto&) { c.m_nSecLamp = CTavraCommonDetectorMethod::LAMP_OFF; c.m_ConfigPars.nLampPreset = 1; ro.m_Capabilities.IsSecLamp = false; },
         L""},
        {"preheat", [](auto& c, auto&, auto&) { c.m_ConfigPars.wPreheatTime = 3601; },
         L"Lamp preheat time is 3601 s but should be between 0 and 3600 s."},
        {"preset both without w lamp", [](auto& c, auto& ro, auto&) { c.m_ConfigPars.nLampPreset = 3; ro.m_Capabilities.IsSecLamp = false; },
         L"Tungsten lamp (W) is not available and it cannot be preset."},
        {"threshold s2", [](auto& c, auto&, auto&) { c.m_ConfigPars.nThresholdS2 = 4001; },
         L"Threshold S2 is 4001 mAU but should be between -100 and 4000 mAU."},
        {"threshold s1", [](auto& c, auto&, auto&) { c.m_ConfigPars.nThresholdS1 = -101; },
         L"Threshold S1 is -101 mAU but should be between -100 and 4000 mAU."},
        {"analog offset 3", [](auto& c, auto&, auto&) { c.m_ConfigPars.AnalogOutput[2].nOffset = 600; },
         L"Analog output offset (3) is 0.6 V but should be between -0.1 and 0.5 V."},
        {"analog offset at limits", [](auto& c, auto&, auto&) { c.m_ConfigPars.AnalogOutput[0].nOffset = -100; c.m_ConfigPars.AnalogOutput[1].nOffset = 500; },
         L""},
        {"fan voltage", [](auto& c, auto&, auto&) { c.m_ConfigPars.wFanVoltage = 5999; },
         L"Fan voltage is 5.999 V but should be between 6 and 24 V."},
        {"fan speed", [](auto& c, auto&, auto&) { c.m_ConfigPars.wFanSpeed = 10001; },
         L"Fan speed is 10001 RPM but should be between 2000 and 10000 RPM."},
        {"illuminator", [](auto& c, auto&, auto&) { c.m_ConfigPars.wIlluminatorTemp = 610; }, illuminator.GetString()},
    };
    RunTable(*m_pDetector, TAVRA_CLSID_DETECTOR, cases);
}

TEST_F(TavraMethodCheckTest, DetectorReportsEveryViolationInCheckOrder) {
    const long result = Check(*m_pDetector, TAVRA_CLSID_DETECTOR, [](auto& c, auto&, auto&) {
        // Set first but reported last: the messages follow the order of the checks, not of these
        // assignments. They are joined by line breaks, with none after the last.
        c.m_ConfigPars.wFanSpeed = 1;
        c.m_ChannelPars[4].wSampleWL = 100;
        c.m_ModePars.wSpeedMode = 0;
        c.m_ConfigPars.wChannelRate = 2;
    });
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(m_Messages.GetString(),
                 L"Channel sample rate is 2 Hz but only values available now are: 1, 5 Hz.\n"
                 L"Sample WL (E) is 100 nm but should be between 200 and 800 nm.\n"
                 L"Fan speed is 1 RPM but should be between 2000 and 10000 RPM.");
}

// The channels are called directly, as Check makes its own method and could not pass a null one.
// Only the result 0 is required here; the texts are not compared.
TEST_F(TavraMethodCheckTest, AnotherKindOfMethodIsRefused) {
    // A math method also has the common part that Common reaches in the next test. Sharing that
    // part is not enough for the Detector or the PDA channel to accept it.
    auto math = NewMethod(TAVRA_CLSID_MATHDETECTOR);
    CString errors, messages;
    EXPECT_EQ(m_pDetector->CheckMethod(0, math.get(), MethodCheckData{}, errors, messages), 0);
    EXPECT_EQ(m_pPDA->CheckMethod(0, math.get(), MethodCheckData{}, errors, messages), 0);
    EXPECT_EQ(m_pDetector->CheckMethod(0, nullptr, MethodCheckData{}, errors, messages), 0);
    auto detector = NewMethod(TAVRA_CLSID_DETECTOR);
    EXPECT_EQ(m_pMath->CheckMethod(0, detector.get(), MethodCheckData{}, errors, messages), 0);
}

TEST_F(TavraMethodCheckTest, MathDetectorNeedsOnlyAWholeMethod) {
    // The shared limits are the Detector's to report.
    const long result = Check(*m_pMath, TAVRA_CLSID_MATHDETECTOR, [](auto& c, auto&, auto&) {
        // The Detector's check refuses this same fan speed of 1, so the pass below shows that the
        // math channel leaves that limit alone.
        c.m_ConfigPars.wFanSpeed = 1;
        c.m_ConfigPars.wChannelRate = 3;
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(m_Messages.IsEmpty());
}

TEST_F(TavraMethodCheckTest, PDALimitsEachWithItsMessage) {
    const auto serial = [](CTavraRWConfig& rw) { rw.m_nInterface = CTavraRWConfig::INTERFACE_SERIAL; };
    // Texts are compared to the last character, so the space that ends the baud rate messages is
    // part of what is expected.
    const std::vector<CheckCase> cases = {
        {"defaults", nullptr, L""},
        {"slow spectrum rate", [](auto& c, auto&, auto&) { c.m_ModePars.wSpeedMode = 0; c.m_ConfigPars.wSpectrumRate = 2; c.m_ConfigPars.wChannelRate = 5; },
         L"Spectrum sample rate is 2 Hz but only values available now are: 1, 5 Hz."},
        {"serial line too slow",
         [&](auto& c, auto& ro, auto& rw) {
             serial(rw);
             // The lower limit is moved to 190 so that a start of 190 breaks no wavelength limit
             // and the baud rate message stands alone. The range is far too wide for the line: by
             // the sum worked out further down, the spectra at only 10 Hz would need 10 x 4 x (700
             // - 190 + 8) x 10 = 207200, already more than 115200.
             ro.m_Capabilities.WLmin_sam = 190;
             ro.m_Capabilities.WLmax_sam = 700;
             ro.m_nBaudRate = 115200;
             c.m_ConfigPars.wChannelRate = 10;
             c.m_ConfigPars.wSpectrumRate = 20;
             c.m_SpectrumPars.wStartWL = 190;
             c.m_SpectrumPars.wStopWL = 700;
         },
         L"Spectrum data (190-700 at 20 Hz) are not supported by actual baudrate 115200. "},
        {"the same over the network",
         [&](auto& c, auto& ro, auto&) {
             // RunTable has put back the limits and the interface after the row before, so the
             // wider range is set again and the interface is the fixture's own. The same range and
             // spectrum rate now pass at the same baud rate, which counts only on the serial line.
             ro.m_Capabilities.WLmin_sam = 190;
             ro.m_Capabilities.WLmax_sam = 700;
             ro.m_nBaudRate = 115200;
             c.m_ConfigPars.wSpectrumRate = 20;
             c.m_SpectrumPars.wStartWL = 190;
             c.m_SpectrumPars.wStopWL = 700;
         },
         L""},
        {"serial line just fast enough",
         [&](auto& c, auto& ro, auto& rw) {
             serial(rw);
             // 10 x (80 x (1 + 21) + 4 x (209 - 200 + 8) x 1) = 18280
             ro.m_nBaudRate = 18281;
             c.m_ConfigPars.wChannelRate = 1;
             c.m_ConfigPars.wSpectrumRate = 1;
             c.m_SpectrumPars.wStartWL = 200;
             c.m_SpectrumPars.wStopWL = 209;
         },
         L""},
        {"serial line exactly the need",
         [&](auto& c, auto& ro, auto& rw) {
             serial(rw);
             // One less than in the row before and equal to the computed need of 18280, which is
             // refused: the baud rate has to be greater than the need, not just reach it.
             ro.m_nBaudRate = 18280;
             c.m_ConfigPars.wChannelRate = 1;
             c.m_ConfigPars.wSpectrumRate = 1;
             c.m_SpectrumPars.wStartWL = 200;
             c.m_SpectrumPars.wStopWL = 209;
         },
         L"Spectrum data (200-209 at 1 Hz) are not supported by actual baudrate 18280. "},
        {"start wl", [](auto& c, auto&, auto&) { c.m_SpectrumPars.wStartWL = 199; },
         L"Start WL is 199 nm but should be between 200 and 800 nm."},
        {"stop wl", [](auto& c, auto&, auto&) { c.m_SpectrumPars.wStopWL = 801; },
         L"Stop WL is 801 nm but should be between 200 and 800 nm."},
        {"start equals stop", [](auto& c, auto&, auto&) { c.m_SpectrumPars.wStartWL = 400; c.m_SpectrumPars.wStopWL = 400; },
         L"Start WL 400 nm should be less than stop WL 400 but it isn't."},
        {"start above stop", [](auto& c, auto&, auto&) { c.m_SpectrumPars.wStartWL = 500; c.m_SpectrumPars.wStopWL = 300; },
         L"Start WL 500 nm should be less than stop WL 300 but it isn't."},
        {"sample bw", [](auto& c, auto&, auto&) { c.m_SpectrumPars.wSampleBW = 0; },
         L"Sample BW (S) is 0 nm but should be between 1 and 50 nm."},
        {"reference wl", [](auto& c, auto&, auto&) { c.m_SpectrumPars.wRefWL = 801; },
         L"Reference WL (S) is 801 nm but should be between 200 and 800 nm."},
        {"reference bw", [](auto& c, auto&, auto&) { c.m_SpectrumPars.wRefBW = 51; },
         L"Reference BW (S) is 51 nm but should be between 1 and 50 nm."},
    };
    RunTable(*m_pPDA, TAVRA_CLSID_PDADETECTOR, cases);
}

TEST_F(TavraMethodCheckTest, PDAReportsEveryViolationInCheckOrder) {
    const long result = Check(*m_pPDA, TAVRA_CLSID_PDADETECTOR, [](auto& c, auto&, auto&) {
        // Both wavelengths lie outside 200 to 800 and are also in the wrong order, which gives
        // three messages: a value out of range does not suppress the comparison of start with
        // stop. The rate is set last here but reported first.
        c.m_SpectrumPars.wStartWL = 900;
        c.m_SpectrumPars.wStopWL = 100;
        c.m_ConfigPars.wSpectrumRate = 7;
    });
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(m_Messages.GetString(),
                 L"Spectrum sample rate is 7 Hz but only values available now are: 1, 2, 5, 10, 20 Hz.\n"
                 L"Start WL is 900 nm but should be between 200 and 800 nm.\n"
                 L"Stop WL is 100 nm but should be between 200 and 800 nm.\n"
                 L"Start WL 900 nm should be less than stop WL 100 but it isn't.");
}

}  // namespace
