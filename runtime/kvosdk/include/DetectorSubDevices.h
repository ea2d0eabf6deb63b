// The detector bases of the later detector modules. They keep the
// point-buffer machinery and detector slots of CPBDetectorSubDevice: values
// go into the data buffer while the channel is active and the station reads
// them through GetData.
#pragma once

#include "SubDevice.h"

class KVO_API CBaseDetectorSubDevice : public CPBDetectorSubDevice {
public:
    CBaseDetectorSubDevice();
    ~CBaseDetectorSubDevice() override;
};

// A channel detector whose instrument delivers values (from the receive
// or polling thread).
class KVO_API CDigitalDetectorSubDevice : public CBaseDetectorSubDevice {
public:
    CDigitalDetectorSubDevice();
    ~CDigitalDetectorSubDevice() override;

    // Appends `count` values while the channel is active; `flag` nonzero
    // starts a new block. False for an inactive channel or no values.
    virtual bool AddData(int count, const double* values, int flag);
};

// A spectral detector: one spectrum per WriteData, as one array of the
// buffer.
class KVO_API CPDADetectorSubDevice : public CBaseDetectorSubDevice {
public:
    CPDADetectorSubDevice();
    ~CPDADetectorSubDevice() override;

    long GetKind() const override { return KIND_PDA; }
    void GetType(CString& text) override;
    bool WriteData(int count, const double* scan) override;
    // The spectra's wavelength range (nm); the base has none.
    virtual bool GetSpectrumRange(double& from, double& to, double& step);
    virtual bool GetBaseUnitZ(CString& unit, CString& axisName, bool& scalable, double& coefToBase);
};
