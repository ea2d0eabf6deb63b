// COMFRC: the fraction-collector layer of a collector module's subdevice
// object. It offers the station's IFRC over the framework's COMBase and
// routes each of the five collector calls to the channel's CFRCSubDevice:
// the module switch, the subdevice looked up by device and channel, and one
// call of its operation. The object keeps no state of its own between the
// calls; collection state lives in the subdevice.
//
// A collector fires only the base events, so the kind's event point is the
// plain events proxy over ICOMBaseEvents (no data events). The object also
// answers IVialIdentification, whose one call the framework refuses with
// E_NOTIMPL.
//
// Template arguments: the module's class T, its type library, the coclass
// identifier (also the subdevice kind every call looks up), the identifier
// of the kind's event point and the module's internal name. Any station
// thread may call it (multi-threaded model); the calls take no lock.
#pragma once

#include "COMBase.h"
#include "FRCHost_h.h"
#include "FRCSubDevice.h"

// The sink layout of the collectors' event point.
using I_FRCEvents = IFRCEvents;

inline constexpr TCHAR kszCOMFRCSource[] = L"COMFRC";

template <class T, const GUID* plibid, const CLSID* pclsid, const IID* pdiid, const TCHAR* pszInternalName>
class COMFRC : public COMBase<IFRC, COMBaseEventsProxy<T, I_FRCEvents, pdiid, ICOMBaseEvents>, pdiid, T, pclsid> {
public:
    using Base = COMBase<IFRC, COMBaseEventsProxy<T, I_FRCEvents, pdiid, ICOMBaseEvents>, pdiid, T, pclsid>;

    COMFRC() = default;
    ~COMFRC() override = default;

    // The LC method's key tree is handed over as it came; Count is the
    // station's and says nothing here. A method the subdevice refuses is
    // E_FAIL: its gradient gives the flow the dead-volume delays are
    // computed from, so the station must hear that it did not take.
    HRESULT SetLCMethod(LONG DevNo, LONG ChannelNo, BYTE* Data, LONG /*Count*/) override {
        SDK_PROLOGUE
        return OnCollector(DevNo, ChannelNo, [Data](CFRCSubDevice* sub) {
            return sub->SetLCMethod(reinterpret_cast<CKeyNode*>(Data));
        });
        SDK_EPILOGUE(kszCOMFRCSource)
    }

    HRESULT SetVial(LONG DevNo, LONG ChannelNo, LONG Vial) override {
        SDK_PROLOGUE
        return OnCollector(DevNo, ChannelNo, [Vial](CFRCSubDevice* sub) { return sub->SetVial(Vial); });
        SDK_EPILOGUE(kszCOMFRCSource)
    }

    // ErrBuffer receives a new string in both outcomes (empty when the vial
    // passes). Without a place to put it the call is refused before the
    // subdevice is asked: nothing could carry the reason back.
    HRESULT CheckVial(LONG DevNo, LONG ChannelNo, LONG Vial, BSTR* ErrBuffer) override {
        SDK_PROLOGUE
        if (!ErrBuffer) {
            KvoAssertFailed(kszCOMFRCSource, __LINE__, L"ErrBuffer");
            return E_INVALIDARG;
        }
        return OnCollector(DevNo, ChannelNo, [this, Vial, ErrBuffer](CFRCSubDevice* sub) {
            CString errors;
            const bool passed = Self()->CheckSubDeviceVial(sub, Vial, errors);
            *ErrBuffer = kvo::sdk::NewBstr(errors);
            return passed;
        });
        SDK_EPILOGUE(kszCOMFRCSource)
    }

    HRESULT StartCollecting(LONG DevNo, LONG ChannelNo) override {
        SDK_PROLOGUE
        return OnCollector(DevNo, ChannelNo, [](CFRCSubDevice* sub) { return sub->StartCollecting(); });
        SDK_EPILOGUE(kszCOMFRCSource)
    }

    HRESULT StopCollecting(LONG DevNo, LONG ChannelNo) override {
        SDK_PROLOGUE
        return OnCollector(DevNo, ChannelNo, [](CFRCSubDevice* sub) { return sub->StopCollecting(); });
        SDK_EPILOGUE(kszCOMFRCSource)
    }

    // The vial check with its reason. The runtime's collector knows no
    // reason; a module whose collector gives one overrides this in T.
    bool CheckSubDeviceVial(CFRCSubDevice* sub, long vial, CString& errors) {
        errors.Empty();
        return sub->CheckVial(vial);
    }

protected:
    // One call of the channel's collector on the device pinned for it:
    // E_INVALIDARG when there is none, else the call's answer as S_OK or
    // E_FAIL.
    template <class Operation>
    HRESULT OnCollector(LONG DevNo, LONG ChannelNo, Operation&& operation) {
        CDeviceRef pin(DevNo);
        auto* sub = dynamic_cast<CFRCSubDevice*>(this->SubDeviceOf(pin, ChannelNo));
        if (!sub) return E_INVALIDARG;
        return operation(sub) ? S_OK : E_FAIL;
    }
    T* Self() { return static_cast<T*>(this); }
};
