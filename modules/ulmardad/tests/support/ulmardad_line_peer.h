// Support of the UlmarDAD tests: a scripted detector on the far end of the
// in-process serial pair (each request line gets its scripted reply, any
// other request none, and the test may send lines of its own), a module of
// the tests' own whose factory makes the real device, channels, states and
// protocols with channels the station has taken (active) and data buffers
// that keep every value, and a channel method that offers the UlmarDAD
// fields. The device reaches the peer through the handshake serial pipe and
// the module's line layer - the pipes, frame layer and send-and-wait of the
// real module.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Buffers.h"
#include "CommonDetectorMethod.h"
#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "DetectorPoolMethod.h"
#include "DetectorSpecificMethod.h"
#include "ModuleFactory.h"
#include "SerialPipeCTS_DSR.h"
#include "UlmarDADClassIds.h"
#include "UlmarDADDevice.h"
#include "UlmarDADFactory.h"
#include "UlmarDADROConfig.h"
#include "UlmarDADRWConfig.h"
#include "UlmarDAD_Detector.h"
#include "UlmarDADMethodFields.h"
#include "kvo/mfc/module_state.h"
#include "kvo/sim/model.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/win/settings.h"
#include "scripted_line_peer.h"

namespace ulmardad_test {

using LinePeer = kvo::test::ScriptedLinePeer;

// Keeps every value a channel hands the station, in order.
class KeptValues : public CBaseFIFOBuffer {
public:
    KeptValues() : CBaseFIFOBuffer(10.0) {}
    bool AddData(int count, const double* values, bool) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Values.insert(m_Values.end(), values, values + count);
        return true;
    }
    std::vector<double> Values() const {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Values;
    }

private:
    mutable std::mutex m_Lock;
    std::vector<double> m_Values;
};

class TakenDetector : public CUlmarDAD_Detector {
public:
    bool IsActive() override { return true; }
    bool IsEnabled() override { return true; }
};

// A channel method with the UlmarDAD fields, as the method classes offer
// them.
class FieldsMethod : public CDetectorPoolMethod<CCommonDetectorMethod, CDetectorSpecificMethod>,
                     public IUlmarDADMethodFields {
public:
    FieldsMethod() : CDetectorPoolMethod(TRUE) {}
    LPCTSTR GetClassName() const override { return L"UlmarDADTestPoolMethod"; }
    ULMARDAD_METHOD_FIELDS GetUlmarDADFields() const override { return m_Fields; }
    void SetUlmarDADFields(const ULMARDAD_METHOD_FIELDS& fields) override { m_Fields = fields; }
    void SetAbsorbance(double absorbance) override { m_Fields.Absorbance = absorbance; }

    ULMARDAD_METHOD_FIELDS m_Fields;
};

class TestFactory : public CUlmarDADFactory {
public:
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override {
        if (!IsEqualGUID(kind, ULMARDAD_CLSID_DETECTOR)) return nullptr;
        auto* channel = new TakenDetector;
        channel->Init(device);
        return channel;
    }
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode*) override {
        return IsEqualGUID(kind, ULMARDAD_CLSID_DETECTOR) ? new FieldsMethod : nullptr;
    }
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID) override { return new KeptValues; }
};

// Construct, then work inside AFX_MANAGE_STATE(module.State()).
class TestModule {
public:
    TestModule() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"UlmarDADTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    ~TestModule() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp->ExitInstance();
        delete m_pApp;
    }
    TestModule(const TestModule&) = delete;
    TestModule& operator=(const TestModule&) = delete;
    AFX_MODULE_STATE* State() { return &m_State; }

    // A device of `model` from the default configurations, its channels
    // made; on COM `port` when it is not 0.
    std::unique_ptr<CUlmarDADDevice> MakeDevice(long model, int port = 0) {
        AFX_MANAGE_STATE(&m_State);
        std::unique_ptr<CUlmarDADDevice> device(static_cast<CUlmarDADDevice*>(m_Factory.CreateDevice(1)));
        auto* rw = new CUlmarDADRWConfig;
        rw->m_nModel = model;
        if (port != 0) rw->m_SerialPipeConfig.m_nPort = port;
        device->SetRWConfig(rw);
        device->SetROConfig(new CUlmarDADROConfig);
        device->CreateSubDevices();
        return device;
    }

private:
    AFX_MODULE_STATE m_State{TRUE};
    TestFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

inline TakenDetector* Channel(CUlmarDADDevice& device, long channel) {
    return dynamic_cast<TakenDetector*>(device.GetSubDevice(channel, ULMARDAD_CLSID_DETECTOR));
}
inline KeptValues& Kept(CSubDevice& sub) { return *dynamic_cast<KeptValues*>(sub.GetDataBuffer()); }

// A device of `model` on COM `port`, whose pair's far end is the scripted
// detector `pair`.
class PeerLink {
public:
    PeerLink(long model, int port, const char* pair)
        : m_Setting("KVO_COM" + std::to_string(port)), m_Endpoint(std::make_unique<LinePeer>(), pair) {
        kvo::win::setSetting(m_Setting, std::string("pair:") + pair);
        m_Device = m_Module.MakeDevice(model, port);
    }
    ~PeerLink() {
        m_Device->StopCommunication();
        m_Device->ClosePipe();
        m_Device.reset();
        kvo::win::setSetting(m_Setting, std::nullopt);
    }

    void Script(std::map<std::string, std::string> replies) {
        m_Endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            auto& peer = static_cast<LinePeer&>(m);
            peer.m_Replies = std::move(replies);
            peer.m_Requests.clear();
        });
    }
    std::vector<std::string> Requests() {
        std::vector<std::string> requests;
        m_Endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            requests = static_cast<LinePeer&>(m).m_Requests;
        });
        return requests;
    }
    // A line the detector sends by itself.
    void Send(const std::string& line) {
        m_Endpoint.withModel([&](kvo::sim::Model&, kvo::sim::Session& session) { session.send(line); });
    }
    void SetModemLines(bool cts, bool dsr) {
        m_Endpoint.withModel([&](kvo::sim::Model&, kvo::sim::Session& session) {
            session.setModemLines({.cts = cts, .dsr = dsr});
        });
    }

    TestModule m_Module;
    AFX_MAINTAIN_STATE2 m_State{m_Module.State()};
    std::string m_Setting;
    kvo::sim::SerialPairEndpoint m_Endpoint;
    std::unique_ptr<CUlmarDADDevice> m_Device;
};

}  // namespace ulmardad_test
