// A Tavra device with two Detector, two MathDetector and one PDA channel,
// every channel active, no communication, in the test module's state; and
// pool methods of each kind with their own common part. Fixtures that talk
// to the simulator configure its address (Configure) and open the pipe.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "TavraClassIds.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraFactory.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "Tavra_Detector.h"
#include "Tavra_MathDetector.h"
#include "Tavra_PDADetector.h"
#include "tavra_sockets.h"
#include "tavra_test_module.h"

class TavraSubDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pDevice = m_Module.addDevice(1, [this](CTavraRWConfig& config) { Configure(config); });
        ASSERT_NE(m_pDevice, nullptr);
        m_pRO = m_pDevice->GetROConfig();
        m_pRW = m_pDevice->GetRWConfig();
        ASSERT_NE(m_pRO, nullptr);
        ASSERT_NE(m_pRW, nullptr);
        // An instrument with both lamps, so that the default method fits it.
        m_pRO->m_Capabilities.IsSecLamp = true;
        m_pDetector = dynamic_cast<CTavra_Detector*>(m_pDevice->GetSubDevice(0, TAVRA_CLSID_DETECTOR));
        m_pDetector2 = dynamic_cast<CTavra_Detector*>(m_pDevice->GetSubDevice(1, TAVRA_CLSID_DETECTOR));
        m_pMath = dynamic_cast<CTavra_MathDetector*>(m_pDevice->GetSubDevice(0, TAVRA_CLSID_MATHDETECTOR));
        m_pPDA = dynamic_cast<CTavra_PDADetector*>(m_pDevice->GetSubDevice(0, TAVRA_CLSID_PDADETECTOR));
        ASSERT_NE(m_pDetector, nullptr);
        ASSERT_NE(m_pDetector2, nullptr);
        ASSERT_NE(m_pMath, nullptr);
        ASSERT_NE(m_pPDA, nullptr);
    }

    virtual void Configure(CTavraRWConfig& config) {
        config.m_nChannels = 2;
        config.m_nMathChannels = 2;
        config.m_bEnablePDA = true;
    }

    // A method of the kind with its defaults and a common part of its own.
    std::unique_ptr<CBasePoolMethod> NewMethod(REFCLSID kind) {
        return std::unique_ptr<CBasePoolMethod>(m_Module.app()->GetFactory()->CreatePoolMethod(kind, nullptr));
    }
    static CTavraCommonDetectorMethod& Common(CBasePoolMethod& method) {
        return *dynamic_cast<CTavraCommonDetectorMethod*>(method.GetCommon());
    }
    // The device's own method of a channel (its common part is the device's).
    static CTavraCommonDetectorMethod& Common(CSubDevice& sub) { return Common(*sub.GetMethod()); }

    tavra_test::SocketsStarted m_Sockets;
    tavra_test::TavraTestModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope{m_Module.state()};
    CTavraDevice* m_pDevice = nullptr;
    CTavraROConfig* m_pRO = nullptr;
    CTavraRWConfig* m_pRW = nullptr;
    CTavra_Detector* m_pDetector = nullptr;
    CTavra_Detector* m_pDetector2 = nullptr;
    CTavra_MathDetector* m_pMath = nullptr;
    CTavra_PDADetector* m_pPDA = nullptr;
};
