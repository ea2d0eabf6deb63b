// Support of the RiloHID tests: the module's application with its own
// factory, one device made and built as the runtime makes it with a station
// sink on every signal subdevice (which makes them active), the reports a
// box sends, and the sink that records the input notifications and signal
// notices the module sends.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "CtrlApp.h"
#include "RiloHIDClassIds.h"
#include "RiloHIDDevice.h"
#include "RiloHIDFactory.h"
#include "RiloHIDROConfig.h"
#include "RiloHIDRWConfig.h"
#include "RiloHID_SignalAuxiliary.h"
#include "RiloHID_SignalAuxiliaryProtocol.h"
#include "RiloHID_SignalAuxiliaryState.h"
#include "kvo/mfc/module_state.h"

namespace rilohid_test {

// An input edge as the station hears it: the pin and its level.
struct Edge {
    long pin, level;
    bool operator==(const Edge&) const = default;
};

class RecordingSink : public ICOMBaseEvents {
public:
    void OnError(long, long, long, long, LPCTSTR, long) override {}
    void OnStart(long, long, long type, long pin, long value, long) override {
        std::lock_guard g(m_Lock);
        if (type == 1) m_Edges.push_back({pin, value});
    }
    void OnEvent(long, long, long, long, long, double, LPCTSTR, long, long, long) override {}
    void OnAuxiliarySignal(long, long channel, long signal, long count, long) override {
        std::lock_guard g(m_Lock);
        m_Signals.push_back({channel, signal, count});
    }
    void OnStateChanged(long, long, long, long) override {}

    std::vector<Edge> Edges() const {
        std::lock_guard g(m_Lock);
        return m_Edges;
    }
    // (channel, signal id, count) of each notice.
    std::vector<std::vector<long>> Signals() const {
        std::lock_guard g(m_Lock);
        return m_Signals;
    }
    void Clear() {
        std::lock_guard g(m_Lock);
        m_Edges.clear();
        m_Signals.clear();
    }

private:
    mutable std::mutex m_Lock;
    std::vector<Edge> m_Edges;
    std::vector<std::vector<long>> m_Signals;
};

// One input report as the box sends it (the report-id byte first).
inline std::vector<BYTE> Report(std::uint16_t counter, bool in1, bool in2, std::uint16_t millivolts, BYTE kind = 3,
                                std::size_t length = 9) {
    std::vector<BYTE> r(length, 0);
    if (length > 1) r[1] = kind;
    if (length > 3) {
        r[2] = static_cast<BYTE>(counter >> 8);
        r[3] = static_cast<BYTE>(counter & 0xFF);
    }
    if (length > 5) {
        r[4] = in1 ? 1 : 0;
        r[5] = in2 ? 1 : 0;
    }
    if (length > 7) {
        r[6] = static_cast<BYTE>(millivolts >> 8);
        r[7] = static_cast<BYTE>(millivolts & 0xFF);
    }
    return r;
}

// The module's application over its own factory; construct, then work
// inside its module state (the fixture below does).
class RiloModule {
public:
    RiloModule() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"RiloHIDTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    ~RiloModule() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp->ExitInstance();
        delete m_pApp;
    }
    RiloModule(const RiloModule&) = delete;
    RiloModule& operator=(const RiloModule&) = delete;

    AFX_MODULE_STATE* State() { return &m_State; }
    CRiloHIDFactory& Factory() { return m_Factory; }

    // A device from the default configurations as `edit` changes the user
    // one, its subdevices built; each subdevice gets `sink` when given.
    template <class Edit>
    std::unique_ptr<CRiloHIDDevice> MakeDevice(Edit&& edit, ICOMBaseEvents* sink, long devNo = 1) {
        AFX_MANAGE_STATE(&m_State);
        std::unique_ptr<CRiloHIDDevice> device(static_cast<CRiloHIDDevice*>(m_Factory.CreateDevice(devNo)));
        edit(*dynamic_cast<CRiloHIDRWConfig*>(device->GetRWConfig()));
        device->CreateSubDevices();
        if (sink)
            for (int i = 0; i < device->GetSubDeviceCount(); ++i) device->GetSubDeviceAt(i)->SetEvents(sink);
        return device;
    }
    std::unique_ptr<CRiloHIDDevice> MakeDevice(ICOMBaseEvents* sink) {
        return MakeDevice([](CRiloHIDRWConfig&) {}, sink);
    }

private:
    AFX_MODULE_STATE m_State{TRUE};
    CRiloHIDFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

inline CRiloHID_SignalAuxiliary* Signal(CRiloHIDDevice& device, long channel) {
    return dynamic_cast<CRiloHID_SignalAuxiliary*>(device.GetSubDevice(channel, RILOHID_CLSID_SIGNAL));
}

class RiloHIDTest : public ::testing::Test {
protected:
    RiloHIDTest() : m_pDevice(m_Module.MakeDevice(&m_Sink)) {}
    ~RiloHIDTest() override {
        AFX_MANAGE_STATE(m_Module.State());
        for (int i = 0; m_pDevice && i < m_pDevice->GetSubDeviceCount(); ++i)
            m_pDevice->GetSubDeviceAt(i)->SetEvents(nullptr);
        m_pDevice.reset();
    }

    bool Feed(const std::vector<BYTE>& report) {
        return m_pDevice->GetRiloProtocol()->ParseReport(report.data(), static_cast<int>(report.size()));
    }
    CRiloHIDRWConfig* RW() { return m_pDevice->GetRiloRWConfig(); }
    CRiloHIDROConfig* RO() { return m_pDevice->GetRiloROConfig(); }

    RiloModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope{m_Module.State()};
    RecordingSink m_Sink;
    std::unique_ptr<CRiloHIDDevice> m_pDevice;
};

}  // namespace rilohid_test
