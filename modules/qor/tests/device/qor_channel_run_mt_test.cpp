// A Qor Detector channel prepares a run through its protocol: the autozero
// the method asks for reaches the simulated instrument (over the in-process
// serial pair, on the link's threads), and a method without it sends none; a
// refused one is told, and not tried again once the run goes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ControlCodes.h"
#include "Qor_Detector.h"
#include "Qor_DetectorProtocol.h"
#include "QorCommonDetectorMethod.h"
#include "QorProtocol.h"
#include "QorROConfig.h"
#include "kvo/sdk/messages.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/win/settings.h"
#include "qor_channel_doubles.h"
#include "qor_link_module.h"
#include "qor_stream.h"
#include "qor_warnings.h"

namespace {

using kvo::sim::QorModel;

// A Detector channel of a device on a serial pair to the simulated
// instrument; the device owns its channels, the first speaks for the
// instrument.
class QorChannelRun : public ::testing::Test {
protected:
    void SetUp() override {
        kvo::win::setSetting("KVO_COM47", "pair:qor-channel-run-pair");
        device = module.SerialDevice(47, 460800);
        ASSERT_TRUE(device->InitComm());
        detector = new qor_test::TakenChannel<CQor_Detector>;
        detector->m_pDevice = device.get();
        device->m_SubDeviceSet.Add(detector);
        detector->m_pMethod = &pool;
    }
    void TearDown() override {
        detector->m_pMethod = nullptr;
        device->ClosePipe();
        kvo::win::setSetting("KVO_COM47", std::nullopt);
    }

    qor_test::LinkModule module;
    AFX_MAINTAIN_STATE2 state{module.State()};
    kvo::sim::SerialPairEndpoint endpoint{std::make_unique<QorModel>(), "qor-channel-run-pair"};
    std::unique_ptr<qor_test::QorTestDevice> device;
    qor_test::TakenChannel<CQor_Detector>* detector = nullptr;
    qor_test::CommonOnlyPool pool;
};

TEST_F(QorChannelRun, APreparedRunSendsTheAutozeroTheMethodAsksFor) {
    kvo::sdk::MessageCapture capture;

    auto autozeros = [&] {
        int count = -1;
        endpoint.withModel(
            [&](kvo::sim::Model& m, kvo::sim::Session&) { count = static_cast<QorModel&>(m).autozeros(); });
        return count;
    };
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        pool.m_Common.m_bStartAutozero = asked;
        const int before = autozeros();
        EXPECT_TRUE(detector->Start(CONTROL_INIT_RUN));
        EXPECT_EQ(autozeros() - before, asked ? 1 : 0);
    }
    EXPECT_TRUE(capture.messages().empty()) << "an autozero carried out is not told";
    EXPECT_EQ(device->m_Record.m_nAutozeroRetry.load(), 0);

    // A refused autozero starts the run unzeroed: told, and no zero follows
    // in the run (it would step the baseline under an early peak).
    endpoint.withModel([](kvo::sim::Model& m, kvo::sim::Session&) { m.setOption("refuse", "ZRw"); });
    EXPECT_TRUE(detector->Start(CONTROL_INIT_RUN));
    EXPECT_EQ(qor_test::CountWarnings(capture, IDS_QOR_AUTOZERO_FAILED), 1);
    EXPECT_EQ(device->m_Record.m_nAutozeroRetry.load(), 0);
}

// The detector connected again in a run is read back against the method its
// channel gave it, every setting the write sends as the wire carries it (the
// D threshold one step off is the word sent; the series-18 outputs, inputs,
// display and key lock as much as the rates), the auto-lamp mode, and the
// lamp the run had: a lamp dark that the station's monitor switched off is
// the kept state, one dark without it is a power-on. A read that fails
// cannot tell; outside a run nothing tells.
TEST_F(QorChannelRun, AReconnectedDetectorIsReadBackAsTheWireCarriesItsMethod) {
    pool.m_Common.m_nLampState = CQorCommonDetectorMethod::LAMP_ON;
    pool.m_Common.m_dDThreshold = 1.0;
    // Where the write stores the lamp hours it reads.
    CQorROConfig ro;
    auto atInstrument = [&](const char* request) {
        return [this, request] {
            endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) { static_cast<QorModel&>(m).answer(request); });
        };
    };
    auto commands = [&](auto&& write) {
        return [&, write] {
            CQorProtocol c(device.get());
            ASSERT_TRUE(write(c));
        };
    };
    // The method's write, its lamp with it.
    auto give = [&] {
        CQorProtocol c(device.get());
        ASSERT_TRUE(CQor_DetectorProtocol::SendMethod(c, device->m_Record, ro, false, pool.m_Common));
    };
    ASSERT_TRUE(detector->Start(CONTROL_RUN_START));
    struct Case {
        const char* what;
        std::function<void()> change;
        long verdict;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, CSubDevice::INSTRUMENT_KEPT_STATE},
        {"the threshold read back one step off", atInstrument("#OTw00101"), CSubDevice::INSTRUMENT_KEPT_STATE},
        {"the threshold another", atInstrument("#OTw00150"), CSubDevice::INSTRUMENT_RESTARTED},
        {"the lamp switched off at the instrument", atInstrument("#LPwF"), CSubDevice::INSTRUMENT_RESTARTED},
        {"the lamp switched off by this station's monitor",
         commands([](CQorProtocol& c) { return c.SetLamp(false); }), CSubDevice::INSTRUMENT_KEPT_STATE},
        {"the auto-lamp mode another", atInstrument("#ALw1"), CSubDevice::INSTRUMENT_RESTARTED},
        {"an analog output's scale another", commands([&](CQorProtocol& c) {
             AnalogOutputSettings ao;
             for (int i = 0; i < 4; ++i) ao.outputs[i].ratio = static_cast<int>(pool.m_Common.m_nARatio[i]) + (i == 2);
             return c.WriteAnalogRatios(&ao);
         }),
         CSubDevice::INSTRUMENT_RESTARTED},
        {"a digital output's function another", commands([&](CQorProtocol& c) {
             const auto& m = pool.m_Common;
             return c.WriteDigitalConfig(m.m_nDInCfg[0], m.m_nDInCfg[1], m.m_nDOutCfg[0], (m.m_nDOutCfg[1] + 1) & 15);
         }),
         CSubDevice::INSTRUMENT_RESTARTED},
        {"the key lock another", commands([&](CQorProtocol& c) {
             return c.WriteRemoteKeyLock(pool.m_Common.m_nRemoteKeyLock ? 0 : 1);
         }),
         CSubDevice::INSTRUMENT_RESTARTED},
        {"the display another", commands([&](CQorProtocol& c) {
             return c.WriteDisplay(pool.m_Common.m_nChanSel, (pool.m_Common.m_nBrightness + 1) % 8);
         }),
         CSubDevice::INSTRUMENT_RESTARTED},
        {"an output threshold another", commands([&](CQorProtocol& c) {
             return c.WriteOutputThresholds(pool.m_Common.m_nDOThresh[0] + 1, pool.m_Common.m_nDOThresh[1]);
         }),
         CSubDevice::INSTRUMENT_RESTARTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        give();
        ASSERT_EQ(CQor_DetectorProtocol(detector).CheckRestart(), CSubDevice::INSTRUMENT_KEPT_STATE);
        c.change();
        EXPECT_EQ(CQor_DetectorProtocol(detector).CheckRestart(), c.verdict);
    }
    // A series-18 setting the detector does not read back cannot tell.
    give();
    endpoint.withModel([](kvo::sim::Model& m, kvo::sim::Session&) { m.setOption("refuse", "FTr"); });
    EXPECT_EQ(CQor_DetectorProtocol(detector).CheckRestart(), CSubDevice::INSTRUMENT_RESTART_UNKNOWN);

    // Outside a run the detector's keys may change anything: nothing tells.
    ASSERT_TRUE(detector->Start(CONTROL_RUN_END));
    atInstrument("#LPwF")();
    EXPECT_EQ(CQor_DetectorProtocol(detector).CheckRestart(), CSubDevice::INSTRUMENT_RESTART_UNKNOWN);
}

// The threshold words: the one the write sends against the one read back.
TEST(QorThresholdWord, TheThresholdIsComparedAsTheWordsTheWireCarries) {
    struct Case {
        double read, method;
        bool same;
    };
    const Case cases[] = {{1.00, 1.0, true},   {1.01, 1.0, true},    {0.99, 1.0, true},  {1.02, 1.0, false},
                          {0.13, 0.125, true}, {12.35, 12.346, true}, {0.29, 0.29, true}, {999.99, 999.99, true},
                          {8.04, 8.04, true},  {10.07, 10.04, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CQor_DetectorProtocol::SameThresholdWord(c.read, c.method), c.same) << c.read << " " << c.method;
}

}  // namespace
