// Support of the OrvexDAD device tests: a module of the test's own whose
// factory makes the real device, channels, spectral channel, their states,
// pool methods and protocols - as the module's factory will - with channels
// the station has taken (active) and data buffers that keep every write, so
// that a test reads exactly what reached the station. The device gets the
// handshake serial pipe and the OrvexDAD line layer on COM `port` when asked.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Buffers.h"
#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "ModuleFactory.h"
#include "OrvexDADClassIds.h"
#include "OrvexDADDevice.h"
#include "OrvexDADPipeProtocol.h"
#include "OrvexDADROConfig.h"
#include "OrvexDADRWConfig.h"
#include "OrvexDAD_Detector/OrvexDAD_Detector.h"
#include "OrvexDAD_Detector/OrvexDAD_DetectorPoolMethod.h"
#include "OrvexDAD_Detector/OrvexDAD_DetectorProtocol.h"
#include "OrvexDAD_Detector/OrvexDAD_DetectorState.h"
#include "OrvexDAD_PDADetector/OrvexDAD_PDADetector.h"
#include "OrvexDAD_PDADetector/OrvexDAD_PDADetectorPoolMethod.h"
#include "OrvexDAD_PDADetector/OrvexDAD_PDADetectorProtocol.h"
#include "OrvexDAD_PDADetector/OrvexDAD_PDADetectorState.h"
#include "SerialPipeCTS_DSR.h"
#include "kvo/mfc/module_state.h"

namespace orvexdad_device {

// Keeps every write: one entry per write, as the channel handed it over.
class KeptWrites : public CBaseFIFOBuffer {
public:
    KeptWrites() : CBaseFIFOBuffer(10.0) {}
    bool AddData(int count, const double* values, bool) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Writes.emplace_back(values, values + count);
        return true;
    }
    std::vector<std::vector<double>> Writes() const {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Writes;
    }
    // Every value written, in order.
    std::vector<double> Values() const {
        std::vector<double> all;
        for (const auto& write : Writes()) all.insert(all.end(), write.begin(), write.end());
        return all;
    }

private:
    mutable std::mutex m_Lock;
    std::vector<std::vector<double>> m_Writes;
};

template <class Channel>
class TakenChannel : public Channel {
public:
    bool IsActive() override { return true; }
    bool IsEnabled() override { return m_bEnabled; }
    bool m_bEnabled = true;
};
using TakenDetector = TakenChannel<COrvexDAD_Detector>;
using TakenPDA = TakenChannel<COrvexDAD_PDADetector>;

class DeviceFactory : public IControlModuleFactory {
public:
    static bool IsDetector(REFCLSID kind) { return IsEqualGUID(kind, ORVEXDAD_CLSID_DETECTOR); }
    static bool IsPDA(REFCLSID kind) { return IsEqualGUID(kind, ORVEXDAD_CLSID_PDADETECTOR); }

    CDevice* CreateDevice(long devNo) override {
        auto* device = new COrvexDADDevice;
        device->Init(devNo);
        return device;
    }
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override {
        CSubDevice* sub = nullptr;
        if (IsDetector(kind)) sub = new TakenDetector;
        if (IsPDA(kind)) sub = new TakenPDA;
        if (sub) sub->Init(device);
        return sub;
    }
    CDeviceProtocol* CreateProtocol(CDevice*) override { return nullptr; }
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* sub) override {
        if (IsDetector(*sub->GetCLSID())) return new COrvexDAD_DetectorProtocol(sub);
        if (IsPDA(*sub->GetCLSID())) return new COrvexDAD_PDADetectorProtocol(sub);
        return nullptr;
    }
    CSDKPrint* CreatePrint(HWND, REFCLSID, long) override { return nullptr; }
    CPipe* CreatePipe(CPipeConfig* pipeConfig, CRWConfig*) override {
        return ConfigurePipe(new CSerialPipeCTS_DSR, pipeConfig);
    }
    CPipeProxy* CreateRuntimeObject(CPipe* pipe, void*) override { return CreatePipeProxy(pipe); }
    IPipeProtocol* CreatePipeProtocol(CDevice*, int) override { return new COrvexDADPipeProtocol; }
    CROConfig* CreateROConfig(CKeyNode* node) override {
        return CreateLoaded(std::make_unique<COrvexDADROConfig>(), node);
    }
    CRWConfig* CreateRWConfig(CKeyNode* node) override {
        return CreateLoaded(std::make_unique<COrvexDADRWConfig>(), node);
    }
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override {
        if (IsDetector(kind)) return CreateLoaded(std::make_unique<COrvexDAD_DetectorPoolMethod>(TRUE), node);
        if (IsPDA(kind)) return CreateLoaded(std::make_unique<COrvexDAD_PDADetectorPoolMethod>(TRUE), node);
        return nullptr;
    }
    IState* CreateState(REFCLSID kind) override {
        if (IsDetector(kind)) return new COrvexDAD_DetectorState;
        if (IsPDA(kind)) return new COrvexDAD_PDADetectorState;
        return nullptr;
    }
    CROConfigDlg* CreateROConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CRWConfigDlg* CreateRWConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CDialog* CreateAboutDlg(CWnd*) override { return nullptr; }
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID) override { return new KeptWrites; }
    CString GetName() override { return CString(L"OrvexDADDeviceTest"); }
};

// Construct, then work inside AFX_MANAGE_STATE(module.State()).
class DeviceModule {
public:
    DeviceModule() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"OrvexDADDeviceTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    ~DeviceModule() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp->ExitInstance();
        delete m_pApp;
    }
    DeviceModule(const DeviceModule&) = delete;
    DeviceModule& operator=(const DeviceModule&) = delete;
    AFX_MODULE_STATE* State() { return &m_State; }

    // A device made from the default configurations as `edit` changes the
    // user one (channels, model, PDA), its subdevices created; on COM `port`
    // when it is not 0.
    template <class Edit>
    std::unique_ptr<COrvexDADDevice> MakeDevice(Edit&& edit, int port = 0) {
        AFX_MANAGE_STATE(&m_State);
        std::unique_ptr<COrvexDADDevice> device(static_cast<COrvexDADDevice*>(m_Factory.CreateDevice(1)));
        auto* rw = new COrvexDADRWConfig;
        auto* ro = new COrvexDADROConfig;
        rw->SetDefault();
        ro->SetDefault();
        if (port != 0) rw->m_SerialPipeConfig.m_nPort = port;
        edit(*rw);
        device->SetRWConfig(rw);
        device->SetROConfig(ro);
        device->CreateSubDevices();
        return device;
    }

private:
    AFX_MODULE_STATE m_State{TRUE};
    DeviceFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

inline TakenDetector* Detector(COrvexDADDevice& device, long channel) {
    return dynamic_cast<TakenDetector*>(device.GetSubDevice(channel, ORVEXDAD_CLSID_DETECTOR));
}
inline TakenPDA* PDA(COrvexDADDevice& device) {
    return dynamic_cast<TakenPDA*>(device.GetSubDevice(0, ORVEXDAD_CLSID_PDADETECTOR));
}
inline KeptWrites& Kept(CSubDevice& sub) { return *dynamic_cast<KeptWrites*>(sub.GetDataBuffer()); }

}  // namespace orvexdad_device
