// Support of the Nerio tests: the module's application with a factory whose
// collector runs on the test's run clock and whose device identifies a box
// the test describes; one device made and built as the runtime makes it;
// and a station sink that records the events, signal notices and input
// notifications the module sends.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "CtrlApp.h"
#include "NerioClassIds.h"
#include "NerioDevice.h"
#include "NerioFactory.h"
#include "NerioRWConfig.h"
#include "Nerio_FRC.h"
#include "Nerio_FRCPoolMethod.h"
#include "Nerio_FRCState.h"
#include "kvo/mfc/module_state.h"

namespace nerio_test {

struct RecordedEvent {
    long type, id, occurrence;
    double time;
    CString remark;
    long flags, colour;
};

class RecordingSink : public ICOMBaseEvents {
public:
    void OnError(long, long, long, long, LPCTSTR, long) override {}
    void OnStart(long, long, long type, long pin, long value, long) override {
        std::lock_guard g(m_Lock);
        m_Inputs.push_back({type, pin, value});
        if (m_Stamp) m_Inputs.back().push_back(m_Stamp());
    }
    // Each input notification recorded from now on carries `stamp()` as its
    // fourth value (taken on the notifying thread).
    void StampInputsWith(std::function<long()> stamp) {
        std::lock_guard g(m_Lock);
        m_Stamp = std::move(stamp);
    }
    void OnEvent(long, long, long type, long id, long occurrence, double time, LPCTSTR remark, long flags,
                 long colour, long) override {
        std::lock_guard g(m_Lock);
        m_Events.push_back({type, id, occurrence, time, CString(remark), flags, colour});
    }
    void OnAuxiliarySignal(long, long, long signal, long count, long) override {
        std::lock_guard g(m_Lock);
        m_Signals.push_back({signal, count});
    }
    void OnStateChanged(long, long, long, long) override {}

    std::vector<RecordedEvent> Events() const {
        std::lock_guard g(m_Lock);
        return m_Events;
    }
    std::vector<std::vector<long>> Inputs() const {
        std::lock_guard g(m_Lock);
        return m_Inputs;
    }
    std::vector<std::vector<long>> Signals() const {
        std::lock_guard g(m_Lock);
        return m_Signals;
    }
    void Clear() {
        std::lock_guard g(m_Lock);
        m_Events.clear();
        m_Inputs.clear();
        m_Signals.clear();
    }

private:
    mutable std::mutex m_Lock;
    std::vector<RecordedEvent> m_Events;
    std::vector<std::vector<long>> m_Inputs;
    std::vector<std::vector<long>> m_Signals;
    std::function<long()> m_Stamp;
};

// The collector on the test's run clock.
class TestCollector : public CNerio_FRC {
public:
    void SetMinutes(double minutes) { m_Minutes.store(minutes); }

protected:
    double Now() const override { return m_Minutes.load(); }

private:
    std::atomic<double> m_Minutes{0.0};
};

// The device with a box the test describes (none by default), or the box
// behind its HID pipe once the test says so.
class TestDevice : public CNerioDevice {
public:
    bool IdentifyBox(CString* serial, CString* firmware) override {
        std::lock_guard g(m_Lock2);
        if (m_bPipeBox) return CNerioDevice::IdentifyBox(serial, firmware);
        if (!m_bBoxPresent) return false;
        if (serial) *serial = m_strSerial;
        if (firmware) *firmware = m_strFirmware;
        return true;
    }
    void SetBox(bool present, LPCTSTR serial = L"", LPCTSTR firmware = L"") {
        std::lock_guard g(m_Lock2);
        m_bBoxPresent = present;
        m_strSerial = serial;
        m_strFirmware = firmware;
    }
    void UsePipeBox() {
        std::lock_guard g(m_Lock2);
        m_bPipeBox = true;
    }

private:
    std::mutex m_Lock2;
    bool m_bPipeBox = false;
    bool m_bBoxPresent = false;
    CString m_strSerial, m_strFirmware;
};

class TestFactory : public CNerioFactory {
public:
    CDevice* CreateDevice(long devNo) override {
        auto* device = new TestDevice;
        device->Init(devNo);
        return device;
    }
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override {
        if (!IsEqualGUID(kind, NERIO_CLSID_FRC)) return nullptr;
        auto* sub = new TestCollector;
        sub->Init(device);
        return sub;
    }
};

// The application, one device built as the runtime builds it, its
// collector bound to the recording sink (which makes it active) and the
// collector's event types described as the station describes them: the
// delay type (index 0), the recycle type (1) and the runtime's fraction
// type (2).
class NerioModuleTest : public ::testing::Test {
protected:
    static constexpr long kDelayType = 0, kRecycleType = 1, kFractionType = 2;

    NerioModuleTest() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"NerioModuleTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        m_pDevice.reset(static_cast<TestDevice*>(m_Factory.CreateDevice(1)));
        m_pDevice->CreateSubDevices();
        m_pCollector = dynamic_cast<TestCollector*>(m_pDevice->GetCollector());
        if (m_pCollector) {
            m_pCollector->SetEvents(&m_Sink);
            m_pCollector->PrepareEvents();
            CString name;
            for (long i = 0; i < m_pCollector->GetEventCount(); ++i) m_pCollector->GetEventInfo(i, nullptr, name);
        }
    }
    ~NerioModuleTest() override {
        AFX_MANAGE_STATE(&m_State);
        if (m_pCollector) m_pCollector->SetEvents(nullptr);
        m_pDevice.reset();
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    CNerioRWConfig* RW() { return dynamic_cast<CNerioRWConfig*>(m_pDevice->GetRWConfig()); }
    CNerio_FRCState* State() { return m_pCollector ? m_pCollector->GetFRCState() : nullptr; }
    CNerio_FRCPoolMethod* Method() {
        return m_pCollector ? dynamic_cast<CNerio_FRCPoolMethod*>(m_pCollector->GetMethod()) : nullptr;
    }
    // A run started at the station's request (the run flag and the
    // collector's run start).
    void StartRun() { m_pCollector->Start(CONTROL_RUN_START); }
    void EndRun() { m_pCollector->Start(CONTROL_RUN_END); }
    void At(double minutes) { m_pCollector->SetMinutes(minutes); }
    // One input report of the box, handed to the device as the receive
    // thread hands it over.
    bool Report(unsigned counter, unsigned millivolts, bool input1 = true, bool input2 = true) {
        const BYTE frame[9] = {0,
                               3,
                               static_cast<BYTE>(counter >> 8),
                               static_cast<BYTE>(counter),
                               static_cast<BYTE>(input1 ? 1 : 0),
                               static_cast<BYTE>(input2 ? 1 : 0),
                               static_cast<BYTE>(millivolts >> 8),
                               static_cast<BYTE>(millivolts),
                               0};
        return m_pDevice->ProcessReport(frame, sizeof frame);
    }

    AFX_MODULE_STATE m_State{TRUE};
    AFX_MAINTAIN_STATE2 m_Scope{&m_State};
    TestFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    std::unique_ptr<TestDevice> m_pDevice;
    TestCollector* m_pCollector = nullptr;
    RecordingSink m_Sink;
};

}  // namespace nerio_test
