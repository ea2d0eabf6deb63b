// CNerioRWConfig: the user configuration of one Nerio box - the names of its
// three inputs, their debounce times, the thresholds that turn the analog
// input into input 3, the LC model and collector type the box is wired to
// (the collector type decides where the tube numbers wrap), and the
// collector subdevice's record.
//
// The station hands it over as a key tree; the factory creates and loads it,
// the device builds and binds its subdevice from it and takes the input
// settings at each configuration step, the setup dialog edits a copy.
// Station and window threads; the device reads it under its lock.
//
// The USB HID pipe's settings ("USBHIDPipeConfig 0": vendor and product id,
// device name, serial number) are its one pipe.
#pragma once

#include <vector>

#include "DataClass.h"
#include "HIDInputSettings.h"
#include "Nerio_FRC/Nerio_FRCRWConfig.h"
#include "USBHIDPipeConfig.h"

// The input names, filter times and thresholds with their keys are the HID
// boxes' shared settings (CHIDInputSettings).
class CNerioRWConfig : public CRWConfig, public CHIDInputSettings {
public:
    enum { INPUTS = kInputs, FRC_RECORDS = 1 };
    // The collector types: where the tubes of a rack end.
    enum { FC_FIX = 0, FC_OSTIK = 1, FC_BRENN = 2 };
    enum { LC_QUARN = 0, LC_PALVO = 1, LC_OTHER = 2 };
    static constexpr long kDefaultLCModel = LC_PALVO;
    static constexpr long kDefaultFCType = FC_BRENN;

    CNerioRWConfig();
    CNerioRWConfig(const CNerioRWConfig&) = default;
    CNerioRWConfig& operator=(const CNerioRWConfig& other) {
        CNerioRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CNerioRWConfig() override;

    LPCTSTR GetClassName() const override { return L"NerioRWConfig"; }
    // The default names from the string table, 40 ms filters, 800/600 mV,
    // LC model 1, collector type 2, one collector record.
    void SetDefault() override;
    // Nothing is read when the runtime's part cannot be loaded. Every key is
    // attempted; true only when all were there (a missing key keeps its
    // field).
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported and nothing more is copied / it is unequal.
    CDataClass& operator=(const CDataClass& other) override;
    // Names exactly, thresholds and filter times within 1e-6.
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    // The box's pipe: index 0 only (another index is reported).
    int GetPipeConfigCount() const override { return 1; }
    CPipeConfig* GetPipeConfig(int nPipe) const override;

    // The last tube of a rack of the collector type; 0 when the type never
    // wraps.
    static long LastTubeOf(long fcType);

    long m_nLCModel = kDefaultLCModel;
    long m_nFCType = kDefaultFCType;
    std::vector<CNerio_FRCRWConfig> m_Nerio_FRCConfig;
    CUSBHIDPipeConfig m_PipeConfig;
};
