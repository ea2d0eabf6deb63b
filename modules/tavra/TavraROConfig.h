// The read-only configuration of the Tavra device: what the instrument
// reports about itself (identity, lamp times, the baud rate it was found
// at, its capabilities) and one read-only record per subdevice channel.
#pragma once

#include <vector>

#include "DataClass.h"
#include "TavraCapabilities.h"
#include "Tavra_DetectorROConfig.h"
#include "Tavra_MathDetectorROConfig.h"
#include "Tavra_PDADetectorROConfig.h"

class CTavraROConfig : public CROConfig {
public:
    enum { DETECTOR_RECORDS = 8, MATH_RECORDS = 2, PDA_RECORDS = 1 };

    CTavraROConfig();
    CTavraROConfig(const CTavraROConfig&) = default;
    CTavraROConfig& operator=(const CTavraROConfig& other) {
        CTavraROConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CTavraROConfig() override;

    LPCTSTR GetClassName() const override { return L"TavraROConfig"; }
    void SetDefault() override;
    // Every key is attempted; true only when all were there (the records
    // included, as many as the vectors hold).
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported and nothing is copied / it is unequal.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    CString GetDevName() const { return m_strDevName; }
    CString GetModel() const { return m_strModel; }
    CString GetSerialNumber() const { return m_strSerialNumber; }
    CString GetFW() const { return m_strFW; }
    CString GetFWDate() const { return m_strFWDate; }
    CString GetASpec() const { return m_strASpec; }
    CString GetUSpec() const { return m_strUSpec; }
    void SetDevName(const CString& text) { m_strDevName = text; }
    void SetModel(const CString& text) { m_strModel = text; }
    void SetSerialNumber(const CString& text) { m_strSerialNumber = text; }
    void SetFW(const CString& text) { m_strFW = text; }
    void SetFWDate(const CString& text) { m_strFWDate = text; }
    void SetASpec(const CString& text) { m_strASpec = text; }
    void SetUSpec(const CString& text) { m_strUSpec = text; }

    // The firmware text without its points as a number ("2.00" -> 200);
    // 0 without digits.
    LONG GetFWNumber() const;
    // Lamp times in seconds: 0 primary (D2), 1 secondary (W); others 0.
    DWORD GetTime(int index) const;
    void SetTime(int index, DWORD seconds);
    void GetSampleWLRange(DWORD& minimum, DWORD& maximum) const;
    // "name-model", "version (date)".
    CString GetDeviceModelText() const;
    CString GetFirmwareText() const;
    // The identity of the simulated instrument (demo mode and defaults).
    void SetDemoDefaults();

    CString m_strDevName;
    CString m_strModel;
    CString m_strSerialNumber;
    CString m_strFW;
    CString m_strFWDate;
    CString m_strASpec;
    CString m_strUSpec;
    DWORD m_nD2Time = 0;
    DWORD m_nWTime = 0;
    CTavraCapabilities m_Capabilities;
    LONG m_nBaudRate = 115200;
    std::vector<CTavra_DetectorROConfig> m_Tavra_DetectorConfig;
    std::vector<CTavra_MathDetectorROConfig> m_Tavra_MathDetectorConfig;
    std::vector<CTavra_PDADetectorROConfig> m_Tavra_PDADetectorConfig;
};
