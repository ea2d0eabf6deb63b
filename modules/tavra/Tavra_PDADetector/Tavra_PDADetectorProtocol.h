// CTavra_PDADetectorProtocol: the PDA channel's protocol. It moves the
// method's spectral block between the station and the instrument (with the
// instrument's data streams switched off meanwhile), mirrors the
// instrument's readiness and highest error into the PDA state and, in demo
// mode, makes up a spectrum in the device record for the spectrum monitor.
#pragma once

#include "PDADetectorProtocol.h"
#include "TavraPars.h"
#include "TavraSubDeviceProtocol.h"

class CTavra_PDADetector;

class CTavra_PDADetectorProtocol : public CTavraSubDeviceProtocol<CPDADetectorProtocol> {
public:
    explicit CTavra_PDADetectorProtocol(CSubDevice* subDevice);
    ~CTavra_PDADetectorProtocol() override;

    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override;
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override;
    long PollStatus(bool master, int reserved = 0) override;

    CTavra_PDADetector* GetSubDevice() const;
    CTavraDevice* GetDevice() const { return GetTavraDevice(); }

    // The demo spectrum: a band of about 100 mAU at 300 nm with a little
    // noise, over the record's wavelength axis.
    static double DemoAbsorbance(double wavelength, int noise);
    // The simulated instrument takes the spectral block's range as its
    // wavelength axis, cut to what the record holds.
    static void SetDemoSpectrumRange(CTavraDevice& device, const TAVRA_SPECTRUM_PARS& pars);
};
