// COMPBBaseDetector: the detector kind interface (IDetector, or its subset
// IPDA) of a point-buffer detector subdevice object. Each operation finds
// the channel's CPBDetectorSubDevice, makes one call on it and turns the
// answer into an HRESULT; the operations a point-buffer detector does not
// offer answer E_NOTIMPL inside the guard frame.
//
// In the IPDA instance the IDetector operations that IPDA does not declare
// stay ordinary members reached through no interface; the three spectral
// operations are left to COMPBPDADetector.
//
// Template arguments: the kind interface, the module class T, the type
// library, the coclass, the kind's events identifier, the module's internal
// name and the layer number (113 for IDetector, 114 for IPDA), which the
// operations here do not read; then the subdevice class the channel must be
// and the source the assertions name (COMBaseDetector lays the same
// operations over CBaseDetectorSubDevice); last the subdevice object it
// sits on, the family-A COMBase unless a family-B detector names
// kvo::sdk::familyb::COMBase (familyb/COMBaseDetector.h).
#pragma once

#include <type_traits>

#include "COMBase.h"
#include "DetectorSubDevices.h"

inline constexpr TCHAR kszPBDetectorSource[] = L"COMPBDetector";

// The sinks on the point are called as what they are: the spectral point's
// sinks are IPDAEvents objects, which share IDetectorEvents' table but are
// not IDetectorEvents objects.
template <class Itf>
using DetectorEventsSinkOf = std::conditional_t<std::is_same_v<Itf, IPDA>, IPDAEvents, I_DetectorEvents>;

template <class Itf, class T, const GUID* plibid, const CLSID* pclsid, const IID* pdiid, const TCHAR* pszInternalName,
          int N, class Sub = CPBDetectorSubDevice, const TCHAR* pszSource = kszPBDetectorSource,
          class ObjectBase = COMBase<Itf, COMDetectorEventsProxy<T, DetectorEventsSinkOf<Itf>, pdiid>, pdiid, T, pclsid>>
class COMPBBaseDetector : public ObjectBase {
public:
    COMPBBaseDetector() { AFX_MANAGE_STATE(AfxGetStaticModuleState()); }
    ~COMPBBaseDetector() { AFX_MANAGE_STATE(AfxGetStaticModuleState()); }

    HRESULT ApplyMethod(LONG DevNo, LONG ChannelNo) {
        SDK_PROLOGUE
        return OnDetector(DevNo, ChannelNo, [](Sub* s) { return s->ApplyMethod(); });
        SDK_EPILOGUE(pszSource)
    }

    HRESULT GetRange(LONG DevNo, LONG ChannelNo, DOUBLE* Value) {
        SDK_PROLOGUE
        if (!Value) return ReportNullValue(__LINE__);
        return OnDetector(DevNo, ChannelNo, [&](Sub* s) { return s->GetRange(*Value); });
        SDK_EPILOGUE(pszSource)
    }

    HRESULT SetRange(LONG DevNo, LONG ChannelNo, DOUBLE Value) {
        SDK_PROLOGUE
        return OnDetector(DevNo, ChannelNo, [&](Sub* s) { return s->SetRange(Value); });
        SDK_EPILOGUE(pszSource)
    }

    HRESULT GetRate(LONG DevNo, LONG ChannelNo, DOUBLE* Value) {
        SDK_PROLOGUE
        if (!Value) return ReportNullValue(__LINE__);
        return OnDetector(DevNo, ChannelNo, [&](Sub* s) { return s->GetRate(*Value); });
        SDK_EPILOGUE(pszSource)
    }

    HRESULT SetRate(LONG DevNo, LONG ChannelNo, DOUBLE Value) {
        SDK_PROLOGUE
        return OnDetector(DevNo, ChannelNo, [&](Sub* s) { return s->SetRate(Value); });
        SDK_EPILOGUE(pszSource)
    }

    HRESULT GetBipolar(LONG DevNo, LONG ChannelNo, SHORT* Value) {
        SDK_PROLOGUE
        if (!Value) return ReportNullValue(__LINE__);
        return OnDetector(DevNo, ChannelNo, [&](Sub* s) { return s->GetBipolar(*Value); });
        SDK_EPILOGUE(pszSource)
    }

    HRESULT SetBipolar(LONG DevNo, LONG ChannelNo, SHORT Value) {
        SDK_PROLOGUE
        return OnDetector(DevNo, ChannelNo, [&](Sub* s) { return s->SetBipolar(Value); });
        SDK_EPILOGUE(pszSource)
    }

    HRESULT GetType(LONG DevNo, LONG ChannelNo, BYTE* Value) {
        SDK_PROLOGUE
        if (!Value) return E_INVALIDARG;
        CDeviceRef pin(DevNo);
        Sub* sub = GetDetectorSubDevice(pin, ChannelNo);
        if (!sub) return E_INVALIDARG;
        *Value = static_cast<BYTE>(sub->GetDetectorType());
        return S_OK;
        SDK_EPILOGUE(pszSource)
    }

    // The station's array and its capacity at Count go to the subdevice's
    // buffer read unchanged; Count comes back as the number written.
    HRESULT GetData(LONG DevNo, LONG ChannelNo, DOUBLE* Data, LONG* Count) {
        SDK_PROLOGUE
        if (!Count) {
            KvoAssertFailed(pszSource, __LINE__, L"Count");
            return E_INVALIDARG;
        }
        CDeviceRef pin(DevNo);
        Sub* sub = GetDetectorSubDevice(pin, ChannelNo);
        if (!sub) return E_INVALIDARG;
        long count = *Count;
        const bool ok = sub->GetData(Data, count);
        *Count = static_cast<LONG>(count);
        return ok ? S_OK : E_FAIL;
        SDK_EPILOGUE(pszSource)
    }

    HRESULT ReadEEPROM(LONG, LONG, LONG, USHORT*, LONG*) {
        COM_GUARD_BEGIN
        return E_NOTIMPL;
        COM_GUARD_END
    }
    HRESULT GetEventsSize(LONG, LONG, LONG*) {
        COM_GUARD_BEGIN
        return E_NOTIMPL;
        COM_GUARD_END
    }
    HRESULT SetEventsSize(LONG, LONG, LONG) {
        COM_GUARD_BEGIN
        return E_NOTIMPL;
        COM_GUARD_END
    }
    HRESULT GetEvent(LONG, LONG, LONG, LONG*, DOUBLE*, LONG*, LONG*) {
        COM_GUARD_BEGIN
        return E_NOTIMPL;
        COM_GUARD_END
    }
    HRESULT SetEvent(LONG, LONG, LONG, LONG, DOUBLE, LONG, BYTE) {
        COM_GUARD_BEGIN
        return E_NOTIMPL;
        COM_GUARD_END
    }
    HRESULT ReleaseStop(LONG, LONG) {
        COM_GUARD_BEGIN
        return E_NOTIMPL;
        COM_GUARD_END
    }

    HRESULT GetBaseUnitY(LONG DevNo, LONG ChannelNo, BSTR* Unit, BSTR* AxisName, SHORT* pScalable,
                         DOUBLE* pCoefToBase) {
        SDK_PROLOGUE
        return ReportBaseUnit(
            DevNo, Unit, AxisName, pScalable, pCoefToBase, pszSource,
            [&](const CDeviceRef& pin) { return GetDetectorSubDevice(pin, ChannelNo); },
            [](Sub* sub, CString& u, CString& a, bool& s, double& c) { return sub->GetBaseUnitY(u, a, s, c); });
        SDK_EPILOGUE(pszSource)
    }

    HRESULT GetBaseUnitX(LONG DevNo, LONG ChannelNo, BSTR* Unit, BSTR* AxisName, SHORT* pScalable,
                         DOUBLE* pCoefToBase) {
        SDK_PROLOGUE
        return ReportBaseUnit(
            DevNo, Unit, AxisName, pScalable, pCoefToBase, pszSource,
            [&](const CDeviceRef& pin) { return GetDetectorSubDevice(pin, ChannelNo); },
            [](Sub* sub, CString& u, CString& a, bool& s, double& c) { return sub->GetBaseUnitX(u, a, s, c); });
        SDK_EPILOGUE(pszSource)
    }

protected:
    static constexpr LPCTSTR kLookupCheck =
        std::is_same_v<Sub, CPBDetectorSubDevice>
            ? L"dynamic_cast<CPBDetectorSubDevice *>(GetSubDevice(DevNo, Channel))"
            : L"dynamic_cast<CBaseDetectorSubDevice *>(GetSubDevice(DevNo, Channel))";

    // One call on the channel's detector: true S_OK, false E_FAIL, no
    // detector E_INVALIDARG.
    template <class Call>
    HRESULT OnDetector(long DevNo, long ChannelNo, Call call) {
        CDeviceRef pin(DevNo);
        Sub* sub = GetDetectorSubDevice(pin, ChannelNo);
        if (!sub) return E_INVALIDARG;
        return call(sub) ? S_OK : E_FAIL;
    }

    static HRESULT ReportNullValue(int line) {
        KvoAssertFailed(pszSource, line, L"Value");
        return E_INVALIDARG;
    }

    // The channel's detector (of class Sub); a channel without one (or with
    // a subdevice of another kind) is reported and answers null, so that no
    // operation goes on with the wrong kind.
    Sub* GetDetectorSubDevice(const CDeviceRef& pin, long Channel) {
        auto* sub = dynamic_cast<Sub*>(this->SubDeviceOf(pin, Channel));
        if (!sub)
            KvoAssertFailed(pszSource, __LINE__, kLookupCheck);
        return sub;
    }

    // One axis's unit: every missing out-pointer is reported, and the call
    // is refused before anything is written. A coefficient that names no
    // unit prefix is reported and given as 1.0.
    template <class Lookup, class Query>
    HRESULT ReportBaseUnit(long DevNo, BSTR* Unit, BSTR* AxisName, SHORT* pScalable, DOUBLE* pCoefToBase,
                           LPCTSTR source, Lookup lookup, Query query) {
        if (!Unit) KvoAssertFailed(source, __LINE__, L"Unit");
        if (!AxisName) KvoAssertFailed(source, __LINE__, L"AxisName");
        if (!pScalable) KvoAssertFailed(source, __LINE__, L"Scalable");
        if (!pCoefToBase) KvoAssertFailed(source, __LINE__, L"CoefToBase");
        if (!Unit || !AxisName || !pScalable || !pCoefToBase) return E_INVALIDARG;
        CDeviceRef pin(DevNo);
        auto* sub = lookup(pin);
        if (!sub) return E_INVALIDARG;
        CString unit, axis;
        bool scalable = false;
        double coefficient = *pCoefToBase;
        if (!query(sub, unit, axis, scalable, coefficient)) return E_FAIL;
        BSTR unitText = kvo::sdk::NewBstr(unit);
        BSTR axisText = SysAllocString(axis);
        if (!axisText) {
            SysFreeString(unitText);
            _com_issue_error(E_OUTOFMEMORY);
        }
        *Unit = unitText;
        *AxisName = axisText;
        *pScalable = scalable ? 1 : 0;
        *pCoefToBase = coefficient;
        if (KvoCoefficientToPrefix(*pCoefToBase) == 0) {
            KvoAssertFailed(source, __LINE__, L"cPrefix != ((TCHAR)0)");
            *pCoefToBase = 1.0;
        }
        return S_OK;
    }
};
