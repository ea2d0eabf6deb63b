// The read-only configuration of the OrvexDAD device: what the instrument
// said about itself at the last identification (machine name and type,
// serial number, software version, lamp hours as the instrument's text) and
// one read-only record per absorbance channel (four) and for the spectral
// subdevice (one). Created and loaded by the runtime with the device, filled
// by each identification (the connecting thread); read by the subdevices,
// pages, prints, monitors and dialogs on the station's and window threads.
//
// The accessors are named for what they answer. The other modules' generic
// read-only accessors map onto them as: model -> GetSerialNumber, serial
// number -> GetSoftwareVersion, firmware -> GetLampHours.
#pragma once

#include <vector>

#include "DataClass.h"
#include "OrvexDAD_DetectorROConfig.h"
#include "OrvexDAD_PDADetectorROConfig.h"

class COrvexDADROConfig : public CROConfig {
public:
    enum { DETECTOR_RECORDS = 4, PDA_RECORDS = 1 };
    // The machine types (the user configuration's model numbers alike).
    enum { MACHINE_800 = 0, MACHINE_400 = 1, MACHINE_TYPES = 2 };

    COrvexDADROConfig();
    COrvexDADROConfig(const COrvexDADROConfig&) = default;
    COrvexDADROConfig& operator=(const COrvexDADROConfig& other) {
        COrvexDADROConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~COrvexDADROConfig() override;

    LPCTSTR GetClassName() const override { return L"ORVEXDADROConfig"; }
    // Four channel records and one PDA record at the defaults of their
    // indexes, then the identity of an instrument not yet identified.
    void SetDefault() override;
    // Every key is attempted; a missing one leaves its field alone. True only
    // when the base, every record the vectors hold and every key were read.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported and nothing is copied / it is unequal.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    CString GetMachineName() const { return m_strMachineName; }
    CString GetSerialNumber() const { return m_strSerialNumber; }
    CString GetSoftwareVersion() const { return m_strSoftwareVer; }
    CString GetLampHours() const { return m_strLampHours; }
    long GetMachineType() const { return m_nMachineType; }
    void SetMachineName(const CString& text) { m_strMachineName = text; }
    void SetSerialNumber(const CString& text) { m_strSerialNumber = text; }
    void SetSoftwareVersion(const CString& text) { m_strSoftwareVer = text; }
    void SetLampHours(const CString& text) { m_strLampHours = text; }
    void SetMachineType(long type) { m_nMachineType = type; }

    // The texts of the "Hardware Configuration" dialog's value lines.
    // The machine type's name; empty for a type the instrument family does
    // not have (the name table holds two).
    static CString GetMachineTypeName(long machineType);
    // The type line: the demo text in demo mode, else the type's name.
    CString GetHardwareTypeText(bool demo) const;
    // The lamp hours and " h"; an empty text stays empty.
    CString GetLampTimeText() const;

    CString m_strMachineName;
    CString m_strSerialNumber;
    CString m_strSoftwareVer;
    CString m_strLampHours;  // as the instrument reported it, not a number
    long m_nMachineType = MACHINE_800;
    std::vector<COrvexDAD_DetectorROConfig> m_OrvexDAD_DetectorConfig;
    std::vector<COrvexDAD_PDADetectorROConfig> m_OrvexDAD_PDADetectorConfig;
};
