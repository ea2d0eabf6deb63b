// One channel protocol object used by two threads at once, as the status
// poll and the gradient runner use the channel's: each exchange gets its
// own request and its own reply, never the other thread's.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Gantu_LCProtocol.h"
#include "gantu_wire_peer.h"

namespace {

using namespace gantu_wire;

TEST(GantuSharedProtocol, TwoThreadsOnOneProtocolObjectKeepTheirExchangesApart) {
    GantuWireModule module;
    AFX_MAINTAIN_STATE2 scope(module.State());
    Bytes status(36, 0);
    status[28] = 0x04;  // 12.34 MPa
    status[29] = 0xD2;
    module.Peer().replies[0x120] = status;
    module.Peer().replies[0x1A2] = {0, 0, 0x03, 0xE8, 0, 0, 0x07, 0xD0, 0, 0, 0x0B, 0xB8, 0, 0, 0x0F, 0xA0};
    CGantu_LCProtocol shared(module.Channel());
    constexpr int kRounds = 300;
    std::atomic<int> statusFailures{0}, volumeFailures{0};
    std::thread poll([&] {
        AFX_MANAGE_STATE(module.State());
        for (int i = 0; i < kRounds; ++i) {
            PumpStatus status;
            if (!shared.ReadStatus(&status) || status.Pressure != 12.34) ++statusFailures;
        }
    });
    std::thread other([&] {
        AFX_MANAGE_STATE(module.State());
        for (int i = 0; i < kRounds; ++i) {
            double volumes[GANTU_CHANNELS] = {};
            if (!shared.ReadSolventVolumes(volumes) || volumes[0] != 1.0 || volumes[3] != 4.0) ++volumeFailures;
        }
    });
    poll.join();
    other.join();
    EXPECT_EQ(statusFailures.load(), 0);
    EXPECT_EQ(volumeFailures.load(), 0);
    EXPECT_EQ(module.Sent(0x120).size() + module.Sent(0x1A2).size(), 2u * kRounds);
}

}  // namespace
