// The status poll and the voltage signal: readiness from fresh reports, the
// master alone sampling the analog input while the station has the signal
// open, the signal buffer taken from the front, and what the station is
// told of new samples.
#include <gtest/gtest.h>

#include <cmath>

#include <optional>

#include "ControlCodes.h"
#include "rilohid_fixture.h"

namespace rilohid_test {
namespace {

// Adds the status poll and the opening of the voltage signal to the fixture, whose sink on each
// signal subdevice makes them active.
class RiloHIDSignalTest : public RiloHIDTest {
protected:
    // Runs one poll on the channel's own protocol and returns its state code. The channel must be
    // one the device has, 0 to 3, as neither pointer is checked.
    long Poll(long channel) {
        return dynamic_cast<CRiloHID_SignalAuxiliaryProtocol*>(Signal(*m_pDevice, channel)->GetProtocol())
            ->PollStatus(false);
    }
    // Opens the master's signal as the station does.
    long OpenSignal() {
        CRiloHID_SignalAuxiliary* master = Signal(*m_pDevice, 0);
        // Closes a signal left open, as GetSignalInfo refuses to describe one that still is; the
        // description then opens it, and samples are stored from there on.
        master->PrepareSignals();
        long id = -1, type = 0;
        CString name, units;
        bool scalable = false;
        double coef = 0.0;
        EXPECT_TRUE(master->GetSignalInfo(0, &id, type, name, units, scalable, &coef));
        EXPECT_EQ(type, 5);
        // The master's own name is appended, giving "Input3 Voltage Input Signal".
        EXPECT_EQ(name, L"Input3 Voltage " + master->GetName());
        EXPECT_EQ(units, L"V");
        EXPECT_TRUE(scalable);
        EXPECT_DOUBLE_EQ(coef, 0.001);
        return id;
    }
};

TEST_F(RiloHIDSignalTest, FourSignalsOfWhichTheFirstRecords) {
    ASSERT_EQ(m_pDevice->GetSubDeviceCount(), 4);
    for (long ch = 0; ch < 4; ++ch) {
        CRiloHID_SignalAuxiliary* signal = Signal(*m_pDevice, ch);
        ASSERT_NE(signal, nullptr) << ch;
        EXPECT_EQ(signal->GetName(), L"Input Signal") << ch;
        EXPECT_EQ(signal->GetSignalCount(), ch == 0 ? 1 : 0) << ch;
        EXPECT_EQ(signal->QueryFlag(2), ch == 0) << ch;
        // Compares addresses, so each channel must work on the device's own record and not on a
        // copy.
        EXPECT_EQ(signal->GetSubDeviceRWConfig(), &RW()->m_RILOHID_SignalAuxiliaryConfig[ch]) << ch;
    }
    long id = 0, type = 0;
    CString name, units;
    bool scalable = false;
    // With a signal count of 0, index 0 is already out of range.
    EXPECT_FALSE(Signal(*m_pDevice, 1)->GetSignalInfo(0, &id, type, name, units, scalable, nullptr));
}

TEST_F(RiloHIDSignalTest, ThePollIsReadyWhenAFreshReportCameAndSamplesItsVoltageOrAGap) {
    const long id = OpenSignal();
    // Three polls follow a new report and two follow none, the second of those after several good
    // ones, so readiness has to be lost again each time.
    const struct {
        const char* name;
        std::optional<std::uint16_t> counter;  // a report before the poll
        std::uint16_t millivolts;
        bool ready;
    } polls[] = {
        {"a first report", 1000, 700, true},    {"no report since", std::nullopt, 0, false},
        {"a new report", 1010, 750, true},      {"another", 1020, 1200, true},
        {"none again", std::nullopt, 0, false},
    };
    std::vector<double> expected;
    for (const auto& p : polls) {
        if (p.counter) {
            ASSERT_TRUE(Feed(Report(*p.counter, true, true, p.millivolts)));
        }
        // A poll that saw no new report has no voltage: a gap at its place.
        expected.push_back(p.counter ? m_pDevice->GetInputState().input3Voltage : NAN);
        // The code is 2 with or without a fresh report; only the state's ready flag tells them
        // apart.
        EXPECT_EQ(Poll(0), 2) << p.name;
        EXPECT_EQ(Signal(*m_pDevice, 0)->GetState()->IsReady(), p.ready) << p.name;
        EXPECT_EQ(Poll(1), 2) << p.name;  // the others sample nothing
    }
    // Three voltages and two gaps: a poll without a report still takes its place in the buffer.
    EXPECT_EQ(Signal(*m_pDevice, 0)->GetSampleCount(), 5);
    EXPECT_EQ(Signal(*m_pDevice, 1)->GetSampleCount(), 0);
    // Each sample told to the station as it came, on the master's channel.
    const auto notices = m_Sink.Signals();
    ASSERT_EQ(notices.size(), 5u);
    // The count is 1 in each notice, the samples new since the last one and not the total stored.
    for (const auto& n : notices) EXPECT_EQ(n, (std::vector<long>{0, id, 1}));

    // Room for ten, so that the count coming back as 5 shows what was stored and not what was
    // asked for.
    std::vector<double> times(10), values(10);
    long count = 10;
    ASSERT_TRUE(Signal(*m_pDevice, 0)->GetSignalData(id, &count, times.data(), values.data()));
    ASSERT_EQ(count, 5);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // NaN compares unequal even to itself, so a gap needs its own test.
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(values[i])) << i << ": " << values[i];
        else
            EXPECT_EQ(values[i], expected[i]) << i;
    }
    // Reading the samples removed them.
    EXPECT_EQ(Signal(*m_pDevice, 0)->GetSampleCount(), 0);
}

TEST_F(RiloHIDSignalTest, TheStationTakesSamplesFromTheFront) {
    CRiloHID_SignalAuxiliary* master = Signal(*m_pDevice, 0);
    // No signal open: nothing stored, nothing told.
    EXPECT_FALSE(master->AddSample(1.0));
    EXPECT_EQ(master->GetSampleCount(), 0);
    EXPECT_TRUE(m_Sink.Signals().empty());

    const long id = OpenSignal();
    long again = -1, type = 0;
    CString name, units;
    bool scalable = false;
    EXPECT_FALSE(master->GetSignalInfo(0, &again, type, name, units, scalable,
                                       nullptr));  // still open
    for (double v : {10.0, 20.0, 30.0}) EXPECT_TRUE(master->AddSample(v));

    double times[4], values[4];
    long count = 2;
    // An id other than the open signal's is refused and takes nothing, so all three samples
    // remain.
    EXPECT_FALSE(master->GetSignalData(id + 1, &count, times, values));
    EXPECT_EQ(master->GetSampleCount(), 3);
    // Set again before each call, since the count is both the room offered and the number
    // returned.
    count = 2;
    ASSERT_TRUE(master->GetSignalData(id, &count, times, values));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(values[0], 10.0);
    EXPECT_EQ(values[1], 20.0);
    EXPECT_EQ(master->GetSampleCount(), 1);
    // Asks for four with one left: the call succeeds and lowers the count to 1.
    count = 4;
    ASSERT_TRUE(master->GetSignalData(id, &count, times, values));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(values[0], 30.0);

    // Closing keeps what is stored; a new description opens it again.
    EXPECT_TRUE(master->AddSample(40.0));
    master->PrepareSignals();
    // The signal is closed now, so 50 is refused while the 40 stored before stays.
    EXPECT_FALSE(master->AddSample(50.0));
    EXPECT_EQ(master->GetSampleCount(), 1);
}

TEST_F(RiloHIDSignalTest, TheRunFlagMakesTheStateBusy) {
    CRiloHID_SignalAuxiliary* signal = Signal(*m_pDevice, 2);
    auto* state = signal->GetSignalState();
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->IsBusy());
    // A start precedes each of the four ways a run can finish, so each must clear the flag by
    // itself.
    const struct {
        void (CRiloHID_SignalAuxiliary::*op)();
        bool busy;
    } ops[] = {{&CRiloHID_SignalAuxiliary::OnRunStart, true}, {&CRiloHID_SignalAuxiliary::OnRunEnd, false},
               {&CRiloHID_SignalAuxiliary::OnRunStart, true}, {&CRiloHID_SignalAuxiliary::OnRunStop, false},
               {&CRiloHID_SignalAuxiliary::OnRunStart, true}, {&CRiloHID_SignalAuxiliary::OnRunAbort, false},
               {&CRiloHID_SignalAuxiliary::OnRunStart, true}, {&CRiloHID_SignalAuxiliary::OnRunCancel, false}};
    for (const auto& o : ops) {
        (signal->*o.op)();
        EXPECT_EQ(state->GetRunFlag(), o.busy);
        EXPECT_EQ(state->IsBusy(), o.busy);
    }
    CRiloHID_SignalAuxiliaryState copy;
    signal->OnRunStart();
    // Taken between start and end, so the copy must carry a set flag.
    copy.CopyFrom(*state);
    EXPECT_TRUE(copy.GetRunFlag());
    signal->OnRunEnd();
}

TEST_F(RiloHIDSignalTest, AnInactiveSignalIsNotPolled) {
    CRiloHID_SignalAuxiliary* signal = Signal(*m_pDevice, 3);
    ASSERT_NE(signal, nullptr);
    // Without a sink the subdevice is inactive.
    signal->SetEvents(nullptr);
    auto* protocol = dynamic_cast<CRiloHID_SignalAuxiliaryProtocol*>(signal->GetProtocol());
    // 1 here, against the 2 an active channel answers; connecting and preparing a run are refused
    // as well.
    EXPECT_EQ(protocol->PollStatus(false), 1);
    EXPECT_FALSE(protocol->ConnectSubDevice());
    EXPECT_FALSE(protocol->PrepareRun(false, signal->GetMethod()));
}

}  // namespace
}  // namespace rilohid_test
