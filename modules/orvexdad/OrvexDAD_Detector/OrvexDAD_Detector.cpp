/*
 * Keeps one absorbance channel's wavelength and last value, feeds streamed values to the base
 * channel and judges methods by the device's wavelength range. SetWavelength and CheckMethod both
 * ask the device for that range on each call, so neither holds a copy that could go stale. Rate
 * requests go through FindOrvexDADRate, which ties a rate to its table row.
 */
#include "OrvexDAD_Detector.h"

#include "CtrlApp.h"
#include "NearestRate.h"
#include "OrvexDADClassIds.h"
#include "OrvexDAD_DetectorPoolMethod.h"
#include "OrvexDAD_DetectorProtocol.h"
#include "afxwin.h"
#include "kvobase.h"
#include "orvexdad_device.h"

// By the ratio rule the header states, 1.6 Hz becomes 2.5 Hz with index 1: 2.5 / 1.6 is about
// 1.56, while 1.6 / 1.0 is 1.6. By difference 1.0 Hz would have won.
bool FindOrvexDADRate(double& rate, long& index) {
    const long best = NearestRateIndex(rate, s_dOrvexDAD_DetectorRates);
    // The upper bound keeps the table's closing 0 at index 3 from being handed out as a rate.
    if (best < 0 || best >= kOrvexDADRateCount) return false;
    index = best;
    rate = s_dOrvexDAD_DetectorRates[best];
    return true;
}

COrvexDADCommonDetectorMethod* GetOrvexDADCommon(CMethod* method) {
    auto* pool = dynamic_cast<CBasePoolMethod*>(method);
    if (!KVO_ASSERT(pool != nullptr)) return nullptr;
    auto* common = dynamic_cast<COrvexDADCommonDetectorMethod*>(pool->GetCommon());
    KVO_ASSERT(common != nullptr);
    return common;
}

const GUID* COrvexDAD_Detector::GetCLSID() const { return &ORVEXDAD_CLSID_DETECTOR; }

void COrvexDAD_Detector::Init(CDevice* device) {
    CPBDetectorChannel::Init(device);
    m_dLastValue = 0.0;
    m_nWavelength = kDefaultWavelength;
}

bool COrvexDAD_Detector::SetWavelength(long nm) {
    COrvexDADDevice* device = GetTypedDevice();
    if (!device) return false;
    long minimum = 0, maximum = 0;
    device->GetWavelengthRange(minimum, maximum);
    if (nm < minimum || nm > maximum) return false;
    m_nWavelength = nm;
    return true;
}

void COrvexDAD_Detector::TakeValue(double value, bool announce) {
    AppendSamples(1, &value, false, announce);
    m_dLastValue = value;
}

long COrvexDAD_Detector::CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                                     CString& methodErrors) {
    const long base = CPBDetectorChannel::CheckMethod(flags, method, data, errors, methodErrors);
    // An answer other than 1 goes back unchanged, so the wavelengths are looked at only after the
    // base check has passed.
    if (base != 1) return base;
    auto* pool = dynamic_cast<COrvexDAD_DetectorPoolMethod*>(method);
    if (!KVO_ASSERT(pool != nullptr)) return 0;
    if (!KVO_ASSERT(pool->GetSpecific() != nullptr)) return 0;
    auto* common = dynamic_cast<COrvexDADCommonDetectorMethod*>(pool->GetCommon());
    if (!KVO_ASSERT(common != nullptr)) return 0;
    COrvexDADDevice* device = GetTypedDevice();
    if (!KVO_ASSERT(device != nullptr)) return 0;
    long minimum = 0, maximum = 0;
    device->GetWavelengthRange(minimum, maximum);
    // The smaller count keeps the index inside m_nWavelength and leaves the wavelengths of
    // channels the device lacks unchecked.
    const long channels = std::min<long>(device->ChannelCount(ORVEXDAD_CLSID_DETECTOR),
                                         COrvexDADCommonDetectorMethod::CHANNELS);
    long answer = 1;
    for (long i = 0; i < channels; ++i) {
        const long nm = common->m_nWavelength[i];
        if (nm >= minimum && nm <= maximum) continue;
        AppendOrvexDADCheckMessage(methodErrors, IDS_ORVEXDAD_CHECK_WAVELENGTH, static_cast<wchar_t>(L'A' + i),
                                   static_cast<int>(nm), static_cast<int>(minimum), static_cast<int>(maximum));
        // The loop goes on after a bad wavelength, so one check lists each channel that is out of
        // range.
        answer = 0;
    }
    return answer;
}

void COrvexDAD_Detector::GetNearestRate(double& rate, long& index) {
    // Written as a negation so that NaN is refused too.
    if (!(rate > 0)) {
        KvoAssertFailed(L"COrvexDAD_Detector", __LINE__, L"dRate>0");
        return;
    }
    FindOrvexDADRate(rate, index);
}

bool COrvexDAD_Detector::Start(long code) { return StartPreparingRun<COrvexDAD_DetectorProtocol>(code); }

double COrvexDAD_Detector::GetMinPeakWidth(int index) {
    return MinPeakWidthMinutes(s_dOrvexDAD_DetectorRates, index);
}

void COrvexDAD_Detector::FormatMinPeakWidth(CString& text, int index) {
    text.Empty();
    const double width = GetMinPeakWidth(index);
    // A list without a selection passes -1 (CB_ERR), which yields no width and leaves the text
    // empty.
    if (!(width > 0)) return;
    CString format;
    format.LoadString(AfxGetInstanceHandle(), IDS_ORVEXDAD_MIN_PEAK_WIDTH);
    text.Format(format, width);
}

const wchar_t* COrvexDAD_Detector::RunStartStepNotResumed() const {
    // Only the master subdevice names the step, since the autozero belongs to the common part the
    // channels share.
    if (!IsMasterSubDevice()) return nullptr;
    const auto* common = GetInstrumentCommon<COrvexDADCommonDetectorMethod>();
    return common && common->m_nAutozero ? L"autozero" : nullptr;
}
