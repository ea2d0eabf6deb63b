// A Tavra device on the simulator at 127.0.0.N (one address per test
// suite, from the reports range 127.0.0.28-35), identified, with its pipe
// open and communication stopped: the report reads run on the test's
// thread as the dialogs run them on theirs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TavraDevice.h"
#include "TavraRWConfig.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/tcp_endpoint.h"
#include "tavra_sockets.h"
#include "tavra_test_module.h"

namespace tavra_reports {

class ReportsSimTest : public ::testing::Test {
protected:
    ReportsSimTest(const char* address, kvo::sim::tavra::Options options)
        : m_Address(address), m_Sim(address, std::move(options)) {}

    void SetUp() override {
        m_pDevice = m_Module.addDevice(1, [this](CTavraRWConfig& config) {
            config.m_nChannels = 1;
            config.m_nMathChannels = 0;
            config.m_bEnablePDA = false;
            tavra_test::TavraTestModule::useSimulator(config, m_Sim, m_Address);
        });
        ASSERT_NE(m_pDevice, nullptr);
        ASSERT_TRUE(m_pDevice->OpenPipe());
        ASSERT_TRUE(m_pDevice->GetTavraProtocol()->Connect(nullptr)) << "identification";
    }

    CTavraProtocol& Protocol() { return *m_pDevice->GetTavraProtocol(); }
    // Replies after the first `skip` arrive with a damaged checksum.
    void DamageRepliesAfter(std::uint64_t skip) {
        kvo::sim::FaultPlan plan;
        plan.badChecksum = true;
        plan.skip = skip;
        m_Sim.endpoint().faults().set(plan);
    }

    std::string m_Address;
    tavra_test::SocketsStarted m_Sockets;
    tavra_test::SimInstrument m_Sim;
    tavra_test::TavraTestModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope{m_Module.state()};
    CTavraDevice* m_pDevice = nullptr;
};

}  // namespace tavra_reports
