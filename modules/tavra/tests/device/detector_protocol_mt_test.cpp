// The Detector protocol against the simulator: the method it reads and
// sends (records, lamps, retries), its status poll (re-subscribing,
// keep-alive, the watchdog, the autozero, errors reported once, frame
// rates) and the identification refresh.
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TavraAllData.h"
#include "TavraProtocol.h"
#include "TavraTexts.h"
#include "Tavra_DetectorProtocol.h"
#include "sim_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace tavra = kvo::sim::tavra;

template <class T>
Bytes AsBytes(const T& record) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&record);
    return Bytes(p, p + sizeof record);
}

// A run going on the channel, as the station's run start leaves it.
struct RunProbe : CSubDevice {
    static void Set(CSubDevice* channel, bool on) { (channel->*(&RunProbe::m_bRunning)) = on; }
};

class TavraDetectorProtocolTest : public TavraSimTest {
protected:
    ISubDeviceProtocol& Protocol() { return *m_pDetector->GetProtocol(); }
    Bytes SimRecord(const Bytes& (kvo::sim::TavraModel::*record)() const) {
        Bytes copy;
        m_Sim.withModel([&](kvo::sim::TavraModel& model) { copy = (model.*record)(); });
        return copy;
    }
    std::array<bool, 3> SimSubscription() {
        std::array<bool, 3> s{};
        m_Sim.withModel([&](kvo::sim::TavraModel& model) { s = model.subscription(); });
        return s;
    }
    // On, or igniting.
    bool SimLampLit(int lamp) {
        const std::uint8_t status = SimLamp(lamp);
        return status == tavra::kLampOn || status == tavra::kLampInit;
    }
    // No frames of the instrument's own: the damaged frames are replies.
    void StopFrames() {
        CTavraProtocol protocol(m_pDevice);
        ASSERT_TRUE(protocol.WriteSubscription(0, 0, 0));
        // A frame already on its way arrives before the next reply.
        Sleep(300);
        BYTE lamps[4];
        ASSERT_TRUE(protocol.ReadLampStates(lamps));
    }
    std::uint8_t SimLamp(int lamp) {
        std::uint8_t status = 0;
        m_Sim.withModel([&](kvo::sim::TavraModel& model) { status = model.lampStatus(lamp); });
        return status;
    }
    // A method as the instrument holds it now.
    std::unique_ptr<CBasePoolMethod> InstrumentMethod() {
        auto method = NewMethod(TAVRA_CLSID_DETECTOR);
        EXPECT_TRUE(Protocol().ReadMethodFromInstrument(true, method.get()));
        return method;
    }
};

TEST_F(TavraDetectorProtocolTest, ReadsTheInstrumentsRecords) {
    auto method = InstrumentMethod();
    const CTavraCommonDetectorMethod& c = Common(*method);
    EXPECT_EQ(AsBytes(c.m_ModePars), SimRecord(&kvo::sim::TavraModel::modeRecord));
    EXPECT_EQ(AsBytes(c.m_ConfigPars), SimRecord(&kvo::sim::TavraModel::configRecord));
    EXPECT_EQ(AsBytes(c.m_ChannelPars), SimRecord(&kvo::sim::TavraModel::channelsRecord));
}

TEST_F(TavraDetectorProtocolTest, SameModeAndMatchingLampsWriteOnlyTheRecords) {
    auto method = InstrumentMethod();
    CTavraCommonDetectorMethod& c = Common(*method);
    c.m_ChannelPars[1].wSampleWL = 280;
    c.m_ConfigPars.wChannelRate = 20;
    c.m_ConfigPars.wSpectrumRate = 5;
    c.m_ConfigPars.nMathFunction1 = 3;
    ASSERT_TRUE(Protocol().WriteMethodToInstrument(true, method.get()));

    EXPECT_EQ(m_Sim.count(tavra::kWriteModePars), 0u);
    EXPECT_EQ(m_Sim.count(tavra::kSetLamps), 0u);
    EXPECT_EQ(m_Sim.count(tavra::kWriteConfigPars), 1u);
    EXPECT_EQ(AsBytes(c.m_ChannelPars), SimRecord(&kvo::sim::TavraModel::channelsRecord));
    // Without spectra the instrument's spectrum rate follows the channel rate.
    TAVRA_CONFIG_PARS sent{};
    const Bytes config = SimRecord(&kvo::sim::TavraModel::configRecord);
    ASSERT_EQ(config.size(), sizeof sent);
    std::memcpy(&sent, config.data(), sizeof sent);
    EXPECT_EQ(sent.wChannelRate, 20);
    EXPECT_EQ(sent.wSpectrumRate, 20);
    EXPECT_EQ(sent.nMathFunction1, 3);
    EXPECT_EQ(sent.nReserved43, 0);
    EXPECT_EQ(sent.wReserved52, 0);
    EXPECT_EQ(sent.wReserved54, 0);

    EXPECT_EQ(m_Sim.count(tavra::kWriteSpectrumPars), 0u);

    // With the PDA the method's spectral range goes along: the PDA channel
    // itself never speaks for the instrument.
    m_pRW->m_bEnablePDA = true;
    c.m_SpectrumPars.wStartWL = 220;
    c.m_SpectrumPars.wStopWL = 420;
    ASSERT_TRUE(Protocol().WriteMethodToInstrument(true, method.get()));
    std::memcpy(&sent, SimRecord(&kvo::sim::TavraModel::configRecord).data(), sizeof sent);
    EXPECT_EQ(sent.wSpectrumRate, 5);
    EXPECT_EQ(m_Sim.count(tavra::kWriteSpectrumPars), 1u);
    EXPECT_EQ(AsBytes(c.m_SpectrumPars), SimRecord(&kvo::sim::TavraModel::spectrumRecord));
}

// A detector connected again is compared with the held method of the
// channel that speaks for it; an instrument record that differs from what
// the write sent tells a restart.
TEST_F(TavraDetectorProtocolTest, ARecordThatDiffersFromTheMethodTellsARestart) {
    m_pRW->m_bEnablePDA = true;
    CBasePoolMethod& held = *m_pDetector->GetMethod();
    ASSERT_TRUE(Protocol().ReadMethodFromInstrument(true, &held));
    CTavraCommonDetectorMethod& c = Common(held);
    c.m_ConfigPars.wChannelRate = 20;
    c.m_ConfigPars.wSpectrumRate = 5;
    ASSERT_TRUE(Protocol().WriteMethodToInstrument(true, &held));
    RunProbe::Set(m_pDetector, true);
    // Whichever channel asks.
    EXPECT_EQ(CTavra_DetectorProtocol(m_pPDA).CheckRestart(), CSubDevice::INSTRUMENT_KEPT_STATE);
    EXPECT_EQ(CTavra_DetectorProtocol(m_pDetector).CheckRestart(), CSubDevice::INSTRUMENT_KEPT_STATE);
    // The firmware keeps a spectrum rate of its own: one that is not the
    // method's is not what the write left.
    TAVRA_CONFIG_PARS other = c.m_ConfigPars;
    other.wSpectrumRate = 10;
    ASSERT_TRUE(CTavraProtocol(m_pDevice).WriteConfigPars(&other));
    EXPECT_EQ(CTavra_DetectorProtocol(m_pDetector).CheckRestart(), CSubDevice::INSTRUMENT_RESTARTED);
    RunProbe::Set(m_pDetector, false);
}

// Beyond the records' rates and wavelengths, every setting the write sends
// is read back, and the lamps as this station last asked them: a detector
// that holds the method's records with its lamps dark, or with outputs on
// their power-on settings, restarted. A lamp the station itself switched
// since (the monitor) is what a detector that kept its state shows. Outside
// a run they may be the operator's, set at the instrument's keys while the
// method waits for its run: none tells, and the instrument's seconds of the
// next status page 0 are judged instead.
TEST_F(TavraDetectorProtocolTest, LampsAndOutputsThatAreNotTheMethodsTellARestart) {
    CBasePoolMethod& held = *m_pDetector->GetMethod();
    ASSERT_TRUE(Protocol().ReadMethodFromInstrument(true, &held));
    CTavraCommonDetectorMethod& c = Common(held);
    c.m_nPriLamp = CTavraCommonDetectorMethod::LAMP_ON;
    c.m_nSecLamp = CTavraCommonDetectorMethod::LAMP_OFF;
    ASSERT_TRUE(Protocol().WriteMethodToInstrument(true, &held));
    const TAVRA_CONFIG_PARS written = c.m_ConfigPars;
    struct Case {
        const char* what;
        std::function<void()> change;
        long verdict;
    };
    auto config = [&](const std::function<void(TAVRA_CONFIG_PARS&)>& edit) {
        return [&, edit] {
            TAVRA_CONFIG_PARS other = written;
            edit(other);
            ASSERT_TRUE(CTavraProtocol(m_pDevice).WriteConfigPars(&other));
        };
    };
    const Case cases[] = {
        {"the D2 lamp dark at the instrument's keys",
         [&] { m_Sim.withModel([](kvo::sim::TavraModel& m) { m.switchLamps(0); }); }, CSubDevice::INSTRUMENT_RESTARTED},
        {"the W lamp lit at the instrument's keys",
         [&] { m_Sim.withModel([](kvo::sim::TavraModel& m) { m.switchLamps(3); }); }, CSubDevice::INSTRUMENT_RESTARTED},
        {"the lamps switched off by this station's monitor", [&] { ASSERT_TRUE(CTavraProtocol(m_pDevice).SetLamps(0)); },
         CSubDevice::INSTRUMENT_KEPT_STATE},
        {"an analog output's offset", config([](TAVRA_CONFIG_PARS& p) { p.AnalogOutput[1].nOffset += 10; }),
         CSubDevice::INSTRUMENT_RESTARTED},
        {"an analog output's channel", config([](TAVRA_CONFIG_PARS& p) { p.AnalogOutput[0].nChannel ^= 1; }),
         CSubDevice::INSTRUMENT_RESTARTED},
        {"the digital output's mode",
         config([](TAVRA_CONFIG_PARS& p) { p.nDigitalOutputMode = p.nDigitalOutputMode == 1 ? 2 : 1; }),
         CSubDevice::INSTRUMENT_RESTARTED},
        {"a digital input's mode",
         config([](TAVRA_CONFIG_PARS& p) { p.nDigitalInputMode[1] = p.nDigitalInputMode[1] == 1 ? 2 : 1; }),
         CSubDevice::INSTRUMENT_RESTARTED},
        {"threshold S2", config([](TAVRA_CONFIG_PARS& p) { p.nThresholdS2 += 5; }), CSubDevice::INSTRUMENT_RESTARTED},
    };
    auto pageZeroDue = [&] {
        return m_pDevice->WithAllData([](TAVRA_ALL_DATA& all) { return std::exchange(all.PageZeroCheckDue, 0); });
    };
    for (const bool running : {true, false}) {
        RunProbe::Set(m_pDetector, running);
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.what) + (running ? " in a run" : " outside a run"));
            ASSERT_TRUE(Protocol().WriteMethodToInstrument(true, &held));
            ASSERT_EQ(CTavra_DetectorProtocol(m_pDetector).CheckRestart(),
                      running ? CSubDevice::INSTRUMENT_KEPT_STATE : CSubDevice::INSTRUMENT_RESTART_UNKNOWN);
            k.change();
            m_pDevice->WithAllData([](TAVRA_ALL_DATA& all) { all.PageZeroSeen = 1; });
            EXPECT_EQ(CTavra_DetectorProtocol(m_pDetector).CheckRestart(),
                      running ? k.verdict : CSubDevice::INSTRUMENT_RESTART_UNKNOWN);
            EXPECT_TRUE(pageZeroDue()) << "the seconds judged at the next page 0";
        }
    }
    RunProbe::Set(m_pDetector, false);
}

// A restart seen after the reconnection (its seconds in the first page 0)
// gives the detector its method again at the reconnection period, outside
// the connection sequence: a lamp the method keeps comes back as this
// station last asked it, not as the restarted detector shows it.
TEST_F(TavraDetectorProtocolTest, ARestoreAfterALaterSignLightsTheLampsTheStationAsked) {
    CBasePoolMethod& held = *m_pDetector->GetMethod();
    ASSERT_TRUE(Protocol().ReadMethodFromInstrument(true, &held));
    Common(held).m_nPriLamp = CTavraCommonDetectorMethod::LAMP_KEEP;
    Common(held).m_nSecLamp = CTavraCommonDetectorMethod::LAMP_KEEP;
    ASSERT_TRUE(CTavraProtocol(m_pDevice).SetLamps(1));
    ASSERT_TRUE(m_pDetector->SendMethod(nullptr, true));
    // Back on its power-on state, its lamps dark; the first page 0 tells.
    m_Sim.withModel([](kvo::sim::TavraModel& m) { m.switchLamps(0); });
    m_pDetector->NoteNoRestartSeen();
    m_pDetector->NoteRestartSeen();
    ASSERT_TRUE(m_pDetector->IsRestoreOwed());
    EXPECT_TRUE(m_pDetector->RetryStateOnInstrument().methodOk);
    EXPECT_TRUE(SimLampLit(0));
    EXPECT_FALSE(SimLampLit(1));
}

// The instrument's own seconds of status page 0 (run time, age time): the
// first page after a reconnection's check is judged against the last one
// before it; nothing is judged without a check due.
TEST(TavraPageZero, TheFirstPageAfterAReconnectionTellsARestartFromItsCounters) {
    struct Case {
        const char* what;
        bool due;
        DWORD run, age;
        double ms;
        bool restart;
    };
    // Before: run time 600 s, age 100000 s, at 0 ms.
    const Case cases[] = {
        {"both ran with the host's clock", true, 630, 100030, 30000.0, false},
        {"the run time counts from a new power-on", true, 12, 100030, 30000.0, true},
        {"the age time stood still while off", true, 630, 100002, 30000.0, true},
        {"the age time jumped ahead", true, 630, 103630, 30000.0, true},
        {"no reconnection checked", false, 12, 100002, 30000.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAVRA_ALL_DATA all{};
        BYTE page[TAVRA_STATUS_PAGE_SIZE] = {};
        auto put = [&](int at, DWORD v) {
            for (int i = 0; i < 4; ++i) page[at + i] = static_cast<BYTE>(v >> (8 * i));
        };
        put(CTavraProtocol::kPageZeroRunTime, 600);
        put(CTavraProtocol::kPageZeroAgeTime, 100000);
        CTavraProtocol::NotePageZero(all, page, 0.0);
        if (c.due) {
            all.PageZeroRunBefore = all.PageZeroRunSeconds;
            all.PageZeroAgeBefore = all.PageZeroAgeSeconds;
            all.PageZeroTimeBefore = all.PageZeroTime;
            all.PageZeroCheckDue = 1;
        }
        put(CTavraProtocol::kPageZeroRunTime, c.run);
        put(CTavraProtocol::kPageZeroAgeTime, c.age);
        CTavraProtocol::NotePageZero(all, page, c.ms);
        EXPECT_EQ(all.RestartSeen != 0, c.restart);
        EXPECT_EQ(all.PageZeroCheckDue, 0) << "judged once";
        EXPECT_EQ(all.PageZeroRunSeconds, c.run);
    }
}

TEST_F(TavraDetectorProtocolTest, LampRequestsSwitchOnlyWhatDiffers) {
    auto method = InstrumentMethod();
    CTavraCommonDetectorMethod& c = Common(*method);
    const bool d2Before = SimLampLit(0);
    const bool wBefore = SimLampLit(1);
    c.m_nPriLamp = d2Before ? CTavraCommonDetectorMethod::LAMP_OFF : CTavraCommonDetectorMethod::LAMP_ON;
    ASSERT_TRUE(Protocol().WriteMethodToInstrument(true, method.get()));
    EXPECT_EQ(m_Sim.count(tavra::kSetLamps), 1u);
    EXPECT_EQ(SimLampLit(0), !d2Before);
    EXPECT_EQ(SimLampLit(1), wBefore);

    // Asked again: the lamp is as wanted already.
    ASSERT_TRUE(Protocol().WriteMethodToInstrument(true, method.get()));
    EXPECT_EQ(m_Sim.count(tavra::kSetLamps), 1u);
}

TEST_F(TavraDetectorProtocolTest, SendRetriesOnceThenGivesUp) {
    auto method = InstrumentMethod();
    StopFrames();
    unsigned before = m_Sim.count(tavra::kWriteSubscription);

    // A lost subscription is asked again at once.
    DamageReplies(1);
    EXPECT_TRUE(Protocol().WriteMethodToInstrument(true, method.get()));
    m_Sim.endpoint().faults().clear();
    EXPECT_EQ(m_Sim.count(tavra::kWriteSubscription) - before, 2u);
    EXPECT_EQ(m_Sim.count(tavra::kWriteConfigPars), 1u);

    // A record the instrument refuses fails the attempt; the second attempt
    // runs the whole sequence again.
    before = m_Sim.count(tavra::kWriteSubscription);
    Common(*method).m_ConfigPars.wFanSpeed = 1;
    EXPECT_FALSE(Protocol().WriteMethodToInstrument(true, method.get()));
    EXPECT_EQ(m_Sim.count(tavra::kWriteSubscription) - before, 2u);
    EXPECT_EQ(m_Sim.count(tavra::kWriteConfigPars), 3u);
    EXPECT_EQ(m_Sim.count(tavra::kWriteChannelsPars), 1u);

    // Nothing answers: two attempts of two subscriptions each, no record.
    StopFrames();
    const unsigned lampReads = m_Sim.count(tavra::kReadLampStates);
    before = m_Sim.count(tavra::kWriteSubscription);
    DamageReplies(0);
    EXPECT_FALSE(Protocol().WriteMethodToInstrument(true, method.get()));
    m_Sim.endpoint().faults().clear();
    EXPECT_EQ(m_Sim.count(tavra::kWriteSubscription) - before, 4u);
    EXPECT_EQ(m_Sim.count(tavra::kReadLampStates), lampReads);
    EXPECT_EQ(m_Sim.count(tavra::kWriteConfigPars), 3u);
}

TEST_F(TavraDetectorProtocolTest, ASecondChannelSendsNothing) {
    const unsigned before = m_Sim.total();
    auto method = NewMethod(TAVRA_CLSID_DETECTOR);
    ISubDeviceProtocol& second = *m_pDetector2->GetProtocol();
    EXPECT_TRUE(second.PrepareRun(false, method.get()));
    EXPECT_TRUE(second.ReadMethodFromInstrument(false, method.get()));
    EXPECT_TRUE(second.WriteMethodToInstrument(false, method.get()));
    EXPECT_EQ(second.PollStatus(false), 2);
    EXPECT_TRUE(second.SpareRequest1(0));
    EXPECT_EQ(m_Sim.total(), before);
}

TEST_F(TavraDetectorProtocolTest, ASecondChannelsStateFollowsTheInstrument) {
    CTavra_DetectorState* state = m_pDetector2->GetTavraState();
    ASSERT_NE(state, nullptr);
    ASSERT_FALSE(m_pDetector2->IsMasterSubDevice());
    CBitMask64 errors;
    errors.Set(12);
    m_pDevice->SetActiveErrors(errors);
    Record([](TAVRA_ALL_DATA& all) { all.StatusHeader[TAVRA_SH_STATE] = 6; });
    EXPECT_EQ(m_pDetector2->GetProtocol()->PollStatus(false), 2);
    EXPECT_TRUE(state->CState::IsReady());
    EXPECT_EQ(state->GetErrorIndex(), 12);

    m_pDevice->SetActiveErrors(CBitMask64());
    Record([](TAVRA_ALL_DATA& all) { all.StatusHeader[TAVRA_SH_STATE] = 2; });
    EXPECT_EQ(m_pDetector2->GetProtocol()->PollStatus(false), 2);
    EXPECT_FALSE(state->CState::IsReady());
    EXPECT_EQ(state->GetErrorIndex(), -1);
}

TEST_F(TavraDetectorProtocolTest, SilentInstrumentIsResubscribedThenGivenUp) {
    const double now = GetHiResTimeMs();
    // Silent for 3 s: status frames are asked for again, the poll goes on.
    Record([&](TAVRA_ALL_DATA& all) {
        all.LastStatusTime = now - 3000;
        all.LastKeepAliveTime = now;
        all.LastRateTime = now;
    });
    EXPECT_EQ(Protocol().PollStatus(true), 2);
    EXPECT_EQ(m_Sim.count(tavra::kWriteSubscription), 1u);
    EXPECT_EQ(SimSubscription(), (std::array<bool, 3>{true, false, false}));

    // Silent for 11 s: re-subscribed, but nothing else happens and the poll
    // fails.
    DetectorState().SetDeviceStatus(4, -1, -1);
    Record([&](TAVRA_ALL_DATA& all) {
        all.LastStatusTime = now - 11000;
        all.LastKeepAliveTime = now - 5000;
        all.AutozeroPending = 1;
        all.StatusHeader[TAVRA_SH_STATE] = 6;
    });
    EXPECT_EQ(Protocol().PollStatus(true), 1);
    EXPECT_EQ(m_Sim.count(tavra::kWriteSubscription), 2u);
    EXPECT_EQ(m_Sim.count(tavra::kStartAutozero), 0u);
    EXPECT_EQ(m_Sim.count(tavra::kKeepAlive), 0u);
    EXPECT_EQ(m_pDevice->GetAllData().AutozeroPending, 1);
    EXPECT_EQ(DetectorState().GetDeviceState(), 4);
}

TEST_F(TavraDetectorProtocolTest, ReadyInstrumentWithoutChannelDataIsSubscribedFully) {
    for (bool pda : {false, true}) {
        SCOPED_TRACE(pda);
        m_pRW->m_bEnablePDA = pda;
        FreshStatus(6, 0);
        EXPECT_EQ(Protocol().PollStatus(true), 2);
        EXPECT_EQ(SimSubscription(), (std::array<bool, 3>{true, pda, true}));
        EXPECT_TRUE(DetectorState().CState::IsReady());
    }
    // Channel data on: no new subscription.
    const unsigned before = m_Sim.count(tavra::kWriteSubscription);
    FreshStatus(6, 1);
    EXPECT_EQ(Protocol().PollStatus(true), 2);
    EXPECT_EQ(m_Sim.count(tavra::kWriteSubscription), before);
}

TEST_F(TavraDetectorProtocolTest, KeepAliveAndLampTimes) {
    FreshStatus(2);
    const double now = GetHiResTimeMs();
    Record([&](TAVRA_ALL_DATA& all) {
        all.LastKeepAliveTime = now - 1500;
        const DWORD d2 = 123456, w = 654321;
        std::memcpy(&all.StatusPages[0][24], &d2, 4);
        std::memcpy(&all.StatusPages[0][28], &w, 4);
    });
    EXPECT_EQ(Protocol().PollStatus(true), 2);
    EXPECT_EQ(m_Sim.count(tavra::kKeepAlive), 1u);
    EXPECT_EQ(m_pRO->GetTime(0), 123456u);
    EXPECT_EQ(m_pRO->GetTime(1), 654321u);
    EXPECT_GE(m_pDevice->GetAllData().LastKeepAliveTime, now);

    // Within the period: nothing more.
    EXPECT_EQ(Protocol().PollStatus(true), 2);
    EXPECT_EQ(m_Sim.count(tavra::kKeepAlive), 1u);
}

TEST_F(TavraDetectorProtocolTest, AutozeroIsSentOnceByThePoll) {
    FreshStatus(6);
    Record([](TAVRA_ALL_DATA& all) { all.AutozeroPending = 1; });
    EXPECT_EQ(Protocol().PollStatus(true), 2);
    EXPECT_EQ(m_Sim.count(tavra::kStartAutozero), 1u);
    EXPECT_EQ(m_pDevice->GetAllData().AutozeroPending, 0);
    EXPECT_EQ(Protocol().PollStatus(true), 2);
    EXPECT_EQ(m_Sim.count(tavra::kStartAutozero), 1u);
}

TEST_F(TavraDetectorProtocolTest, EachErrorIsReportedOnceWithItsSeverity) {
    auto setErrors = [&](std::uint64_t bits) {
        FreshStatus(6);
        Record([&](TAVRA_ALL_DATA& all) { std::memcpy(&all.StatusHeader[TAVRA_SH_ERRORS], &bits, 8); });
        EXPECT_EQ(Protocol().PollStatus(true), 2);
    };
    setErrors((1ull << 3) | (1ull << 40));
    setErrors((1ull << 3) | (1ull << 40));
    setErrors(1ull << 3);
    setErrors(1ull << 55);
    setErrors(0);
    setErrors(1ull << 55);

    const auto errors = m_Module.events.errors();
    ASSERT_EQ(errors.size(), 4u);
    const long codes[] = {40, 3, 55, 55};
    const long severities[] = {5, 5, 0, 0};
    for (size_t i = 0; i < errors.size(); ++i) {
        EXPECT_EQ(errors[i].code, codes[i]) << i;
        EXPECT_EQ(errors[i].severity, severities[i]) << i;
        EXPECT_STREQ(errors[i].text.c_str(), GetErrorText(codes[i]).GetString()) << i;
    }
    EXPECT_EQ(DetectorState().GetErrorIndex(), 55);
    EXPECT_EQ(m_pDevice->GetActiveErrors().HighestSetBit(), 55);
}

TEST_F(TavraDetectorProtocolTest, FrameRatesOverTheMeasuringPeriod) {
    FreshStatus(6);
    const double now = GetHiResTimeMs();
    Record([&](TAVRA_ALL_DATA& all) {
        all.LastRateTime = now - 2100;
        all.PrevStatusFrameCount = 0xFFFFFFF0u;  // the counter wrapped meanwhile
        all.StatusFrameCount = 0xFFFFFFF0u + 42;
        all.PrevChannelFrameCount = 100;
        all.ChannelFrameCount = 100 + 21;
        all.PrevSpectrumFrameCount = 7;
        all.SpectrumFrameCount = 7;
    });
    EXPECT_EQ(Protocol().PollStatus(true), 2);
    const TAVRA_ALL_DATA all = m_pDevice->GetAllData();
    EXPECT_NEAR(all.StatusFrameRate, 20.0, 0.2);
    EXPECT_NEAR(all.ChannelFrameRate, 10.0, 0.1);
    EXPECT_EQ(all.SpectrumFrameRate, 0.0);
    EXPECT_EQ(all.PrevStatusFrameCount, 0xFFFFFFF0u + 42);

    // Too soon for the next measurement: the rates stay.
    Record([](TAVRA_ALL_DATA& all) { all.StatusFrameCount += 1000; });
    EXPECT_EQ(Protocol().PollStatus(true), 2);
    EXPECT_NEAR(m_pDevice->GetAllData().StatusFrameRate, 20.0, 0.2);
}

TEST_F(TavraDetectorProtocolTest, IdentificationRefresh) {
    EXPECT_TRUE(Protocol().RefreshIdentification(true));
    EXPECT_STREQ(m_pRO->GetSerialNumber().GetString(), L"SIM00001");
    EXPECT_EQ(DetectorState().GetCritErrorLevel(), m_pRO->m_Capabilities.CritErrorLevel);

    // An instrument that stops answering keeps its last identity.
    DamageReplies(0);
    DetectorState().SetState(5);
    EXPECT_FALSE(Protocol().RefreshIdentification(true));
    m_Sim.endpoint().faults().clear();
    EXPECT_EQ(DetectorState().GetState(), 0);
    EXPECT_STREQ(m_pRO->GetSerialNumber().GetString(), L"SIM00001");
}

TEST_F(TavraDetectorProtocolTest, ClosingSwitchesTheLampsOffWhenAsked) {
    auto method = InstrumentMethod();
    Common(*method).m_nPriLamp = CTavraCommonDetectorMethod::LAMP_ON;
    ASSERT_TRUE(Protocol().WriteMethodToInstrument(true, method.get()));
    const unsigned lamps = m_Sim.count(tavra::kSetLamps);

    m_pRW->m_bStopLamps = false;
    EXPECT_TRUE(m_pDetector->OnInstrumentClose());
    EXPECT_EQ(m_Sim.count(tavra::kSetLamps), lamps);
    EXPECT_TRUE(SimLampLit(0));

    m_pRW->m_bStopLamps = true;
    EXPECT_TRUE(m_pDetector->OnInstrumentClose());
    EXPECT_EQ(m_Sim.count(tavra::kSetLamps), lamps + 1);
    EXPECT_FALSE(SimLampLit(0));
    EXPECT_FALSE(SimLampLit(1));
}

}  // namespace

namespace {

// Firmware below the configuration firmware keeps one rate, which its record
// gives as both the channel and the spectrum rate.
class TavraOlderFirmwareTest : public TavraSimTest {
protected:
    static kvo::sim::tavra::Options OlderFirmware() {
        kvo::sim::tavra::Options options;
        options.identity.firmware = TAVRA_CONFIG_FIRMWARE - 1;
        return options;
    }
    TavraOlderFirmwareTest() : TavraSimTest(OlderFirmware()) {}
    void SetUp() override {
        TavraSimTest::SetUp();
        m_pDevice->SetFirmwareNumber(TAVRA_CONFIG_FIRMWARE - 1);
    }
};

// A spectrum rate of the method's own is not read back from such firmware:
// the detector that kept the method is not taken as restarted; a channel
// rate that differs still tells.
TEST_F(TavraOlderFirmwareTest, TheSpectrumRateIsComparedOnlyWhereTheFirmwareKeepsIt) {
    m_pRW->m_bEnablePDA = true;
    CBasePoolMethod& held = *m_pDetector->GetMethod();
    ISubDeviceProtocol& protocol = *m_pDetector->GetProtocol();
    ASSERT_TRUE(protocol.ReadMethodFromInstrument(true, &held));
    CTavraCommonDetectorMethod& c = Common(held);
    c.m_ConfigPars.wChannelRate = 20;
    c.m_ConfigPars.wSpectrumRate = 5;
    ASSERT_TRUE(protocol.WriteMethodToInstrument(true, &held));
    RunProbe::Set(m_pDetector, true);
    EXPECT_EQ(CTavra_DetectorProtocol(m_pDetector).CheckRestart(), CSubDevice::INSTRUMENT_KEPT_STATE);

    TAVRA_CONFIG_PARS other = c.m_ConfigPars;
    other.wChannelRate = 10;
    ASSERT_TRUE(CTavraProtocol(m_pDevice).WriteConfigPars(&other));
    EXPECT_EQ(CTavra_DetectorProtocol(m_pDetector).CheckRestart(), CSubDevice::INSTRUMENT_RESTARTED);
    RunProbe::Set(m_pDetector, false);
}

}  // namespace
