/*
 * Connects the spectral channel to the runtime's run, method-transfer and poll calls. Writing a
 * method stores its slice in the detector object; reading one takes the slice from there and the
 * rate and time constant from the device. PrepareRun and both transfers answer true while the
 * device is busy, without doing their work. The poll copies readiness and errors from the
 * absorbance channel at index 0, and in demo mode also fills the stream with an artificial
 * spectrum.
 */
#include "OrvexDAD_PDADetectorProtocol.h"

#include <cmath>

#include "CtrlApp.h"
#include "DADDetectorState.h"
#include "OrvexDADClassIds.h"
#include "OrvexDADDevice.h"
#include "OrvexDAD_PDADetector.h"
#include "OrvexDAD_PDADetectorPoolMethod.h"
#include "OrvexDAD_PDADetectorState.h"
#include "kvobase.h"

COrvexDAD_PDADetectorProtocol::COrvexDAD_PDADetectorProtocol(CSubDevice* subDevice)
    : CPDADetectorProtocol(subDevice) {}
COrvexDAD_PDADetectorProtocol::~COrvexDAD_PDADetectorProtocol() = default;

COrvexDAD_PDADetector* COrvexDAD_PDADetectorProtocol::GetPDADetector() const {
    auto* pda = dynamic_cast<COrvexDAD_PDADetector*>(GetSubDevice());
    KVO_ASSERT(pda != nullptr);
    return pda;
}

COrvexDADDevice* COrvexDAD_PDADetectorProtocol::GetOrvexDADDevice() const {
    return OrvexDADDeviceOf(GetSubDevice());
}

bool COrvexDAD_PDADetectorProtocol::IsBusy() const { return IsOrvexDADBusy(GetSubDevice()); }

bool COrvexDAD_PDADetectorProtocol::IsActive() const {
    CSubDevice* sub = GetSubDevice();
    return sub && sub->IsEnabled();
}

namespace {

// Checks the method and both its parts, so callers need only test the result for null. The common
// part is required too, though it is not returned.
COrvexDAD_PDADetectorSpecificMethod* SpecificOf(CBasePoolMethod* method) {
    if (!KVO_ASSERT(method != nullptr)) return nullptr;
    if (!KVO_ASSERT(method->GetCommon() != nullptr)) return nullptr;
    auto* specific = dynamic_cast<COrvexDAD_PDADetectorSpecificMethod*>(method->GetSpecific());
    KVO_ASSERT(specific != nullptr);
    return specific;
}

}  // namespace

bool COrvexDAD_PDADetectorProtocol::PrepareRun(bool, CBasePoolMethod* method) {
    if (IsBusy()) return true;
    if (!KVO_ASSERT(GetSubDevice() != nullptr)) return false;
    if (!SpecificOf(method)) return false;
    return IsActive();
}

// Both arguments are ignored: an active channel answers true in demo mode and false otherwise.
bool COrvexDAD_PDADetectorProtocol::ApplyDetectorValue(bool, long) {
    if (!IsActive()) return false;
    return IsDemoMode();
}

bool COrvexDAD_PDADetectorProtocol::ReadMethodFromInstrument(bool, CBasePoolMethod* method) {
    if (IsBusy()) return true;
    COrvexDAD_PDADetectorSpecificMethod* specific = SpecificOf(method);
    if (!specific) return false;
    if (!IsActive()) return false;
    // In demo mode the method keeps its values and counts as read.
    if (IsDemoMode()) return true;
    COrvexDADDevice* device = GetOrvexDADDevice();
    COrvexDAD_PDADetector* pda = GetPDADetector();
    auto* common = dynamic_cast<COrvexDADCommonDetectorMethod*>(method->GetCommon());
    if (!device || !pda || !common) return false;
    const int mode = device->GetRateMode();
    // A mode outside the table takes entry 0, which keeps the index within the array.
    common->m_dRate = s_dOrvexDAD_DetectorRates[mode >= 0 && mode < kOrvexDADRateCount ? mode : 0];
    common->m_nTimeConstant = device->GetTimeConstant();
    pda->GetSlice(specific->m_nWLStart, specific->m_nWLEnd);
    return true;
}

bool COrvexDAD_PDADetectorProtocol::WriteMethodToInstrument(bool, CBasePoolMethod* method) {
    if (IsBusy()) return true;
    if (!KVO_ASSERT(GetSubDevice() != nullptr)) return false;
    COrvexDAD_PDADetectorSpecificMethod* specific = SpecificOf(method);
    if (!specific) return false;
    if (!IsActive()) return false;
    COrvexDAD_PDADetector* pda = GetPDADetector();
    const bool stored = pda && pda->SetScanRange(specific->m_nWLStart, specific->m_nWLEnd);
    // In demo mode a refused slice still counts as written, and the detector keeps its earlier
    // bounds.
    return IsDemoMode() || stored;
}

void COrvexDAD_PDADetectorProtocol::FillDemoSpectrum(CStreamScan& scan, long minimum, long maximum, bool ready,
                                                     unsigned& seed) {
    if (!ready) {
        // A count of 0 is enough to empty the scan; the old values stay in the arrays behind it.
        scan.m_nCount = 0;
        return;
    }
    // Both ends count, so 200 to 800 gives 601 points, cut to the size of the scan's arrays.
    const long count = std::min<long>(maximum - minimum + 1, ORVEXDAD_SCAN_POINTS);
    for (long i = 0; i < count; ++i) {
        const double w = static_cast<double>(minimum + i);
        // A linear congruential step; unsigned overflow wraps by definition. The noise uses the
        // bits from 16 up, because the low bits of such a generator repeat after few steps.
        seed = seed * 1103515245u + 12345u;
        const double noise = 0.1 * static_cast<double>((seed >> 16) % 10);
        // A bell curve with its peak of 100 at 300 nm; at 350 nm the exponent is -2.5 and the
        // curve has fallen to about 8.2. The noise adds 0.0 to 0.9.
        scan.m_dValue[i] = 100.0 * std::exp(-(w - 300.0) * (w - 300.0) / 1000.0) + noise;
        scan.m_nFlag[i] = ORVEXDAD_IN_RANGE;
    }
    scan.m_nCount = static_cast<int>(count);
    scan.m_nStep = 1;
}

long COrvexDAD_PDADetectorProtocol::PollStatus(bool, int) {
    if (!IsActive()) return 1;
    if (IsBusy()) return 2;
    COrvexDADDevice* device = GetOrvexDADDevice();
    if (!KVO_ASSERT(device != nullptr)) return 1;
    // Ready and without errors is the assumption when the channel at index 0 or its state cannot
    // be had.
    bool ready = true;
    DWORD errors = 0;
    if (CSubDevice* channelA = device->GetSubDevice(0, ORVEXDAD_CLSID_DETECTOR)) {
        if (auto* state = dynamic_cast<CDADDetectorState*>(channelA->GetState())) {
            ready = state->IsReady();
            errors = state->GetErrorNumber();
        }
    }
    // GetSubDevice() is not null here, since IsActive has already tested it.
    if (auto* state = dynamic_cast<COrvexDAD_PDADetectorState*>(GetSubDevice()->GetState())) {
        state->SetReady(ready);
        state->SetErrors(errors);
    }
    if (IsDemoMode()) {
        long minimum = 0, maximum = 0;
        device->GetWavelengthRange(minimum, maximum);
        // The seed is passed by reference to the member, so each poll carries the noise series on
        // instead of repeating the same spectrum.
        device->GetOrvexDADStream().Modify(
            [&](CStreamScan& scan) { FillDemoSpectrum(scan, minimum, maximum, ready, m_nSeed); });
    }
    return 2;
}
