// The Ulvo detector subdevice: each method check with its message, the rate
// and bipolar answers, the wavelength signal's buffer, closing with and
// without the stop-lamps flag, and the demo instrument of the protocol.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ControlCodes.h"
#include "UlvoCommonDetectorMethod.h"
#include "Ulvo_DetectorPoolMethod.h"
#include "Ulvo_DetectorProtocol.h"
#include "Ulvo_DetectorSpecificMethod.h"
#include "Units.h"
#include "ulvo_detector_support.h"

namespace {

using namespace ulvo_detector_test;

// Fixture for tests that run the detector without a simulator or socket: a scripted peer in the
// module answers commands from its reply table and records each one it gets in `seen`. A test can
// therefore prove that something was sent, or that nothing was. The module state is current for
// the whole test body, because the scope is a member and not a local of one test.
class UlvoDetectorSubDeviceTest : public ::testing::Test {
protected:
    UlvoDetectorSubDeviceTest() : m_Scope(m_Module.State()) {}
    CUlvo_Detector& Detector() { return *m_Module.Detector(); }
    // The common part of the detector's own method, the one `SetRate` changes and
    // `WriteMethodToInstrument` sends through `m_pMethod`. The method check test builds a separate
    // pool method instead.
    CUlvoCommonDetectorMethod& Common() { return *Detector().GetCommonMethod(); }

    // Keep this order: members are built top down and destroyed bottom up, so the module exists
    // before the scope takes its state and outlives the scope that must put the earlier state
    // back.
    UlvoDetectorModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

using UlvoCheckMutation = std::function<void(CUlvoCommonDetectorMethod&, CUlvo_DetectorSpecificMethod&,
                                             CUlvoROConfig&)>;

// Runs a table of cases through `CheckMethod`. Each row changes a default method, the read-only
// configuration or both, and gives the exact text expected. Several refusals in one method are
// joined by a newline in the order of the checks, so reordering the checks breaks the rows with
// two messages.
TEST_F(UlvoDetectorSubDeviceTest, EachMethodCheckWithItsMessage) {
    CString unit;
    // The unit text is taken from the detector's configuration, so the illuminator row holds
    // whichever temperature unit is set there.
    KvoUserUnitText(unit, Detector().GetSubDeviceRWConfig()->m_Units, KVO_QUANTITY_TEMPERATURE);
    const std::wstring u = unit.GetString();
    const struct {
        const char* name;
        UlvoCheckMutation mutate;
        std::wstring message;  // empty: passes
    } cases[] = {
        {"defaults", nullptr, L""},
        {"wavelength a hair below", [](auto&, auto& s, auto&) { s.m_dWavelength = 189.9999995; }, L""},
        {"wavelength below", [](auto&, auto& s, auto&) { s.m_dWavelength = 189.99; },
         L"Wavelength is 190 nm but should be between 190 and 800 nm."},
        {"D2 on without D2", [](auto& c, auto&, auto& ro) {
             // Lamp use 0 or 2 refers to lamps that may be missing and draws a message of its own,
             // as rows below show. Use 1 keeps this row to the one message about switching the
             // lamp on.
             c.m_nPriLamp = 1;
             c.m_nLampUse = 1;
             ro.m_HWConfig.IsD2Lamp = false;
         },
         L"Deuterium lamp is not available and it cannot be turned On."},
        {"W on without W", [](auto& c, auto&, auto& ro) { c.m_nSecLamp = 1; ro.m_HWConfig.IsWLamp = false; },
         L"Tungsten lamp is not available and it cannot be turned On."},
        {"preheat", [](auto& c, auto&, auto&) { c.m_nLampsPreheatTime = 3601; },
         L"Lamp preheat time is 3601 s but should be between 0 and 3600 s."},
        {"D2 use without D2", [](auto& c, auto&, auto& ro) { c.m_nLampUse = 0; ro.m_HWConfig.IsD2Lamp = false; },
         L"Deuterium lamp is not available and it cannot be used during optical calibration."},
        {"both used without W", [](auto& c, auto&, auto& ro) { c.m_nLampUse = 2; ro.m_HWConfig.IsWLamp = false; },
         L"Tungsten lamp is not available and it cannot be used during optical calibration."},
        {"fan voltage", [](auto& c, auto&, auto&) { c.m_dFanVoltage = 4.9; },
         L"Fan voltage is 4.900 V but should be between 5.000 and 24.000 V."},
        {"fan speed at the limit", [](auto& c, auto&, auto&) { c.m_nFanSpeed = 10000; }, L""},
        {"fan speed", [](auto& c, auto&, auto&) { c.m_nFanSpeed = 10001; },
         L"Fan speed is 10001 RPM but should be between 2000 and 10000 RPM."},
        {"illuminator", [](auto& c, auto&, auto&) { c.m_dIlluminatorTemper = 61.0; },
         L"Illuminator temperature is 61 " + u + L" but should be between 20 and 60 " + u + L"."},
        {"autozero option, old firmware", [](auto& c, auto&, auto& ro) {
             // Ratio 0 is accepted by firmware 1.09, so the autozero option is the only thing
             // refused here.
             c.m_bWlChgAutozero = true;
             c.m_nARatio = 0;
             ro.SetFW(L"1.09");
         },
         L"Option \"Don't make autozero after WL. change\" is not supported for actual firmware."},
        {"output and ratio, old firmware",
         [](auto& c, auto&, auto& ro) { c.m_nDOutCfg = 9; c.m_nARatio = 6; ro.SetFW(L"1.09"); },
         L"Dig. output option \"On when fatal error\" is not supported for actual firmware.\n"
         L"Analog ratio option \"---\" is not supported for actual firmware."},
        {"output and ratio, new firmware",
         [](auto& c, auto&, auto& ro) { c.m_nDOutCfg = 9; c.m_nARatio = 6; ro.SetFW(L"1.10"); }, L""},
        {"output modes unknown to old firmware",
         [](auto& c, auto&, auto& ro) {
             // Both values are refused by 1.09, but only output mode 8 has a name to show; ratio 7
             // lies past the named options and is printed as "?".
             c.m_nDOutCfg = 8;
             c.m_nARatio = 7;
             ro.SetFW(L"1.09");
         },
         L"Dig. output option \"On when leakage\" is not supported for actual firmware.\n"
         L"Analog ratio option \"?\" is not supported for actual firmware."},
        {"output mode beyond the list",
         [](auto& c, auto&, auto& ro) {
             // Ratio 5 is still accepted by 1.09 while 6 is not, so this row also marks that
             // boundary: only the output mode is reported, and 12 has no name either.
             c.m_nDOutCfg = 12;
             c.m_nARatio = 5;
             ro.SetFW(L"1.09");
         },
         L"Dig. output option \"?\" is not supported for actual firmware."},
        {"threshold A", [](auto& c, auto&, auto&) { c.m_nThresholdA = 4001; },
         L"Threshold A is 4001 mAU but should be between -100 and 4000 mAU."},
        {"threshold B", [](auto& c, auto&, auto&) { c.m_nThresholdB = -101; },
         L"Threshold B is -101 mAU but should be between -100 and 4000 mAU."},
        {"analog offset", [](auto& c, auto&, auto&) { c.m_nAOffset = 1001; },
         L"Analog output offset is 1001 mV but should be between 0 and 1000 mV."},
        {"program row 3",
         [](auto& c, auto&, auto&) {
             // The rows must exist before they are filled. Only index 2 gets 850 nm, and the
             // message counts rows from 1, so it must name row 3.
             c.m_WLTable.SetCount(3);
             for (int i = 0; i < 3; ++i) c.m_WLTable.GetRow(i).m_dWavelength = i == 2 ? 850.0 : 300.0;
         },
         L"Wavelength at WL Table (row 3) is 850 nm but should be between 190 and 800 nm."},
        // The rate and the time constant reach the instrument as a byte and a
        // word of milliseconds: a stored value they cannot carry is refused
        // with its limits before anything is sent.
        {"rate and time constant at the ends",
         [](auto& c, auto&, auto&) { c.m_dRate = 100.0; c.m_dTimeConst = 0.02; }, L""},
        {"rate above the list", [](auto& c, auto&, auto&) { c.m_dRate = 300.0; },
         L"Sample rate is 300 Hz but should be one of 1, 2, 5, 10, 20, 50, 100 Hz."},
        {"rate within the ends but not in the list", [](auto& c, auto&, auto&) { c.m_dRate = 7.0; },
         L"Sample rate is 7 Hz but should be one of 1, 2, 5, 10, 20, 50, 100 Hz."},
        {"rate in the list", [](auto& c, auto&, auto&) { c.m_dRate = 20.0; }, L""},
        {"rate not a number", [](auto& c, auto&, auto&) { c.m_dRate = std::nan(""); },
         L"Sample rate is nan Hz but should be one of 1, 2, 5, 10, 20, 50, 100 Hz."},
        {"time constant wrapping its word", [](auto& c, auto&, auto&) { c.m_dTimeConst = 70.0; },
         L"Time constant is 70 s but should be between 0.02 and 10 s."},
        {"time constant beyond any integer", [](auto& c, auto&, auto&) { c.m_dTimeConst = 1e300; },
         L"Time constant is 1e+300 s but should be between 0.02 and 10 s."},
        {"infinite fan voltage and wavelength",
         [](auto& c, auto& s, auto&) {
             // Every ordered comparison with NaN is false, so a check written as "below the
             // minimum or above the maximum" would let it pass. The wavelength message comes first
             // although the fan voltage is set first: the order is that of the checks, not of the
             // changes.
             c.m_dFanVoltage = HUGE_VAL;
             s.m_dWavelength = std::nan("");
         },
         L"Wavelength is nan nm but should be between 190 and 800 nm.\n"
         L"Fan voltage is inf V but should be between 5.000 and 24.000 V."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new method for each row keeps one row's changes out of the next. The read-only
        // configuration belongs to the module and is shared by the rows, so it has to be saved and
        // put back by hand.
        CUlvo_DetectorPoolMethod method;
        CUlvoROConfig& ro = *m_Module.RO();
        const CUlvoROConfig saved(ro);
        // The hardware flags are kept in their own copy as well, so restoring them does not depend
        // on what assigning the whole record carries over.
        const CUlvoHWConfig savedHW = ro.m_HWConfig;
        // The "defaults" row has no mutation, and calling an empty `std::function` throws.
        if (c.mutate)
            c.mutate(*dynamic_cast<CUlvoCommonDetectorMethod*>(method.GetCommon()),
                     *dynamic_cast<CUlvo_DetectorSpecificMethod*>(method.GetSpecific()), ro);
        CString errors, messages;
        const long result = Detector().CheckMethod(0, &method, MethodCheckData{}, errors, messages);
        // An empty expected text means the method passes with 1; a refusal gives 0.
        EXPECT_EQ(result, c.message.empty() ? 1 : 0);
        EXPECT_STREQ(messages.GetString(), c.message.c_str());
        // The checks above are EXPECTs, so a failing row still gets here. Without the restore,
        // firmware 1.09 or a missing lamp would leak into the rows after it.
        ro = saved;
        ro.m_HWConfig = savedHW;
    }
}

// A rate between two steps is moved to a step of the list, and the method counts as changed only
// if the stored rate really moved. A refused rate leaves both the stored rate and the changed flag
// as they were.
TEST_F(UlvoDetectorSubDeviceTest, SetRateSnapsAndRefusesWhatTheInstrumentCannotTake) {
    // Writing the field directly does not raise the changed flag, so the `SetRate` that follows
    // meets an equal rate and must leave the flag down.
    Common().m_dRate = 10.0;
    ASSERT_TRUE(Detector().SetRate(10.0));
    EXPECT_FALSE(Detector().IsMethodChanged());
    // 3 Hz lies between the steps 2 and 5 and becomes 2, which differs from the 10 stored before,
    // so the flag goes up.
    ASSERT_TRUE(Detector().SetRate(3.0));
    EXPECT_EQ(Common().m_dRate, 2.0);
    EXPECT_TRUE(Detector().IsMethodChanged());
    // Lowered here so that the check after the loop speaks only of the refused rates.
    Detector().ClearMethodChanged();
    for (double bad : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(Detector().SetRate(bad)) << bad;
        EXPECT_EQ(Common().m_dRate, 2.0) << bad;
    }
    EXPECT_FALSE(Detector().IsMethodChanged());
    double rate = 0;
    ASSERT_TRUE(Detector().GetRate(rate));
    EXPECT_EQ(rate, 2.0);
    short bipolar = 0;
    ASSERT_TRUE(Detector().GetBipolar(bipolar));
    EXPECT_EQ(bipolar, 1);
}

// The digital-detector queries: the constant, the ready check through Start
// (which the runtime answers as for any code), and the further query's no.
TEST_F(UlvoDetectorSubDeviceTest, DigitalDetectorQueries) {
    EXPECT_EQ(Detector().DigitalDetectorConstant(), 10000.0);
    // The qualified name calls the base class's `Start` directly, without virtual dispatch, so the
    // ready check is compared with the base's own answer and not with an override in the detector.
    EXPECT_EQ(Detector().DigitalDetectorReadyCheck(), Detector().CDigitalDetectorSubDevice::Start(CONTROL_READY_CHECK));
    EXPECT_FALSE(Detector().FurtherDetectorQuery());
    EXPECT_TRUE(m_Module.Peer().seen.empty()) << "the ready check sends nothing";
}

// A signal takes samples only after `PrepareSignals` and a `GetSignalInfo` that assigns it a
// number. From then on reads under that number take samples out of the buffer, oldest first.
TEST_F(UlvoDetectorSubDeviceTest, WavelengthSignalIsBufferedOnlyOnceAssigned) {
    EXPECT_FALSE(Detector().AppendData(254.0));
    ASSERT_TRUE(Detector().PrepareSignals());
    ASSERT_EQ(Detector().GetSignalCount(), 1);
    long id = -1, type = 0;
    CString name, units;
    bool scalable = false;
    double coef = 0;
    // The number passed in becomes the signal's own and is not an index below the count of 1: here
    // it is 4, in other tests 0. Once it is assigned, 5 is refused.
    ASSERT_TRUE(Detector().GetSignalInfo(4, &id, type, name, units, scalable, &coef));
    EXPECT_EQ(type, 5);
    EXPECT_STREQ(name.GetString(), L"Wavelength Ulvo");
    EXPECT_STREQ(units.GetString(), L"nm");
    EXPECT_FALSE(Detector().GetSignalInfo(5, &id, type, name, units, scalable, &coef));

    for (double nm : {254.0, 280.0, 300.0}) ASSERT_TRUE(Detector().AppendData(nm));
    double times[5] = {}, values[5] = {};
    // `count` goes in as the room in the arrays and comes back as the number of samples delivered,
    // so it must be set again before each read.
    long count = 2;
    // A read under the wrong number fails and consumes nothing: the next one still starts at the
    // first sample.
    EXPECT_FALSE(Detector().GetSignalData(5, &count, times, values));
    ASSERT_TRUE(Detector().GetSignalData(4, &count, times, values));
    // Of 254, 280 and 300, the room for two takes the first two. The next read has room for five
    // but finds only 300 left.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(values[1], 280.0);
    count = 5;
    ASSERT_TRUE(Detector().GetSignalData(4, &count, times, values));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(values[0], 300.0);
    // One event for each stored sample; the append refused at the start and the reads raise none.
    EXPECT_EQ(m_Module.Events().Calls("signal").size(), 3u);

    ASSERT_TRUE(Detector().AppendData(310.0));
    // Drops the unread 310 but keeps the assignment, so the read below succeeds with a count of 0.
    Detector().ClearAuxiliaryData();
    count = 5;
    ASSERT_TRUE(Detector().GetSignalData(4, &count, times, values));
    EXPECT_EQ(count, 0);
}

// The station reads the signal while the run starts: a sample the poll
// took just before the start, not read yet, is of no run and must not come
// as a second sample at the run's first place.
TEST_F(UlvoDetectorSubDeviceTest, ASignalSampleTakenBeforeTheRunStartIsNotTheRuns) {
    ASSERT_TRUE(Detector().PrepareSignals());
    long id = -1, type = 0;
    CString name, units;
    bool scalable = false;
    double coef = 0;
    ASSERT_TRUE(Detector().GetSignalInfo(0, &id, type, name, units, scalable, &coef));
    ASSERT_TRUE(Detector().AppendData(254.0));
    // The run start must empty the buffer and restart the sample times: 254 disappears, and 280,
    // the first sample after it, stands at time 0. Without this the read would return two samples.
    ASSERT_TRUE(Detector().Start(CONTROL_RUN_START));
    ASSERT_TRUE(Detector().AppendData(280.0));
    double times[4] = {}, values[4] = {};
    long count = 4;
    ASSERT_TRUE(Detector().GetSignalData(0, &count, times, values));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(values[0], 280.0);
    EXPECT_EQ(times[0], 0.0);
}

TEST_F(UlvoDetectorSubDeviceTest, ClosingSwitchesTheLampsOffOnlyWhenAsked) {
    // An empty reply is scripted so that the lamp command gets an answer when it is sent.
    m_Module.Peer().replies[ULVO_CMD_SET_LAMPS] = {};
    m_Module.RW()->m_bStopLamps = false;
    Detector().Start(CONTROL_INSTRUMENT_CLOSING);
    EXPECT_TRUE(m_Module.Peer().seen.empty());
    m_Module.RW()->m_bStopLamps = true;
    Detector().Start(CONTROL_INSTRUMENT_CLOSING);
    // The count covers both closings, so exactly one command came from the second, with the flag
    // set. Its two zero bytes switch the lamps off.
    ASSERT_EQ(m_Module.Peer().seen.size(), 1u);
    EXPECT_EQ(m_Module.Peer().seen[0].code, ULVO_CMD_SET_LAMPS);
    EXPECT_EQ(m_Module.Peer().seen[0].payload, (Bytes{0, 0}));
}

// Without an events receiver the detector is inactive: `GetData` still succeeds but sets the count
// to 0, and the poll returns 1 instead of the 2 of a good poll, without sending a command.
TEST_F(UlvoDetectorSubDeviceTest, InactiveSubdeviceHandsOutNoData) {
    Detector().SetEvents(nullptr);
    double data[4] = {};
    long count = 4;
    ASSERT_TRUE(Detector().GetData(data, count));
    EXPECT_EQ(count, 0);
    CUlvo_DetectorProtocol protocol(&Detector());
    EXPECT_EQ(protocol.PollStatus(true), 1);
    EXPECT_TRUE(m_Module.Peer().seen.empty());
}

// In demo mode the method and lamp switches are written straight into the shared status, and a
// poll feeds the wavelength signal from it. The peer must see no command throughout.
TEST_F(UlvoDetectorSubDeviceTest, DemoInstrumentFollowsMethodAndLampsWithoutACommand) {
    m_Module.SetDemo(true);
    CUlvo_DetectorProtocol protocol(&Detector());
    // The primary lamp is the D2 and the secondary the W. Keep leaves the D2 off as it was, so the
    // status shows one lamp lit, which is enough for state 8.
    Common().m_nPriLamp = CUlvoCommonDetectorMethod::LAMP_KEEP;
    Common().m_nSecLamp = CUlvoCommonDetectorMethod::LAMP_ON;
    Common().m_dTimeConst = 0.5;
    Detector().GetSpecificMethod()->m_dWavelength = 280.0;
    ASSERT_TRUE(protocol.WriteMethodToInstrument(true, Detector().m_pMethod));
    CUlvoStatus s;
    m_Module.State2()->GetStatus(s);
    EXPECT_EQ(s.m_nWLamp, 1);
    EXPECT_EQ(s.m_nD2Lamp, 0);
    EXPECT_EQ(s.m_nState, 8);
    // The method holds seconds and the status milliseconds: 0.5 s becomes 500.
    EXPECT_EQ(s.m_nTimeConst, 500);
    EXPECT_EQ(s.m_dWavelength, 280.0);

    ASSERT_TRUE(protocol.SetLamps(false, false));
    // `s` is filled by the call and does not follow later changes, so it is fetched again after
    // each step.
    m_Module.State2()->GetStatus(s);
    EXPECT_EQ(s.m_nState, 2);
    // The state left behind is kept as the previous one: 8 moves there when the lamps go off and
    // the state becomes 2.
    EXPECT_EQ(s.m_nPrevState, 8);

    ASSERT_TRUE(Detector().PrepareSignals());
    long id = -1, type = 0;
    CString name, units;
    bool scalable = false;
    // The signal must have its number before the poll, or the wavelength sample would be refused.
    // The coefficient is optional here and passed as null.
    ASSERT_TRUE(Detector().GetSignalInfo(0, &id, type, name, units, scalable, nullptr));
    EXPECT_EQ(protocol.PollStatus(true), 2);
    EXPECT_EQ(Detector().GetPollCounter(), 1);
    double times[2] = {}, values[2] = {};
    long count = 2;
    ASSERT_TRUE(Detector().GetSignalData(0, &count, times, values));
    // One poll gives one sample, at the 280 nm set by the method.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(values[0], 280.0);
    EXPECT_TRUE(m_Module.Peer().seen.empty());
}

// The demo instrument is found with its lamps off, as the defaults have it;
// methods and lamp switches light them and make it Ready, but it measures
// nothing: the station gets no readings however long it polls.
TEST_F(UlvoDetectorSubDeviceTest, DemoInstrumentMeasuresNothing) {
    m_Module.SetDemo(true);
    CUlvo_DetectorProtocol protocol(&Detector());
    ASSERT_TRUE(protocol.RefreshIdentification(true));
    EXPECT_STREQ(m_Module.RO()->GetSerialNumber().GetString(), L"DemoSN");
    CUlvoStatus s;
    m_Module.State2()->GetStatus(s);
    EXPECT_EQ(s.m_nD2Lamp, 0);
    EXPECT_EQ(s.m_nWLamp, 0);
    // 8 is the Ready state, which needs a lit lamp here; the method below lights the D2 and
    // reaches it.
    EXPECT_NE(s.m_nState, 8);

    Common().m_nPriLamp = CUlvoCommonDetectorMethod::LAMP_ON;
    ASSERT_TRUE(protocol.WriteMethodToInstrument(true, Detector().m_pMethod));
    m_Module.State2()->GetStatus(s);
    EXPECT_EQ(s.m_nD2Lamp, 1);
    EXPECT_EQ(s.m_nState, 8);
    for (int i = 0; i < 6; ++i) {
        // The poll and the read both report success, so a result of 2 says only that the exchange
        // went well, not that there are points to collect.
        EXPECT_EQ(protocol.PollStatus(true), 2);
        EXPECT_TRUE(protocol.ReadData());
    }
    // Read once after the loop, so points from any of the polls would still show up here.
    EXPECT_TRUE(m_Module.ReadStationData().empty());
    EXPECT_TRUE(m_Module.Peer().seen.empty());
}

}  // namespace
