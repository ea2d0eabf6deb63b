// CUbraROConfig: what the Ubra pump told about itself at the last
// connection - serial number, firmware, the identification's model text and
// the model index it names (which fixes every scale of the command lines),
// the hour and revolution counters, whether the pump has the fine flow
// commands, and the pump subdevice's record.
//
// Made by the module's factory at its defaults and owned by the device.
// Filled by the identification (the device protocol's read of a read-only
// configuration and the pump's connection) on the connecting thread under
// the device lock; read by the pump protocol at every command, the device's
// texts and the dialogs on the station's and window threads, under the same
// lock.
#pragma once

#include <vector>

#include "DataClass.h"
#include "ROConfigIdentity.h"
#include "Ubra_LC/Ubra_LCMethodLimits.h"
#include "Ubra_LC/Ubra_LCROConfig.h"

class CDevice;

class CUbraROConfig : public CROConfig, public CROConfigIdentity, public IUbraROMethodSource {
public:
    CUbraROConfig();
    CUbraROConfig(const CUbraROConfig&) = default;
    CUbraROConfig& operator=(const CUbraROConfig& other) {
        CUbraROConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CUbraROConfig() override;

    LPCTSTR GetClassName() const override { return L"UbraROConfig"; }
    // The 50 ml/min head "UBRAS050" (model 0), firmware "1.00", no serial
    // number, counters 0, no fine flow, one pump record.
    void SetDefault() override;
    // The base part first (its failure fails the load at once), then the
    // pump record and the eight keys, every one attempted: true only when
    // all were there.
    bool Load(CKeyNode* node) override;
    // The counters' keys are marked: they change without the user changing
    // anything.
    bool Save(CKeyNode* node) override;
    // Another class is reported and nothing is copied / it is unequal. The
    // two hour counts compare within 1e-6.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    // The identification's model text as the device name, and the model
    // index it names (ModelIndexFromText).
    void SetModelText(const CString& model);
    long GetModel() const { return m_nModel; }
    bool HasFineFlow() const { return m_nFineFlow != 0; }

    // What the pump method's check, pages and print read of the pump.
    long GetUbraModelIndex() const override { return m_nModel; }
    CString GetUbraSerialNumber() const override { return m_strSerialNumber; }

    // The model index and fine-flow flag of `device`'s read-only
    // configuration, under the device lock; model 0 without fine flow when
    // there is none (the default pump).
    static void ReadModelOf(CDevice* device, long* model, bool* fine);

    long m_nModel = 0;
    double m_dTotalHours = 0.0;
    double m_dMotorHours = 0.0;
    DWORD m_nTotalRevolutions = 0;
    long m_nFineFlow = 0;
    std::vector<CUbra_LCROConfig> m_Ubra_LCConfig;
};
