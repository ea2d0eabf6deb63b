// Stand-ins for the Ubra device's side of the method tests: read-only and
// user configurations that answer the method's two views (the model index
// with the serial number, and the pump records), a device holding them and
// a pump subdevice bound to that device with the first record. The
// module's own device and configurations answer the same views. Test code;
// one thread.
#pragma once

#include <vector>

#include "Device.h"
#include "LCSubDevice.h"
#include "Ubra_LCMethodLimits.h"
#include "Ubra_LCRWConfig.h"
#include "Units.h"

class UbraMethodTestRO : public CROConfig, public IUbraROMethodSource {
public:
    LPCTSTR GetClassName() const override { return L"UbraMethodTestRO"; }
    long GetUbraModelIndex() const override { return m_nModel; }
    CString GetUbraSerialNumber() const override { return m_strSerial; }
    long m_nModel = 0;
    CString m_strSerial;
};

class UbraMethodTestRW : public CRWConfig, public IUbraLCRecords {
public:
    UbraMethodTestRW() : m_Records(1) {}
    LPCTSTR GetClassName() const override { return L"UbraMethodTestRW"; }
    CUbra_LCRWConfig* GetUbraLCRecord(int index) override {
        if (index < 0 || index >= static_cast<int>(m_Records.size())) return nullptr;
        return &m_Records[static_cast<size_t>(index)];
    }
    std::vector<CUbra_LCRWConfig> m_Records;
};

class UbraMethodTestDevice : public CIndivisibleDevice {
public:
    UbraMethodTestDevice() {
        m_pRW = new UbraMethodTestRW;
        m_pRW->m_Records[0].m_strName = L"Pump 1";
        SetRWConfig(m_pRW);
        m_pRO = new UbraMethodTestRO;
        SetROConfig(m_pRO);
    }
    bool GetDeviceName(CString& text) override {
        text = L"Ubra Dev";
        return true;
    }
    // Drops the read-only configuration, as before the first identification.
    void DropRO() {
        SetROConfig(nullptr);
        m_pRO = nullptr;
    }
    CUbra_LCRWConfig& Record() { return m_pRW->m_Records[0]; }
    CUserUnits& Units() { return Record().m_Units; }

    UbraMethodTestRW* m_pRW;
    UbraMethodTestRO* m_pRO;
};

// The pump subdevice as the method check sees it: on the device, with the
// device's first pump record.
class UbraMethodTestPump : public CLCSubDevice {
public:
    explicit UbraMethodTestPump(UbraMethodTestDevice& device) : m_rDevice(device) {
        m_pDevice = &device;
        SetName(L"Pump 1");
    }
    ~UbraMethodTestPump() override { m_pDevice = nullptr; }
    const GUID* GetCLSID() const override { return &kKind; }
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override { return m_bHasRecord ? &m_rDevice.Record() : nullptr; }

    static constexpr GUID kKind = {0x6a3318ec, 0x0de1, 0x4c91, {0x9b, 0xa7, 0xda, 0x01, 0x7d, 0xa5, 0xd3, 0xe7}};
    UbraMethodTestDevice& m_rDevice;
    bool m_bHasRecord = true;
};
