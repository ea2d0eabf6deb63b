/*
 * Moves the spectral block to and from the instrument and, in demo mode, plays the instrument's
 * part in the device record. There a method write sets the wavelength axis through
 * SetDemoSpectrumRange, and later PollStatus calls fill in values along it with DemoAbsorbance.
 * With a real instrument, both transfers first switch the data streams off, and a successful write
 * resumes them.
 */
#include "Tavra_PDADetectorProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "PoolMethod.h"
#include "TavraCommonDetectorMethod.h"
#include "TavraProtocol.h"
#include "Tavra_PDADetector.h"

CTavra_PDADetectorProtocol::CTavra_PDADetectorProtocol(CSubDevice* subDevice)
    : CTavraSubDeviceProtocol<CPDADetectorProtocol>(subDevice) {}
CTavra_PDADetectorProtocol::~CTavra_PDADetectorProtocol() = default;

CTavra_PDADetector* CTavra_PDADetectorProtocol::GetSubDevice() const {
    // The cast gives null, after an assertion, when the subdevice is of another kind, so callers
    // have to test the result.
    auto* p = dynamic_cast<CTavra_PDADetector*>(CPDADetectorProtocol::GetSubDevice());
    KVO_ASSERT(p != nullptr);
    return p;
}

double CTavra_PDADetectorProtocol::DemoAbsorbance(double wavelength, int noise) {
    // A bell curve around 300 nm: 100 at 300 nm and 100 * exp(-2.5), about 8.2, at 350 nm. A noise
    // value of 0 or more adds 0.0 to 0.9.
    const double offset = wavelength - 300.0;
    return 100.0 * std::exp(offset * offset / -1000.0) + (noise % 10) * 0.1;
}

bool CTavra_PDADetectorProtocol::ReadMethodFromInstrument(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    if (!HasMethodParts(method)) return false;
    auto* common = dynamic_cast<CTavraCommonDetectorMethod*>(method->GetCommon());
    if (!KVO_ASSERT(common != nullptr)) return false;
    if (!IsActive()) return false;
    // There is no instrument to read, so this reports success and leaves the method's block as it
    // was.
    if (IsDemoMode()) return true;
    CTavraDevice* device = GetDevice();
    if (!KVO_ASSERT(device != nullptr)) return false;
    // The instrument takes and answers its spectrum settings only with its
    // data streams off.
    CTavraProtocol protocol(device);
    return protocol.Subscribe(1, 0, 0) && protocol.ReadSpectrumPars(&common->m_SpectrumPars);
}

bool CTavra_PDADetectorProtocol::WriteMethodToInstrument(bool master, CBasePoolMethod* method) {
    if (IsSkipped(master)) return true;
    if (!KVO_ASSERT(GetSubDevice() != nullptr)) return false;
    if (!HasMethodParts(method)) return false;
    auto* common = dynamic_cast<CTavraCommonDetectorMethod*>(method->GetCommon());
    if (!KVO_ASSERT(common != nullptr)) return false;
    if (!IsActive()) return false;
    CTavraDevice* device = GetDevice();
    if (!KVO_ASSERT(device != nullptr)) return false;
    const TAVRA_SPECTRUM_PARS pars = common->m_SpectrumPars;
    if (IsDemoMode()) {
        SetDemoSpectrumRange(*device, pars);
        return true;
    }
    // Two rounds, each with a new protocol object and up to two tries at switching the streams
    // off: at most four Subscribe calls and two writes before the method gives up with false.
    for (int attempt = 0; attempt < 2; ++attempt) {
        CTavraProtocol protocol(device);
        const bool streamsOff = protocol.Subscribe(1, 0, 0) || protocol.Subscribe(1, 0, 0);
        if (streamsOff && protocol.WriteSpectrumPars(&pars)) {
            // The data back at once, as after the detector's transfer.
            protocol.ResumeDataStreams();
            return true;
        }
    }
    return false;
}

void CTavra_PDADetectorProtocol::SetDemoSpectrumRange(CTavraDevice& device, const TAVRA_SPECTRUM_PARS& pars) {
    // The record holds TAVRA_MAX_SPECTRUM_POINTS points: a wider range, or
    // one that ends below its start, must not run past it.
    const int span = pars.wStopWL >= pars.wStartWL ? pars.wStopWL - pars.wStartWL + 1 : 0;
    // Both ends count as points: 200 to 400 nm gives 201, while 400 to 200 gives 0, which
    // PollStatus then treats as no spectrum.
    const int count = std::min(span, TAVRA_MAX_SPECTRUM_POINTS);
    device.WithAllData([&](TAVRA_ALL_DATA& all) {
        all.PointCount = count;
        all.UnitMode = 1;
        for (int i = 0; i < count; ++i) all.Wavelength[i] = pars.wStartWL + i;
    });
}

long CTavra_PDADetectorProtocol::PollStatus(bool master, int reserved) {
    const long result = CTavraSubDeviceProtocol<CPDADetectorProtocol>::PollStatus(master, reserved);
    // A spectrum is made up only in demo mode, for a channel that is not skipped and a base result
    // of 2; the base result is returned unchanged either way.
    if (result != 2 || IsSkipped(master) || !IsDemoMode()) return result;
    CTavraDevice* device = GetDevice();
    if (!device) return result;
    device->WithAllData([](TAVRA_ALL_DATA& all) {
        // Clamped here too, because the count indexes the record's arrays below.
        const int count = std::clamp<int>(all.PointCount, 0, TAVRA_MAX_SPECTRUM_POINTS);
        // Status 0 is what the monitor panel takes as no spectrum; the old points stay in the
        // record but are not drawn.
        if (!IsStateReady(all.StatusHeader[TAVRA_SH_STATE]) || count == 0) {
            all.SpectrumStatus = 0;
            return;
        }
        for (int i = 0; i < count; ++i) {
            all.SpectrumValue[i] = DemoAbsorbance(all.Wavelength[i], std::rand());
            all.SpectrumPointError[i] = 0;
        }
        // SetDemoSpectrumRange sets UnitMode to 1, so the status becomes 1 and the monitor shows
        // the points. Only the low byte counts: a UnitMode of 256 would give 0.
        all.SpectrumStatus = static_cast<BYTE>(all.UnitMode & 0xFF);
    });
    return result;
}
