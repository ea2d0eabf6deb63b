// The read-only configuration of the Qor device: what the instrument
// reported about itself at the last connection (identity texts, firmware,
// lamp hours and identifier, wavelength range, the baud rate it was found
// at, five option flags) and one read-only record per Detector channel and
// per PDA subdevice. Created and loaded by the runtime with the device and
// filled by each successful connection (the connecting thread); read by the
// subdevices, checks, pages, monitors and dialogs on the station's and
// window threads. The model classes answer from the stored texts.
#pragma once

#include <vector>

#include "DataClass.h"
#include "Qor_DetectorROConfig.h"
#include "Qor_PDADetectorROConfig.h"

class CQorROConfig : public CROConfig {
public:
    enum { DETECTOR_RECORDS = 4, PDA_RECORDS = 1 };
    // Bits of the status record's option byte.
    enum : BYTE {
        OPTION_HTD = 1 << 2,
        OPTION_ETH = 1 << 3,
        OPTION_AOM = 1 << 4,
        OPTION_LSEN = 1 << 5,
        OPTION_DISP = 1 << 6,
    };

    CQorROConfig();
    CQorROConfig(const CQorROConfig&) = default;
    CQorROConfig& operator=(const CQorROConfig& other) {
        CQorROConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CQorROConfig() override;

    LPCTSTR GetClassName() const override { return L"QorROConfig"; }
    // The demo identity, then 4 Detector records and 1 PDA record at the
    // defaults of their indexes. The option flags stay.
    void SetDefault() override;
    // Every key is attempted; a missing one leaves its field alone. True only
    // when the base, every key and every record the vectors hold were read.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported and nothing is copied / it is unequal.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    void SetNames(LPCTSTR devName, LPCTSTR model, LPCTSTR oemName);
    void SetSerialNumber(LPCTSTR text) { m_strSerialNumber = text; }
    void SetFirmware(LPCTSTR text) { m_strFirmware = text; }
    void SetASpec(LPCTSTR text) { m_strASpec = text; }
    void SetVFDName(LPCTSTR text) { m_strVFDName = text; }
    void SetLampHours(double hours) { m_dLampHours = hours; }
    void SetLampID(LPCTSTR text) { m_strLampID = text; }
    CString GetDevName() const { return m_strDevName; }
    CString GetModel() const { return m_strModel; }
    CString GetOEMName() const { return m_strOEMName; }
    CString GetSerialNumber() const { return m_strSerialNumber; }
    CString GetFirmware() const { return m_strFirmware; }
    CString GetASpec() const { return m_strASpec; }
    CString GetVFDName() const { return m_strVFDName; }
    double GetLampHours() const { return m_dLampHours; }
    CString GetLampID() const { return m_strLampID; }
    // The five flags from the status record's option byte (the second
    // option byte carries nothing the module uses).
    void SetOptionFlags(BYTE options, BYTE unused = 0);

    // The identity of the demo instrument (also the defaults); option flags
    // and records are left as they are.
    void SetDemoDefaults();

    // The model classes of the stored identity.
    bool IsExtendedModel() const;
    bool IsSeries18Model() const;
    bool IsFixModel() const;
    bool IsZetModel() const;
    bool IsExModel() const;
    int GetModelChannelCount() const;
    void GetBandwidthRange(int& minimum, int& maximum) const;
    // The OEM name when preferred and not empty, else the device name; then
    // "-" and the model, and " (EX)" for an EX model.
    CString GetDisplayName(bool preferOEMName) const;

    CString m_strDevName;
    CString m_strModel;
    CString m_strSerialNumber;
    CString m_strOEMName;
    CString m_strFirmware;
    CString m_strASpec;
    CString m_strVFDName;
    double m_dLampHours = 0.0;
    CString m_strLampID;
    long m_nWLMin = 200;
    long m_nWLMax = 400;
    long m_nBaudRate = 460800;
    bool m_bHTD = false;  // stored, shown nowhere
    bool m_bETH = false;
    bool m_bAOM = false;
    bool m_bLSEN = false;
    bool m_bDISP = false;
    std::vector<CQor_DetectorROConfig> m_Qor_DetectorConfig;
    std::vector<CQor_PDADetectorROConfig> m_Qor_PDADetectorConfig;
};
