// The subdevice fixture over the Tavra simulator on 127.0.0.60 (an
// ephemeral port), with the pipe open and communication stopped: every
// exchange runs on the test's thread, and the device record holds only what
// the test puts there (frames the instrument sends by itself are dropped).
#pragma once

#include <cstring>
#include <string>

#include "HiResTimer.h"
#include "TavraAllData.h"
#include "TavraProtocol.h"
#include "Tavra_DetectorState.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/tcp_endpoint.h"
#include "subdevice_fixture.h"

class TavraSimTest : public TavraSubDeviceTest {
protected:
    static constexpr const char* kAddress = "127.0.0.60";

    explicit TavraSimTest(kvo::sim::tavra::Options options = {}) : m_Sim{kAddress, std::move(options)} {}

    void SetUp() override {
        TavraSubDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        // Spectra off unless a test asks for them (the PDA channel exists).
        m_pRW->m_bEnablePDA = false;
        ASSERT_TRUE(m_pDevice->OpenPipe());
    }
    void Configure(CTavraRWConfig& config) override {
        TavraSubDeviceTest::Configure(config);
        tavra_test::TavraTestModule::useSimulator(config, m_Sim, kAddress);
    }

    // Every reply of the instrument arrives damaged, the next `times` of them
    // (0: all), so the commands time out.
    void DamageReplies(std::uint64_t times) {
        kvo::sim::FaultPlan plan;
        plan.badChecksum = true;
        plan.times = times;
        m_Sim.endpoint().faults().set(plan);
    }
    void Record(const std::function<void(TAVRA_ALL_DATA&)>& change) { m_pDevice->WithAllData(change); }
    // A status frame just seen, as the frame handler leaves it.
    void FreshStatus(BYTE state, BYTE subChannels = 1) {
        const double now = GetHiResTimeMs();
        Record([&](TAVRA_ALL_DATA& all) {
            all.LastStatusTime = now;
            all.LastKeepAliveTime = now;
            all.LastRateTime = now;
            all.StatusHeader[TAVRA_SH_STATE] = state;
            all.StatusHeader[TAVRA_SH_SUB_STATUS] = 1;
            all.StatusHeader[TAVRA_SH_SUB_CHANNELS] = subChannels;
            ++all.StatusFrameCount;
        });
    }
    CTavra_DetectorState& DetectorState() { return *dynamic_cast<CTavra_DetectorState*>(m_pDetector->GetState()); }

    tavra_test::SimInstrument m_Sim{kAddress};
};
