// Support of the OrvexDAD wire tests: a scripted detector on the far end of
// the in-process serial pair (each request line gets its scripted reply, any
// other request no answer), a device that offers the OrvexDAD site and keeps
// what the protocol stores and delivers, and a module of the test's own whose
// factory gives that device the handshake serial pipe and the OrvexDAD line
// layer - the pipes, frame layer and send-and-wait of a real module.
#pragma once

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "DataClass.h"
#include "Device.h"
#include "OrvexDADPipeProtocol.h"
#include "OrvexDADProtocol.h"
#include "SerialPipeCTS_DSR.h"
#include "kvo/mfc/module_state.h"
#include "kvo/sim/model.h"
#include "scripted_line_peer.h"

namespace orvexdad_wire {

using ScriptedDetector = kvo::test::ScriptedLinePeer;

// The answers of a detector of model "H" with serial number 1234.
inline std::map<std::string, std::string> IdentityReplies() {
    return {{"#SAu\n", "SAu\n"},       {"#DTr\n", "DTrULMARDAD  \n"}, {"#MDr\n", "MDrH\n"},
            {"#SNr\n", "SNr1234\n"},   {"#SWr\n", "SWr0102\n"},       {"#LLr\n", "LLrL12H123456\n"},
            {"#WSwX250Y350\n", "WSw\n"}, {"#HFw04\n", "HFw\n"},       {"#WSwX200Y800\n", "WSw\n"}};
}

class WireDevice : public CIndivisibleDevice, public IOrvexDADDeviceSite {
public:
    CDeviceProtocol* GetProtocol() override { return &m_Protocol; }
    COrvexDADStream& GetOrvexDADStream() override { return m_Stream; }
    int GetConfiguredModel() override { return m_nConfiguredModel; }
    bool StoreIdentity(CROConfig*, const OrvexDADIdentity& identity) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Identities.push_back(identity);
        return true;
    }
    bool StoreDemoIdentity(CROConfig*) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_nDemoIdentities;
        return true;
    }
    // Each place as a channel at `m_nWavelength` records it: its value, NaN
    // for a gap.
    void DeliverStreamPacket(const OrvexDADStreamPacket& packet, double) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Places.push_back(packet.gap ? std::numeric_limits<double>::quiet_NaN()
                                      : GetChannelValue(packet.scan, m_nWavelength));
    }
    std::vector<double> Places() const {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Places;
    }
    std::vector<OrvexDADIdentity> Identities() const {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Identities;
    }

    int m_nConfiguredModel = 0;
    int m_nWavelength = 254;
    int m_nDemoIdentities = 0;
    COrvexDADStream m_Stream;
    COrvexDADProtocol m_Protocol{this};

private:
    mutable std::mutex m_Lock;
    std::vector<OrvexDADIdentity> m_Identities;
    std::vector<double> m_Places;
};

class WireSerialConfig : public CBaseSerialPipeConfig {
public:
    LPCTSTR GetClassName() const override { return L"OrvexDADWireSerialConfig"; }
};

class WireRWConfig : public CRWConfig {
public:
    LPCTSTR GetClassName() const override { return L"OrvexDADWireRWConfig"; }
    int GetPipeConfigCount() const override { return 1; }
    CPipeConfig* GetPipeConfig(int index) const override { return index == 0 ? &m_Serial : nullptr; }
    mutable WireSerialConfig m_Serial;
};

class WireFactory : public IControlModuleFactory {
public:
    CDevice* CreateDevice(long devNo) override {
        auto* device = new WireDevice;
        device->Init(devNo);
        return device;
    }
    CSubDevice* CreateSubDevice(CDevice*, REFCLSID) override { return nullptr; }
    CDeviceProtocol* CreateProtocol(CDevice*) override { return nullptr; }
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice*) override { return nullptr; }
    CSDKPrint* CreatePrint(HWND, REFCLSID, long) override { return nullptr; }
    CPipe* CreatePipe(CPipeConfig* pipeConfig, CRWConfig*) override {
        CPipe* pipe = new CSerialPipeCTS_DSR;
        if (pipeConfig) pipe->SetConfig(pipeConfig);
        return pipe;
    }
    CPipeProxy* CreateRuntimeObject(CPipe*, void*) override { return nullptr; }
    IPipeProtocol* CreatePipeProtocol(CDevice*, int) override { return new COrvexDADPipeProtocol; }
    CROConfig* CreateROConfig(CKeyNode*) override { return nullptr; }
    CRWConfig* CreateRWConfig(CKeyNode*) override { return nullptr; }
    CBasePoolMethod* CreatePoolMethod(REFCLSID, CKeyNode*) override { return nullptr; }
    IState* CreateState(REFCLSID) override { return nullptr; }
    CROConfigDlg* CreateROConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CRWConfigDlg* CreateRWConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CDialog* CreateAboutDlg(CWnd*) override { return nullptr; }
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID) override { return nullptr; }
    CString GetName() override { return CString(L"OrvexDADWireTest"); }
};

// Construct, then work inside AFX_MANAGE_STATE(module.State()).
class WireModule {
public:
    WireModule() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"OrvexDADWireTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    ~WireModule() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp->ExitInstance();
        delete m_pApp;
    }
    AFX_MODULE_STATE* State() { return &m_State; }
    // A device with one pipe to COM `port` at 57600 baud.
    std::unique_ptr<WireDevice> SerialDevice(int port) {
        AFX_MANAGE_STATE(&m_State);
        std::unique_ptr<WireDevice> device(static_cast<WireDevice*>(m_Factory.CreateDevice(1)));
        auto* config = new WireRWConfig;
        config->m_Serial.m_nPort = port;
        config->m_Serial.m_nBaudRate = 57600;
        device->SetRWConfig(config);
        return device;
    }

private:
    AFX_MODULE_STATE m_State{TRUE};
    WireFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

}  // namespace orvexdad_wire
