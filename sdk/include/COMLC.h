// COMLC: the pump subdevice object, the family-B COMBase on ILC. Each pump
// module completes it with its own class (COMGantu_LC, COMUbra_LC), which
// adds nothing. Every ILC method finds the channel's CLCSubDevice through
// the object's lookup and turns one call of it into an HRESULT; SetMethod
// also keeps the pump method's solvent-order index in step with the
// station's.
//
// The station hands pump methods only through ILC::SetMethod and reads them
// only through ILC::GetMethod: IKvoBase::SetMethod takes no method (a null
// Data runs the shared SetMethod, anything else is E_NOTIMPL) and
// IKvoBase::GetMethod answers E_NOTIMPL.
//
// Template arguments: the module class, its type library, the coclass, the
// pump events identifier and the module's internal name. Called on the
// station's threads (multi-threaded model); no method takes a lock of its
// own.
#pragma once

#include "BaseLCMethod.h"
#include "LCSubDevice.h"
#include "familyb/COMBase.h"

inline constexpr TCHAR kszCOMLCSource[] = L"COMLC";

template <class T, const GUID* plibid, const CLSID* pclsid, const IID* pdiid, const TCHAR* pszInternalName>
class COMLC
    : public kvo::sdk::familyb::COMBase<ILC, kvo::sdk::familyb::KindEventsProxy<T, I_LCEvents, pdiid>, pdiid, T,
                                        pclsid> {
    using Base =
        kvo::sdk::familyb::COMBase<ILC, kvo::sdk::familyb::KindEventsProxy<T, I_LCEvents, pdiid>, pdiid, T, pclsid>;
    using Core = COMBaseCore<ILC, kvo::sdk::familyb::KindEventsProxy<T, I_LCEvents, pdiid>, pdiid, T, pclsid>;

public:
    // ---- IKvoBase overrides ------------------------------------------------------------
    HRESULT SetMethod(LONG DevNo, LONG ChannelNo, BYTE* Data, LONG Count) override {
        if (Data) return E_NOTIMPL;
        return Core::SetMethod(DevNo, ChannelNo, nullptr, Count);
    }
    HRESULT GetMethod(LONG, LONG, BYTE*, LONG*) override { return E_NOTIMPL; }

    // ---- ILC -------------------------------------------------------------------------------
    HRESULT OldMethod(LONG DevNo, LONG ChannelNo, BSTR AName) override {
        SDK_PROLOGUE
        if (!AName) return ReportNull(__LINE__, L"AName");
        return OnPump(DevNo, ChannelNo, [&](CLCSubDevice* pump) {
            const CString name(AName);
            return pump->OldMethod(static_cast<LPCTSTR>(name)) ? S_OK : E_FAIL;
        });
        SDK_EPILOGUE(kszCOMLCSource)
    }

    // The method's solvent-order index is brought in step with the
    // station's before the channel takes the method; for the next method of
    // Count 2 once more after, since taking it may have replaced the index.
    // A pump used as auxiliary pump carries no solvent order: its index is
    // cleared instead.
    HRESULT SetMethod(LONG DevNo, LONG ChannelNo, BYTE* Data, LONG Count, LONG Index) override {
        SDK_PROLOGUE
        CDeviceRef pin(DevNo);
        auto* pump = dynamic_cast<CLCSubDevice*>(this->SubDeviceOf(pin, ChannelNo));
        const bool known = Count == -2 || Count == -1 || Count == 1 || Count == 2;
        if (pump && known && !SyncSolventOrder(pump, Count, Index)) return E_INVALIDARG;
        HRESULT hr = Core::SetMethod(DevNo, ChannelNo, Data, Count);
        if (pump && Count == 2 && !SyncSolventOrder(pump, Count, Index)) hr = E_INVALIDARG;
        return hr;
        SDK_EPILOGUE(kszCOMLCSource)
    }

    // Index has no part in reading a method.
    HRESULT GetMethod(LONG DevNo, LONG ChannelNo, BYTE* Data, LONG* Count, LONG) override {
        return Core::GetMethod(DevNo, ChannelNo, Data, Count);
    }

    HRESULT GetCurrentPressure(LONG nDevNo, LONG nChannel, DOUBLE* pPressure, LONG* IsRealValue) override {
        SDK_PROLOGUE
        if (!pPressure) return ReportNull(__LINE__, L"pPressure");
        return OnPump(nDevNo, nChannel, [&](CLCSubDevice* pump) {
            bool measured = false;
            *pPressure = pump->GetPressure(measured);
            if (IsRealValue) *IsRealValue = measured ? 1 : 0;
            return S_OK;
        });
        SDK_EPILOGUE(kszCOMLCSource)
    }

    HRESULT GetFlow(LONG DevNo, LONG ChannelNo, DOUBLE* Flow, LONG* IsRealValue) override {
        SDK_PROLOGUE
        if (!Flow) return ReportNull(__LINE__, L"Flow");
        return OnPump(DevNo, ChannelNo, [&](CLCSubDevice* pump) {
            bool measured = false;
            *Flow = pump->GetFlow(measured);
            if (IsRealValue) *IsRealValue = measured ? 1 : 0;
            return S_OK;
        });
        SDK_EPILOGUE(kszCOMLCSource)
    }

    // The station's active length is not the pump's to answer.
    HRESULT GetActiveLength(LONG, LONG, DOUBLE*) override { return E_UNEXPECTED; }

    HRESULT CanLoadGradient(LONG DevNo, LONG ChannelNo) override {
        SDK_PROLOGUE
        return OnPump(DevNo, ChannelNo, [](CLCSubDevice* pump) { return pump->CanLoadGradient() ? S_OK : E_FAIL; });
        SDK_EPILOGUE(kszCOMLCSource)
    }

    HRESULT SetAuxiliaryPumpFlow(LONG DevNo, LONG ChannelNo, DOUBLE Length) override {
        SDK_PROLOGUE
        return OnPump(DevNo, ChannelNo,
                      [&](CLCSubDevice* pump) { return pump->SetAuxiliaryPumpFlow(Length) ? S_OK : E_FAIL; });
        SDK_EPILOGUE(kszCOMLCSource)
    }

    // The switch's answer is not the station's concern.
    HRESULT SetAuxiliaryPump(LONG DevNo, LONG ChannelNo, LONG AuxiliaryPump) override {
        SDK_PROLOGUE
        return OnPump(DevNo, ChannelNo, [&](CLCSubDevice* pump) {
            pump->SetAuxiliaryPump(AuxiliaryPump != 0);
            return S_OK;
        });
        SDK_EPILOGUE(kszCOMLCSource)
    }

private:
    // The channel's pump on its pinned device; none: E_INVALIDARG.
    template <class Call>
    HRESULT OnPump(long DevNo, long Channel, Call call) {
        CDeviceRef pin(DevNo);
        auto* pump = dynamic_cast<CLCSubDevice*>(this->SubDeviceOf(pin, Channel));
        if (!pump) return E_INVALIDARG;
        return call(pump);
    }

    HRESULT ReportNull(int line, LPCTSTR expression) {
        KvoAssertFailed(kszCOMLCSource, line, expression);
        return E_INVALIDARG;
    }

    // The current method (Count -2, -1) or the next (1, 2) takes the
    // station's index, or drops it for an auxiliary pump. False, after the
    // report, when the method already holds another index or is no pump
    // method at all.
    static bool SyncSolventOrder(CLCSubDevice* pump, long Count, long Index) {
        CBasePoolMethod* method = Count < 0 ? pump->GetCurrentMethod() : pump->GetNextMethod();
        auto* lcm = dynamic_cast<CBaseLCMethod*>(method);
        if (!lcm) {
            KvoAssertFailed(kszCOMLCSource, __LINE__, L"lcm");
            return false;
        }
        if (pump->IsAuxiliaryPumpUsed()) {
            lcm->ResetSolventOrderIndex();
            return true;
        }
        if (lcm->SyncSolventOrderIndex(static_cast<int>(Index))) return true;
        KvoAssertFailed(kszCOMLCSource, __LINE__, L"lcm->SyncSolventOrderIndex(Index)");
        return false;
    }
};
