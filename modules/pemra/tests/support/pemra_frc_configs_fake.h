// Plain configuration records behind IPemra_FRCConfigs for the tests of the
// fraction method's pages and report: a collector record with a name and a
// flow unit, a serial number, and switches that take either away. One thread.
#pragma once

#include "DataClass.h"
#include "Pemra_FRCPageConfigs.h"
#include "Units.h"

class PemraFakeFRCRecord : public CSubDeviceRWConfig {
public:
    LPCTSTR GetClassName() const override { return L"PemraFakeFRCRecord"; }
    bool operator==(const CDataClass& other) const override { return this == &other; }
    using CDataClass::operator!=;
};

class PemraFakeFRCConfigs : public IPemra_FRCConfigs {
public:
    PemraFakeFRCConfigs() {
        m_RW.m_strName = L"FC";
        m_RW.m_Units.m_nUnits[CUserUnits::FLOW] = CFlow::fu_mlmin;
    }
    CSubDeviceRWConfig* GetFRCRWConfig() override { return m_bHasRW ? &m_RW : nullptr; }
    CSubDeviceROConfig* GetFRCROConfig() override { return nullptr; }
    CString GetSerialNumber() override { return m_strSerial; }
    bool HasDeviceRWConfig() override { return m_bHasDeviceRW; }

    PemraFakeFRCRecord m_RW;
    CString m_strSerial = L"P-12";
    bool m_bHasRW = true;
    bool m_bHasDeviceRW = true;
};
