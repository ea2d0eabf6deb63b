// A Qor Detector channel prepares a run through its protocol: the autozero
// the method asks for reaches the simulated instrument (over the in-process
// serial pair, on the link's threads), and a method without it sends none; a
// refused one is told and left to the poll's retry.
#include <gtest/gtest.h>

#include <memory>

#include "ControlCodes.h"
#include "Qor_Detector.h"
#include "kvo/sdk/messages.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/win/settings.h"
#include "qor_channel_doubles.h"
#include "qor_link_module.h"
#include "qor_stream.h"
#include "qor_warnings.h"

namespace {

using kvo::sim::QorModel;

TEST(QorChannelRun, APreparedRunSendsTheAutozeroTheMethodAsksFor) {
    qor_test::LinkModule module;
    AFX_MANAGE_STATE(module.State());
    kvo::sdk::MessageCapture capture;
    kvo::sim::SerialPairEndpoint endpoint(std::make_unique<QorModel>(), "qor-channel-run-pair");
    kvo::win::setSetting("KVO_COM47", "pair:qor-channel-run-pair");
    auto device = module.SerialDevice(47, 460800);
    ASSERT_TRUE(device->InitComm());
    // The device owns its channels; the first speaks for the instrument.
    auto* detector = new qor_test::TakenChannel<CQor_Detector>;
    detector->m_pDevice = device.get();
    device->m_SubDeviceSet.Add(detector);
    qor_test::CommonOnlyPool pool;
    detector->m_pMethod = &pool;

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

    // A refused autozero starts the run unzeroed: told, and the poll retries.
    endpoint.withModel([](kvo::sim::Model& m, kvo::sim::Session&) { m.setOption("refuse", "ZRw"); });
    EXPECT_TRUE(detector->Start(CONTROL_INIT_RUN));
    EXPECT_EQ(qor_test::CountWarnings(capture, IDS_QOR_AUTOZERO_FAILED), 1);
    EXPECT_EQ(device->m_Record.m_nAutozeroRetry.load(), CQorProtocol::kAutozeroRetries);
    detector->m_pMethod = nullptr;
    device->ClosePipe();
    kvo::win::setSetting("KVO_COM47", std::nullopt);
}

}  // namespace
