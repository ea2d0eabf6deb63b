// COMPBPDADetector: the most-derived framework layer of a spectral
// detector's subdevice object (IPDA). It adds the three spectral operations
// on the channel's CPBPDADetectorSubDevice.
#pragma once

#include <cmath>

#include "COMPBBaseDetector.h"

// Answers spectral calls by finding the channel's subdevice through GetPDASubDevice, making one
// call on it and turning the result into an HRESULT. A null pointer that is checked, or a channel
// of another kind, gives E_INVALIDARG; a refusal by the subdevice gives E_FAIL. Range and data do
// these steps themselves, while the Z unit passes its lookup and query to the base's
// ReportBaseUnit.
template <class T, const GUID* plibid, const CLSID* pclsid, const IID* pdiid, const TCHAR* pszInternalName>
class COMPBPDADetector : public COMPBBaseDetector<IPDA, T, plibid, pclsid, pdiid, pszInternalName, 114> {
public:
    COMPBPDADetector() = default;
    ~COMPBPDADetector() = default;

    // The first and last spectral point (nm) and the step.
    HRESULT GetSpectrumRange(LONG DevNo, LONG ChannelNo, LONG* Start, LONG* End, DOUBLE* Step) override {
        SDK_PROLOGUE
        if (!Start) {
            KvoAssertFailed(L"COMPBPDADetector", __LINE__, L"Start");
            return E_INVALIDARG;
        }
        // End and Step are both tested before returning, so a call lacking both reports both.
        if (!End) KvoAssertFailed(L"COMPBPDADetector", __LINE__, L"End");
        if (!Step) KvoAssertFailed(L"COMPBPDADetector", __LINE__, L"Step");
        if (!End || !Step) return E_INVALIDARG;
        CDeviceRef pin(DevNo);
        CPBPDADetectorSubDevice* sub = GetPDASubDevice(pin, ChannelNo);
        if (!sub) return E_INVALIDARG;
        // Locals take the answer, so a failed query leaves the caller's three values untouched.
        // The ends are then rounded to whole numbers, 189.6 becoming 190, while the step keeps its
        // fraction.
        double from = 0.0, to = 0.0, step = 0.0;
        if (!sub->GetWavelengthRange(from, to, step)) return E_FAIL;
        *Start = static_cast<LONG>(std::lround(from));
        *End = static_cast<LONG>(std::lround(to));
        *Step = step;
        return S_OK;
        SDK_EPILOGUE(L"COMPBPDADetector")
    }

    // The same buffer read as IDetector::GetData: one spectrum per block.
    HRESULT GetSpectrumData(LONG DevNo, LONG ChannelNo, DOUBLE* Data, LONG* Count) override {
        SDK_PROLOGUE
        if (!Count) {
            KvoAssertFailed(L"COMPBPDADetector", __LINE__, L"Count");
            return E_INVALIDARG;
        }
        CDeviceRef pin(DevNo);
        CPBPDADetectorSubDevice* sub = GetPDASubDevice(pin, ChannelNo);
        if (!sub) return E_INVALIDARG;
        long count = *Count;
        // The count is written back even when the read fails, so it may change alongside E_FAIL.
        const bool ok = sub->GetData(Data, count);
        *Count = static_cast<LONG>(count);
        return ok ? S_OK : E_FAIL;
        SDK_EPILOGUE(L"COMPBPDADetector")
    }

    HRESULT GetBaseUnitZ(LONG DevNo, LONG ChannelNo, BSTR* Unit, BSTR* AxisName, SHORT* pScalable,
                         DOUBLE* pCoefToBase) override {
        // The lookup runs only after ReportBaseUnit has accepted all four pointers.
        SDK_PROLOGUE
        return this->ReportBaseUnit(
            DevNo, Unit, AxisName, pScalable, pCoefToBase, L"COMPBPDADetector",
            [&](const CDeviceRef& pin) { return GetPDASubDevice(pin, ChannelNo); },
            [](CPBPDADetectorSubDevice* sub, CString& u, CString& a, bool& s, double& c) { return sub->GetBaseUnitZ(u, a, s, c); });
        SDK_EPILOGUE(L"COMPBPDADetector")
    }

protected:
    // Stricter than the base's lookup: a CPBDetectorSubDevice that is not a
    // CPBPDADetectorSubDevice passes there but gives null here.
    CPBPDADetectorSubDevice* GetPDASubDevice(const CDeviceRef& pin, long Channel) {
        auto* sub = dynamic_cast<CPBPDADetectorSubDevice*>(this->SubDeviceOf(pin, Channel));
        if (!sub)
            KvoAssertFailed(L"COMPBPDADetector", __LINE__,
                            L"dynamic_cast<CPBPDADetectorSubDevice *>(GetSubDevice(DevNo, Channel))");
        return sub;
    }
};
