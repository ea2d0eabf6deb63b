// COMBaseCore: the part of every subdevice object that all kinds and both
// module families share: the IKvoBase, IDigIO, IInfo, ISequenceExt and
// IKvoPrint methods, the two connection points and the print map.
//
// One object of a kind serves every device and channel of that kind. It
// keeps no device state: each host call names the device (DevNo) and the
// channel, and the object finds the device model's objects afresh through
// the runtime's device list, pinned for the call (CDeviceRef) so that a
// DelDev on another thread cannot free them under the call. Its own data
// are the pending error cookie and the print map.
//
// The object hands two views of itself to the device model: its kind-events
// interface (ICOMDetectorEvents for detectors, ICOMBaseEvents for the pump,
// thermostat and auxiliary kinds; bound to subdevices by AddDev, SetConfig
// and Config) and its ICOMErrors (the device's error sink). Before the
// object goes, it takes both back from every device of its module, so that
// no device fires into a freed object afterwards.
//
// The two families differ only in their interface lists: the family-A
// COMBase (COMBase.h) adds IVialIdentification between ISequenceExt and
// IKvoPrint, the family-B one (familyb/COMBase.h) has none. Each names its
// interface map; the methods are these, so both answer every call alike.
//
// Template arguments: the kind interface (IDetector, IPDA, ILC, ...), the
// kind's events proxy, the kind's events identifier, the module class T and
// the coclass identifier, which also selects the subdevice kind in every
// device call; then the interfaces a family places before IKvoPrint. Host
// calls arrive on the station's threads (multi-threaded model); firing runs
// on whichever thread the device model fires from.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "COMDetectorEventsProxy.h"
#include "COMEntryFrame.h"
#include "COMErrorsEventsProxy.h"
#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "Device.h"
#include "KeyNode.h"
#include "KvoHost_h.h"
#include "HostPrintInfo.h"
#include "HostPrintInfoExchange.h"
#include "SDKDialogs.h"
#include "SDKPrint.h"
#include "StateBase.h"
#include "SubDevice.h"
#include "kvobase.h"

namespace kvo::sdk {

// Puts a device's adding flag back when the call ends, by either way.
class SecondFormSaver {
public:
    explicit SecondFormSaver(CDevice* device) : m_pDevice(device), m_bSaved(device->m_bSecondForm) {}
    ~SecondFormSaver() { m_pDevice->m_bSecondForm = m_bSaved; }
    SecondFormSaver(const SecondFormSaver&) = delete;
    SecondFormSaver& operator=(const SecondFormSaver&) = delete;

private:
    CDevice* m_pDevice;
    bool m_bSaved;
};

// The method a station hands a check (a key tree), loaded into a method of
// the channel's kind apart from the method in force, as SetMethod loads
// one; null when the kind cannot load it.
inline std::unique_ptr<CBasePoolMethod> LoadMethodUnderCheck(CSubDevice* sub, CKeyNode* node) {
    CDevice* device = sub->GetDevice();
    IControlModuleFactory* factory = device ? device->GetFactory() : nullptr;
    const GUID* kind = sub->GetCLSID();
    if (!factory || !kind || !node) return nullptr;
    return std::unique_ptr<CBasePoolMethod>(factory->CreatePoolMethod(*kind, node));
}

// A new BSTR of a text; a null text gives an empty, non-null string. A
// failed allocation throws, so that the entry frame answers E_FAIL.
inline BSTR NewBstr(LPCTSTR text) {
    BSTR b = SysAllocString(text ? text : L"");
    if (!b) _com_issue_error(E_OUTOFMEMORY);
    return b;
}

// Two new BSTRs that go out together: both are made before either is
// handed out, so that a failed second allocation leaks nothing.
class BstrPair {
public:
    BstrPair(LPCTSTR first, LPCTSTR second) : m_First(NewBstr(first)) {
        try {
            m_Second = NewBstr(second);
        } catch (...) {
            SysFreeString(m_First);
            throw;
        }
    }
    ~BstrPair() {
        SysFreeString(m_First);
        SysFreeString(m_Second);
    }
    BstrPair(const BstrPair&) = delete;
    BstrPair& operator=(const BstrPair&) = delete;
    BSTR TakeFirst() { return std::exchange(m_First, nullptr); }
    BSTR TakeSecond() { return std::exchange(m_Second, nullptr); }

private:
    BSTR m_First = nullptr;
    BSTR m_Second = nullptr;
};

}  // namespace kvo::sdk

template <class Itf, class EventsProxy, const IID* pDiid, class T, const CLSID* pclsid, class... Extra>
class COMBaseCore : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<T, pclsid>,
                public EventsProxy,
                public IConnectionPointContainerImpl<T>,
                public COMErrorsEventsProxy<T, I_Errors, &DIID_IErrors, ICOMErrors>,
                public Itf,
                public IDigIO,
                public IInfo,
                public ISequenceExt,
                public Extra...,
                public IKvoPrint {
public:
    using ErrorsProxy = COMErrorsEventsProxy<T, I_Errors, &DIID_IErrors, ICOMErrors>;

    COMBaseCore() {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        m_ErrorCookie = 0;
    }

    // Takes the object's two views back from every device of the module
    // before the connection points release their sinks.
    virtual ~COMBaseCore() {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        WithdrawFromDevices();
        // The module's print objects go while the module's state is set.
        m_PrintMap.RemoveAll();
    }

    // The kind's point first, then IErrors.
    BEGIN_CONNECTION_POINT_MAP(T)
    {pDiid, &kvo::atl::locateConnectionPoint<_atl_conn_classtype, pDiid>},
    CONNECTION_POINT_ENTRY(DIID_IErrors)
    END_CONNECTION_POINT_MAP()

    // ---- lookups ---------------------------------------------------------------------
    // The registered device of DevNo, or null; creates nothing.
    virtual CDevice* GetDevice(long DevNo) { return FindDevice(DevNo); }
    // The subdevice of this object's kind on the channel, or null.
    virtual CSubDevice* GetSubDevice(long DevNo, long Channel) {
        CDevice* device = GetDevice(DevNo);
        return device ? device->GetSubDevice(Channel, *pclsid) : nullptr;
    }

    // The lookups of the host calls: on the device the call has pinned, so
    // that a device deleted and made again under the same number on another
    // thread cannot be mixed up with it.
    CSubDevice* SubDeviceOf(const CDeviceRef& pin, long Channel) const {
        return pin ? pin->GetSubDevice(Channel, *pclsid) : nullptr;
    }

    // The kind proxy's view: ICOMBaseEvents is a base of ICOMErrors too, so
    // the view is taken through the proxy.
    typename EventsProxy::EventsInterface* GetEventsView() { return static_cast<EventsProxy*>(this); }
    ICOMErrors* GetErrorsView() { return static_cast<ICOMErrors*>(this); }
    long GetPendingErrorCookie() const { return m_ErrorCookie; }

    // ---- IKvoBase: module-wide -----------------------------------------------------------
    HRESULT About() override {
        SDK_PROLOGUE
        std::unique_ptr<CDialog> dialog(Factory()->CreateAboutDlg(nullptr));
        if (!dialog) return E_FAIL;
        dialog->DoModal();
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT Init(BYTE* ComCFG) override {
        SDK_PROLOGUE
        auto* node = reinterpret_cast<CKeyNode*>(ComCFG);
        if (!node) return E_INVALIDARG;
        long devNo = -1;
        const bool named = node->GetValue(L"Device", &devNo);
        CKeyNode* comm = node->FindChild(L"COMM");
        if (!comm) return S_OK;
        bool isSetting = true;
        if (!comm->GetValue(L"Set", &isSetting)) {
            long flag = 0;
            if (comm->GetValue(L"Set", &flag))
                isSetting = flag != 0;
            else
                KvoAssertFailed(L"COMBase", 1251, L"k->GetValue(\"Set\", bIsSetting)");
        }
        if (isSetting) {
            CAllPipeAddresses& addresses = GetAllPipeAddresses();
            if (!addresses.m_pFreePorts) {
                KvoAssertFailed(L"COMBase", 1273, L"GetAllPipeAddresses().m_pFreePorts");
                return E_FAIL;
            }
            if (CKeyNode* ports = comm->FindChild(L"Ports")) addresses.m_pFreePorts->CopyFrom(ports);
            return S_OK;
        }
        if (!named) return E_FAIL;
        CDeviceRef pin(devNo);
        if (!pin) return E_FAIL;
        if (!pin->CanSetCommConfig()) return E_FAIL;
        return pin->SetCommConfig(node) ? S_OK : E_INVALIDARG;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT SetDemo(LONG Value, BSTR KvoRoot) override {
        SDK_PROLOGUE
        if (!KvoRoot || SysStringLen(KvoRoot) == 0) return S_OK;
        const LONG old = GetDemoMode();
        if (Value == old) return S_OK;
        SetDemoMode(Value);
        if ((old != 0) == (Value != 0)) return S_OK;
        CCtrlApp* app = GetCtrlApp();
        if (!app) return S_OK;
        CSingleLock lock(&app->GetLock(), TRUE);
        for (int i = 0; i < app->GetDeviceCount(); ++i) {
            CDevice* device = app->GetDeviceAt(i);
            if (!device) continue;
            if (Value != 0) {
                if (device->m_pCompanion) device->m_pCompanion->OnDemoOn();
                device->OnDemoOn();
            } else {
                if (device->m_pCompanion) device->m_pCompanion->OnDemoOff();
                device->OnDemoOff();
            }
        }
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT GetDemo(LONG* Value) override {
        SDK_PROLOGUE
        if (!Value) return E_INVALIDARG;
        *Value = GetDemoMode();
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT IsAble(LONG, SHORT* bAble) override {
        SDK_PROLOGUE
        if (!bAble) return E_INVALIDARG;
        *bAble = GetAbleState();
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    // A temporary device, never registered, answers for the module.
    HRESULT GetIndivisible(LONG* Value) override {
        SDK_PROLOGUE
        if (!Value) return E_INVALIDARG;
        std::unique_ptr<CDevice> device(Factory()->CreateDevice(0));
        if (!device) return E_FAIL;
        *Value = device->IsIndivisible();
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    // ---- IKvoBase: devices ---------------------------------------------------------------
    HRESULT AddDev(LONG DevNo, LONG CfgSize) override {
        SDK_PROLOGUE
        std::optional<CDeviceRef> pin;
        CDevice* device = nullptr;
        HRESULT hr = FindOrCreateDevice(DevNo, pin, device, nullptr);
        if (FAILED(hr)) return hr;
        if (CfgSize != -1 && CfgSize != -2) return E_INVALIDARG;
        bool added = false;
        {
            kvo::sdk::SecondFormSaver saver(device);
            if (CfgSize == -2) device->m_bSecondForm = true;
            added = device->AddSubDevice(*pclsid, GetEventsView());
        }
        return added ? S_OK : E_UNEXPECTED;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT DelDev(LONG DevNo) override {
        SDK_PROLOGUE
        // Deleted while pinned: another thread's DelDev of the same number
        // then finds nothing instead of a freed device, and the device goes
        // when this call lets go of it.
        CDeviceRef pin(DevNo);
        if (!pin) return E_INVALIDARG;
        DeleteDevice(pin.Get());
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT get_IsDev(LONG DevNo, SHORT* pVal) override {
        SDK_PROLOGUE
        if (!pVal) return E_INVALIDARG;
        *pVal = GetDevice(DevNo) ? 1 : 0;
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT get_ChannelCount(LONG DevNo, LONG* Value) override {
        SDK_PROLOGUE
        if (!Value) {
            KvoAssertFailed(L"COMBase", 872, L"Value");
            return E_INVALIDARG;
        }
        CDeviceRef pin(DevNo);
        if (!pin) return E_INVALIDARG;
        *Value = pin->ChannelCount(*pclsid);
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT get_ChannelState(LONG DevNo, LONG ChannelNo, ULONG* Value) override {
        SDK_PROLOGUE
        CDeviceRef pin(DevNo);
        CSubDevice* sub = SubDeviceOf(pin, ChannelNo);
        if (!Value || !sub) return E_INVALIDARG;
        *Value = 1;
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT get_IsMonitor(LONG DevNo, SHORT* Value) override {
        SDK_PROLOGUE
        CDeviceRef pin(DevNo);
        CDevice* device = pin.Get();
        if (!device || !Value) return E_INVALIDARG;
        *Value = device->IsMonitor() ? 1 : 0;
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    // ---- IKvoBase: channels --------------------------------------------------------------
    HRESULT SetInstrument(LONG DevNo, LONG ChannelNo, LONG Value, BYTE* Data) override {
        SDK_PROLOGUE
        return OnChannel(DevNo, ChannelNo, [&](CSubDevice* sub) -> HRESULT {
            if (sub->m_pCallObserver) sub->m_pCallObserver->OnSetInstrument();
            sub->SetInstrument(Value);
            sub->SetInstrumentData(Data);
            return S_OK;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT TestConnect(LONG DevNo, LONG Channel) override {
        SDK_PROLOGUE
        return OnChannel(DevNo, Channel, [&](CSubDevice* sub) -> HRESULT {
            if (sub->m_pCallObserver) sub->m_pCallObserver->OnTestConnect();
            return sub->TestConnection() ? S_OK : E_FAIL;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT SetCookie(LONG DevNo, LONG ChannelNo, LONG Cookie) override {
        SDK_PROLOGUE
        return OnChannel(DevNo, ChannelNo, [&](CSubDevice* sub) -> HRESULT {
            sub->SetCookie(Cookie);
            return S_OK;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    // nX is the device number; nY is not used. Without a device the cookie
    // waits for the next device this object creates.
    HRESULT SetErrorCookie(LONG nX, LONG, LONG Cookie) override {
        SDK_PROLOGUE
        CDeviceRef pin(nX);
        if (CDevice* device = pin.Get()) {
            device->SetErrorSink(Cookie != 0 ? GetErrorsView() : nullptr, Cookie);
        } else {
            m_ErrorCookie = Cookie;
        }
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT ShowMonitor(LONG, SHORT) override { return E_NOTIMPL; }

    HRESULT GetLastErrorDesc(LONG, LONG, BSTR*) override {
        SDK_PROLOGUE
        return E_NOTIMPL;
        SDK_EPILOGUE(L"COMBase")
    }

    // ---- IKvoBase: configuration ---------------------------------------------------------
    HRESULT SetConfig(LONG DevNo, BYTE* Data, LONG Count) override {
        SDK_PROLOGUE
        std::optional<CDeviceRef> pin;
        CDevice* device = nullptr;
        HRESULT hr = FindOrCreateDevice(DevNo, pin, device, nullptr);
        if (FAILED(hr)) return hr;
        CheckConnectionPoints();
        if (Count != -1 && Count != -2) return E_INVALIDARG;
        bool applied = false;
        {
            kvo::sdk::SecondFormSaver saver(device);
            if (Count == -2) device->m_bSecondForm = true;
            applied = device->ApplyConfig(*pclsid, GetEventsView(), reinterpret_cast<CKeyNode*>(Data), false);
        }
        return applied ? S_OK : E_UNEXPECTED;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT GetConfig(LONG DevNo, BYTE* Data, LONG* Count) override {
        SDK_PROLOGUE
        if (!Count) KvoAssertFailed(L"COMBase", __LINE__, L"Count");
        CDeviceRef pin(DevNo);
        CDevice* device = pin.Get();
        if (!device || !Count || !Data || *Count != -1) return E_INVALIDARG;
        auto* node = reinterpret_cast<CKeyNode*>(Data);
        // Through the device, under its lock: the link's thread rewrites the
        // read-only record while it identifies the instrument.
        const bool config = device->SaveConfig(0, node, false);
        const bool identity = WriteDeviceToTree(node, device);
        return config && identity ? S_OK : S_FALSE;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT Config(LONG DevNo, BYTE* Data) override {
        SDK_PROLOGUE
        std::optional<CDeviceRef> pin;
        CDevice* device = nullptr;
        bool isNew = false;
        HRESULT hr = FindOrCreateDevice(DevNo, pin, device, &isNew);
        if (FAILED(hr)) return hr;
        auto* node = reinterpret_cast<CKeyNode*>(Data);
        if (node) {
            CTextMap texts;
            if (ReadTextMap(node, texts) > 0) {
                for (const auto& [id, text] : texts) {
                    if (text.IsEmpty()) continue;
                    CString kept = text;
                    device->GetText(nullptr, id, kept);
                }
            }
        }
        hr = RunConfigDialog(DevNo, device, node, isNew);
        // A device made for this dialog does not outlive a dialog that did
        // not configure it.
        if (isNew && hr != S_OK) DeleteDevice(device);
        return hr;
        SDK_EPILOGUE(L"COMBase")
    }

    // ---- IKvoBase: methods ----------------------------------------------------------------
    // A kind interface may add methods of these names (ILC's take the
    // solvent-order index); they stay visible beside IKvoBase's.
    using Itf::SetMethod;
    using Itf::GetMethod;

    HRESULT SetMethod(LONG DevNo, LONG ChannelNo, BYTE* Data, LONG Count) override {
        SDK_PROLOGUE
        CDeviceRef pin(DevNo);
        CSubDevice* sub = SubDeviceOf(pin, ChannelNo);
        if (!IsValidSetMethod(Count)) return E_UNEXPECTED;
        if (!sub) return E_INVALIDARG;
        if (sub->m_pCallObserver) sub->m_pCallObserver->OnSetMethod(0, Count);
        return sub->SetMethod(reinterpret_cast<CKeyNode*>(Data), Count) ? S_OK : E_FAIL;
        SDK_EPILOGUE(L"COMBase")
    }

    // The method goes out in the tree; the subdevice's answer is not the
    // caller's concern.
    HRESULT GetMethod(LONG DevNo, LONG ChannelNo, BYTE* Data, LONG* Count) override {
        SDK_PROLOGUE
        if (!Count) {
            KvoAssertFailed(L"COMBase", __LINE__, L"Count");
            return E_UNEXPECTED;
        }
        CDeviceRef pin(DevNo);
        CSubDevice* sub = SubDeviceOf(pin, ChannelNo);
        if (!sub || *Count != -1) return E_UNEXPECTED;
        sub->GetMethod(reinterpret_cast<CKeyNode*>(Data));
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    // A refused method is S_FALSE, and the state's method-sent flag follows
    // the subdevice's answer either way.
    HRESULT SendMethod(LONG DevNo, LONG ChannelNo) override {
        SDK_PROLOGUE
        return OnChannel(DevNo, ChannelNo, [&](CSubDevice* sub) -> HRESULT {
            auto* state = dynamic_cast<CState*>(sub->m_pState);
            if (sub->m_pCallObserver) sub->m_pCallObserver->OnSendMethod(0, 0);
            const bool accepted = sub->SendMethod(nullptr, false);
            if (state) state->SetMethodSent(accepted);
            return accepted ? S_OK : S_FALSE;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT LoadMethod(LONG DevNo, LONG ChannelNo) override {
        SDK_PROLOGUE
        return OnChannel(DevNo, ChannelNo, [&](CSubDevice* sub) -> HRESULT {
            if (sub->m_pCallObserver) sub->m_pCallObserver->OnLoadMethod(0, 0);
            return sub->LoadMethod(nullptr, false) ? S_OK : E_FAIL;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    // The station checks methods through CheckMethodEx.
    HRESULT CheckMethod(LONG, LONG, BYTE*, SHORT*) override { return E_NOTIMPL; }

    HRESULT GetChannelName(LONG DevNo, LONG ChannelNo, BSTR* Name) override {
        SDK_PROLOGUE
        if (!Name) return E_INVALIDARG;
        return OnChannel(DevNo, ChannelNo, [&](CSubDevice* sub) -> HRESULT {
            CString name = sub->GetName();
            if (name.IsEmpty()) {
                KvoAssertFailed(L"COMBase", __LINE__, L"!str.IsEmpty()");
                CString type;
                sub->GetType(type);
                name.Format(L"%s %d", static_cast<LPCTSTR>(type), static_cast<int>(ChannelNo));
                sub->SetName(name);
            }
            *Name = kvo::sdk::NewBstr(name);
            return S_OK;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    // A channel that this object's kind does not have answers S_OK and
    // leaves both buffers as they came: the station checks sequences before
    // every channel is attached. The method under check is the one in Data
    // (a key tree), never the method in force: a sequence's check must
    // answer for the sequence's method. Without Data the method in force is
    // checked; Data the kind cannot load fails with that in the errors.
    HRESULT CheckMethodEx(LONG DevNo, LONG ChannelNo, BYTE* Data, SHORT* Value, LONG Flags, LONG InV, LONG SV,
                          LONG EV, LONG InjRep, LONG OutV, DOUBLE Valume, DOUBLE Normalization, BSTR VolumeUnits,
                          BSTR* ErrBuffer, BYTE* GlobalData, LONG FinishedInjections, LONG, LONG, DOUBLE R4, DOUBLE R5,
                          BSTR* R6) override {
        SDK_PROLOGUE
        if (!Value) KvoAssertFailed(L"COMBase", __LINE__, L"Value");
        if (!ErrBuffer) KvoAssertFailed(L"COMBase", __LINE__, L"ErrBuffer");
        if (!R6) KvoAssertFailed(L"COMBase", __LINE__, L"ErrMethodBuffer");
        if (!Value || !ErrBuffer || !R6) return E_INVALIDARG;
        CDeviceRef pin(DevNo);
        CSubDevice* sub = SubDeviceOf(pin, ChannelNo);
        if (!sub) return S_OK;
        MethodCheckData record;
        record.Flags = Flags;
        record.InV = InV;
        record.SV = SV;
        record.EV = EV;
        record.InjRep = InjRep;
        record.OutV = OutV;
        record.Volume = Valume;
        record.Normalization = Normalization;
        record.VolumeUnits = VolumeUnits ? CString(VolumeUnits) : CString();
        record.GlobalData = reinterpret_cast<CKeyNode*>(GlobalData);
        record.FinishedInjections = FinishedInjections;
        record.R4 = R4;
        record.R5 = R5;
        CString errors, methodErrors;
        std::unique_ptr<CBasePoolMethod> handed;
        CBasePoolMethod* method = sub->m_pMethod;
        if (Data) {
            handed = kvo::sdk::LoadMethodUnderCheck(sub, reinterpret_cast<CKeyNode*>(Data));
            method = handed.get();
        }
        long passed = 0;
        if (Data && !handed)
            errors = L"The method cannot be read.\n";
        else
            passed = sub->CheckMethod(Flags, method, record, errors, methodErrors);
        BSTR errorText = kvo::sdk::NewBstr(errors);
        BSTR methodText = SysAllocString(methodErrors);
        if (!methodText) {
            SysFreeString(errorText);
            _com_issue_error(E_OUTOFMEMORY);
        }
        *ErrBuffer = errorText;
        *R6 = methodText;
        return passed == 0 ? E_FAIL : S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT CheckConfig(LONG DevNo, LONG ChannelNo, BYTE* Data, SHORT* Value, LONG Flags, BSTR* ErrBuffer) override {
        SDK_PROLOGUE
        if (!Value) KvoAssertFailed(L"COMBase", __LINE__, L"Value");
        if (!ErrBuffer) KvoAssertFailed(L"COMBase", __LINE__, L"ErrBuffer");
        if (!Value || !ErrBuffer) return E_INVALIDARG;
        return OnChannel(DevNo, ChannelNo, [&](CSubDevice* sub) -> HRESULT {
            CString errors;
            const bool ok = sub->CheckConfig(reinterpret_cast<CKeyNode*>(Data), Flags, errors);
            *ErrBuffer = kvo::sdk::NewBstr(errors);
            return ok ? S_OK : E_FAIL;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    // ---- IKvoBase: runs --------------------------------------------------------------------
    // Codes below the run-control range are the station's own.
    HRESULT Start(LONG DevNo, LONG Channel, LONG State) override {
        SDK_PROLOGUE
        if (State < CONTROL_START_FIRST) return S_OK;
        return OnChannel(DevNo, Channel, [&](CSubDevice* sub) -> HRESULT {
            CDevice* device = sub->m_pDevice;
            if (!device) {
                KvoAssertFailed(L"COMBase", __LINE__, L"m_pDevice != 0");
                return E_UNEXPECTED;
            }
            return device->Start(sub, State) ? S_OK : E_FAIL;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT GetMethodLength(LONG DevNo, LONG ChannelNo, DOUBLE* Length) override {
        SDK_PROLOGUE
        if (!Length) {
            KvoAssertFailed(L"COMBase", __LINE__, L"Length");
            return E_INVALIDARG;
        }
        return OnChannel(DevNo, ChannelNo, [&](CSubDevice* sub) -> HRESULT {
            if (sub->m_pCallObserver) sub->m_pCallObserver->OnGetMethodLength();
            *Length = sub->GetMethodLength();
            if (!(*Length == CSubDevice::METHOD_IN_PROCESS || *Length == CSubDevice::METHOD_FINISHED ||
                  (0.0 < *Length && *Length < CSubDevice::kMaxRunLength)))
                KvoAssertFailed(L"COMBase", __LINE__,
                                L"*Length == CSubDevice::METHOD_IN_PROCESS || *Length == CSubDevice::METHOD_FINISHED || "
                                L"0.0 < *Length && *Length < 9999.9");
            return S_OK;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT SetRunLengthTime(LONG DevNo, LONG ChannelNo, DOUBLE asTime) override {
        SDK_PROLOGUE
        return OnChannel(DevNo, ChannelNo, [&](CSubDevice* sub) -> HRESULT {
            if (!((0.0 <= asTime && asTime < CSubDevice::kMaxRunLength) || asTime == 1.7976931348623158e+308))
                KvoAssertFailed(L"COMBase", __LINE__, L"0.0 <= rlTime && rlTime < 9999.9 || rlTime==1.7976931348623158e+308");
            sub->SetRunLengthTime(asTime);
            return S_OK;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    // ---- ISequenceExt ---------------------------------------------------------------------
    HRESULT GetSequenceFlag(LONG, LONG, LONG* Value) override {
        SDK_PROLOGUE
        if (!Value) return E_INVALIDARG;
        *Value = 0;
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }
    HRESULT Reserved1(LONG, LONG, LONG, LONG, LONG, LONG, LONG) override { return NotOffered(); }
    HRESULT Reserved2(LONG, LONG, LONG, LONG) override { return NotOffered(); }
    HRESULT Reserved3(LONG, LONG, LONG, LONG, LONG) override { return NotOffered(); }
    HRESULT Reserved4(LONG, LONG, LONG, LONG) override { return NotOffered(); }
    HRESULT Reserved5(LONG, LONG, LONG, LONG) override { return NotOffered(); }

    // ---- IDigIO: the device's digital lines -------------------------------------------
    // The values are bit masks of the lines that exist, not counts.
    HRESULT GetDigIOCount(LONG DevNo, BYTE* DIn, BYTE* DOut) override {
        SDK_PROLOGUE
        if (!DIn || !DOut) {
            KvoAssertFailed(L"COMBase", 1756, L"DIn && DOut");
            return E_INVALIDARG;
        }
        CDeviceRef pin(DevNo);
        CDevice* device = pin.Get();
        if (!device) return E_INVALIDARG;
        *DIn = 0;
        *DOut = 0;
        const bool inputs = device->GetInputMask(DIn);
        const bool outputs = device->GetOutputMask(DOut);
        return inputs || outputs ? S_OK : E_FAIL;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT GetDefaultDigIO(LONG DevNo, LONG* DefDIn, LONG* DefDOut) override {
        SDK_PROLOGUE
        if (!DefDIn || !DefDOut) {
            KvoAssertFailed(L"COMBase", 1780, L"DefDIn && DefDOut");
            return E_INVALIDARG;
        }
        CDeviceRef pin(DevNo);
        CDevice* device = pin.Get();
        if (!device) return E_INVALIDARG;
        *DefDIn = -1;
        *DefDOut = -1;
        *DefDIn = device->GetDefaultInput();
        *DefDOut = device->GetDefaultOutput();
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT BindDigIO(LONG DevNo) override {
        return OnDevice(DevNo, [](CDevice* d) { return d->BindDigIO(*pclsid); });
    }
    HRESULT UnbindDigIO(LONG DevNo) override {
        return OnDevice(DevNo, [](CDevice* d) { return d->UnbindDigIO(*pclsid); });
    }
    HRESULT SetOutput(LONG DevNo, LONG Index, BYTE Value) override {
        return OnDevice(DevNo, [&](CDevice* d) { return d->SetOutput(Index, Value); });
    }
    HRESULT SetDigIOFlag(LONG DevNo, BYTE Value) override {
        return OnDevice(DevNo, [&](CDevice* d) { return d->SetDigIOFlag(Value); });
    }

    HRESULT GetInitValue(LONG DevNo, LONG Index, BYTE* InitValue) override {
        if (!InitValue) return ReportNull(1832, L"InitValue");
        return OnDevice(DevNo, [&](CDevice* d) { return d->GetInitValue(Index, InitValue); });
    }

    // A line exists for 0 <= Index < count, for values as for names.
    HRESULT GetOutputValue(LONG DevNo, LONG Index, BYTE* Value) override {
        if (!Value) return ReportNull(1876, L"Value");
        return OnLine(DevNo, Index, false, [&](CDevice* d) { return d->GetOutputValue(Index, Value); });
    }
    HRESULT GetInputValue(LONG DevNo, LONG Index, BYTE* Value) override {
        if (!Value) return ReportNull(1897, L"Value");
        return OnLine(DevNo, Index, true, [&](CDevice* d) { return d->GetInputValue(Index, Value); });
    }
    HRESULT SetOutputName(LONG DevNo, LONG Index, BSTR Name) override {
        return OnLine(DevNo, Index, false, [&](CDevice* d) { return d->SetOutputName(Index, Name); });
    }
    HRESULT SetInputName(LONG DevNo, LONG Index, BSTR Name) override {
        return OnLine(DevNo, Index, true, [&](CDevice* d) { return d->SetInputName(Index, Name); });
    }
    HRESULT GetOutputName(LONG DevNo, LONG Index, BSTR* Name) override { return GetLineName(DevNo, Index, Name, false); }
    HRESULT GetInputName(LONG DevNo, LONG Index, BSTR* Name) override { return GetLineName(DevNo, Index, Name, true); }

    // ---- IInfo: what a channel tells beyond its data --------------------------------------
    // Out pointers are checked first, then the channel is looked up on the
    // pinned device; one subdevice call answers. The texts handed out are
    // new BSTRs whatever the subdevice answered.
    HRESULT GetEventCount(LONG DevNo, LONG ChannelNo, LONG* Count) override {
        return CountOf(DevNo, ChannelNo, Count, 2013, [](CSubDevice& sub) {
            if (sub.m_pCallObserver) sub.m_pCallObserver->OnGetEventCount();
            sub.PrepareEvents();
            return sub.GetEventCount();
        });
    }

    HRESULT GetEventInfo(LONG DevNo, LONG ChannelNo, LONG Index, LONG* EventID, BSTR* Name) override {
        SDK_PROLOGUE
        if (!Name || !EventID) return ReportNull(__LINE__, L"Name && EventID");
        return OnChannel(DevNo, ChannelNo, [&](CSubDevice* sub) -> HRESULT {
            CString name;
            long id = *EventID;
            const bool ok = sub->GetEventInfo(Index, &id, name);
            *EventID = id;
            *Name = kvo::sdk::NewBstr(name);
            return ok ? S_OK : E_FAIL;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT GetTableCount(LONG DevNo, LONG ChannelNo, LONG* Count) override {
        return CountOf(DevNo, ChannelNo, Count, 2055, [](CSubDevice& sub) {
            if (sub.m_pCallObserver) sub.m_pCallObserver->OnGetTableCount();
            sub.PrepareTables();
            return sub.GetTableCount();
        });
    }

    HRESULT GetTableInfo(LONG DevNo, LONG ChannelNo, LONG Index, LONG* TableID, BSTR* Name, BSTR* Description,
                         LONG* Rows, LONG* Cols) override {
        SDK_PROLOGUE
        if (!TableID || !Name || !Description || !Rows || !Cols)
            return ReportNull(__LINE__, L"TableID && Name && Description && Rows && Cols");
        return OnChannel(DevNo, ChannelNo, [&](CSubDevice* sub) -> HRESULT {
            CString name, description;
            long id = *TableID, rows = *Rows, cols = *Cols;
            const bool ok = sub->GetTableInfo(Index, &id, name, description, &rows, &cols);
            *TableID = id;
            *Rows = rows;
            *Cols = cols;
            kvo::sdk::BstrPair out(name, description);
            *Name = out.TakeFirst();
            *Description = out.TakeSecond();
            return ok ? S_OK : E_FAIL;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT GetColumnInfo(LONG DevNo, LONG ChannelNo, LONG TableID, LONG Col, LONG* ValueType, LONG* DefaultWidth,
                          LONG* DecimalPlaces, LONG* Hidden, LONG* Disabled, BSTR* Name, BSTR* Tooltip) override {
        SDK_PROLOGUE
        if (!ValueType || !DefaultWidth || !DecimalPlaces || !Hidden || !Disabled || !Name || !Tooltip)
            return ReportNull(__LINE__, L"ValueType && DefaultWidth && DecimalPlaces && Hidden && Disabled && Name && "
                                        L"Tooltip");
        return OnChannel(DevNo, ChannelNo, [&](CSubDevice* sub) -> HRESULT {
            long valueType = 0, width = 10, decimals = 2, hidden = 0, disabled = 0;
            CString name, tooltip;
            const bool ok =
                sub->GetColumnInfo(TableID, Col, valueType, &width, &decimals, &hidden, &disabled, name, tooltip);
            *DefaultWidth = width;
            *DecimalPlaces = decimals;
            *Hidden = hidden;
            *Disabled = disabled;
            *ValueType = valueType;
            kvo::sdk::BstrPair out(name, tooltip);
            *Name = out.TakeFirst();
            *Tooltip = out.TakeSecond();
            return ok ? S_OK : E_FAIL;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT GetCellValue(LONG DevNo, LONG ChannelNo, LONG TableID, LONG Row, LONG Col, BSTR* Value,
                         LONG* Style) override {
        SDK_PROLOGUE
        if (!Value || !Style) return ReportNull(__LINE__, L"Value && Style");
        return OnChannel(DevNo, ChannelNo, [&](CSubDevice* sub) -> HRESULT {
            CString value;
            long style = 0;
            const bool ok = sub->GetCellValue(TableID, Row, Col, value, style);
            *Value = kvo::sdk::NewBstr(value);
            *Style = style;
            return ok ? S_OK : E_FAIL;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT GetSignalCount(LONG DevNo, LONG ChannelNo, LONG* Count) override {
        return CountOf(DevNo, ChannelNo, Count, 2149, [](CSubDevice& sub) {
            if (sub.m_pCallObserver) sub.m_pCallObserver->OnGetSignalCount();
            sub.PrepareSignals();
            return sub.GetSignalCount();
        });
    }

    // A scalable signal must have a coefficient with a unit prefix; one
    // without goes out as 1.0 so that the station never scales by nonsense.
    HRESULT GetSignalInfo(LONG DevNo, LONG ChannelNo, LONG Index, LONG* SignalID, LONG* SignalType, BSTR* Name,
                          BSTR* BaseUnits, SHORT* Scalable, DOUBLE* CoefToBase) override {
        SDK_PROLOGUE
        if (!SignalID || !Name || !BaseUnits || !SignalType || !CoefToBase || !Scalable)
            return ReportNull(__LINE__, L"SignalID && Name && BaseUnits && SignalType && CoefToBase && Scalable");
        return OnChannel(DevNo, ChannelNo, [&](CSubDevice* sub) -> HRESULT {
            CString name, units;
            long id = *SignalID, type = 0;
            bool scalable = false;
            double coef = *CoefToBase;
            const bool ok = sub->GetSignalInfo(Index, &id, type, name, units, scalable, &coef);
            *SignalID = id;
            *SignalType = type;
            *Scalable = scalable ? 1 : 0;
            if (scalable && KvoCoefficientToPrefix(coef) == 0) {
                KvoAssertFailed(L"COMBase", __LINE__, L"cPrefix != ((TCHAR)0)");
                coef = 1.0;
            }
            *CoefToBase = coef;
            kvo::sdk::BstrPair out(name, units);
            *Name = out.TakeFirst();
            *BaseUnits = out.TakeSecond();
            return ok ? S_OK : E_FAIL;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT GetSignalData(LONG DevNo, LONG ChannelNo, LONG SignalID, LONG* Count, DOUBLE* TimeArray,
                          DOUBLE* ValueArray) override {
        SDK_PROLOGUE
        if (!TimeArray || !ValueArray || !Count) return ReportNull(2205, L"TimeArray && ValueArray && Count");
        return OnChannel(DevNo, ChannelNo, [&](CSubDevice* sub) -> HRESULT {
            long count = *Count;
            const bool ok = sub->GetSignalData(SignalID, &count, TimeArray, ValueArray);
            *Count = static_cast<LONG>(count);
            return ok ? S_OK : E_FAIL;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT IsInfoAvailable(LONG DevNo, LONG ChannelNo, LONG Kind, LONG* Value) override {
        SDK_PROLOGUE
        if (!Value) return ReportNull(2229, L"Value");
        return OnChannel(DevNo, ChannelNo, [&](CSubDevice* sub) -> HRESULT {
            *Value = sub->IsInfoAvailable(Kind) ? 1 : 0;
            return S_OK;
        });
        SDK_EPILOGUE(L"COMBase")
    }

    // A device-level text for a negative channel; the caller's text is
    // replaced only when the device produced one.
    HRESULT GetDeviceText(LONG DevNo, LONG ChannelNo, LONG Value, BSTR* Text) override {
        SDK_PROLOGUE
        if (!Text) return E_INVALIDARG;
        CDeviceRef pin(DevNo);
        CDevice* device = pin.Get();
        CSubDevice* sub = ChannelNo >= 0 ? SubDeviceOf(pin, ChannelNo) : nullptr;
        if (!device) return E_INVALIDARG;
        CString text(*Text ? *Text : L"");
        if (!device->GetDeviceText(sub, Value, text)) return E_FAIL;
        BSTR replacement = kvo::sdk::NewBstr(text);
        SysFreeString(*Text);
        *Text = replacement;
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT SetInfoHandle(LONG DevNo, LONG ChannelNo, LONG Value) override {
        SDK_PROLOGUE
        if (Value == 0) return E_INVALIDARG;
        return UnderDeviceLock(DevNo, ChannelNo, 2255, [&](CSubDevice* sub) {
            sub->SetInfoHandle(Value);
            return true;
        }, true);
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT TestItem1(LONG DevNo, LONG ChannelNo, LONG Value) override {
        return OnItem(DevNo, ChannelNo, [&](CSubDevice* sub) { return sub->TestItem1(Value); });
    }
    HRESULT DescribeItem1(LONG DevNo, LONG ChannelNo, LONG ID, BSTR Text1, BSTR Text2, BSTR Text3, VARIANT_BOOL Flag,
                          DOUBLE D1, DOUBLE D2, DOUBLE D3, DOUBLE D4) override {
        return OnItem(DevNo, ChannelNo, [&](CSubDevice* sub) {
            return sub->DescribeItem1(ID, Text1, Text2, Text3, Flag != 0, D1, D2, D3, D4);
        });
    }
    HRESULT ApplyItem1(LONG DevNo, LONG ChannelNo, LONG Arg1, LONG Arg2, LONG Arg3) override {
        SDK_PROLOGUE
        return UnderDeviceLock(DevNo, ChannelNo, 2322,
                               [&](CSubDevice* sub) { return sub->ApplyItem1(Arg1, Arg2, Arg3); });
        SDK_EPILOGUE(L"COMBase")
    }
    HRESULT TestItem2(LONG DevNo, LONG ChannelNo, LONG Value) override {
        return OnItem(DevNo, ChannelNo, [&](CSubDevice* sub) { return sub->TestItem2(Value); });
    }
    HRESULT DescribeItem2(LONG DevNo, LONG ChannelNo, LONG ID, LONG Value, BSTR Text1, BSTR Text2, BSTR Text3,
                          VARIANT_BOOL Flag, DOUBLE D1) override {
        return OnItem(DevNo, ChannelNo, [&](CSubDevice* sub) {
            return sub->DescribeItem2(ID, Value, Text1, Text2, Text3, Flag != 0, D1);
        });
    }
    HRESULT ApplyItem2(LONG DevNo, LONG ChannelNo, LONG Arg1, LONG Arg2, LONG Arg3, LONG Arg4) override {
        SDK_PROLOGUE
        return UnderDeviceLock(DevNo, ChannelNo, 2509,
                               [&](CSubDevice* sub) { return sub->ApplyItem2(Arg1, Arg2, Arg3, Arg4); });
        SDK_EPILOGUE(L"COMBase")
    }
    HRESULT TestItem3(LONG DevNo, LONG ChannelNo, LONG Value) override {
        return OnItem(DevNo, ChannelNo, [&](CSubDevice* sub) { return sub->TestItem3(Value); });
    }
    HRESULT DescribeItem3(LONG DevNo, LONG ChannelNo, LONG ID, BSTR Text1, BSTR Text2, BSTR Text3, VARIANT_BOOL Flag,
                          DOUBLE D1, DOUBLE D2, DOUBLE D3, DOUBLE D4, LONG L1, LONG L2, DOUBLE D5) override {
        return OnItem(DevNo, ChannelNo, [&](CSubDevice* sub) {
            return sub->DescribeItem3(ID, Text1, Text2, Text3, Flag != 0, D1, D2, D3, D4, L1, L2, D5);
        });
    }
    HRESULT ApplyItem3(LONG DevNo, LONG ChannelNo, LONG Arg1, LONG Arg2, LONG Arg3) override {
        SDK_PROLOGUE
        return UnderDeviceLock(DevNo, ChannelNo, 2382,
                               [&](CSubDevice* sub) { return sub->ApplyItem3(Arg1, Arg2, Arg3); });
        SDK_EPILOGUE(L"COMBase")
    }
    HRESULT TestItem4(LONG DevNo, LONG ChannelNo, LONG Value) override {
        return OnItem(DevNo, ChannelNo, [&](CSubDevice* sub) { return sub->TestItem4(Value); });
    }
    HRESULT DescribeItem4(LONG DevNo, LONG ChannelNo, LONG ID, BSTR Text1, BSTR Text2, BSTR Text3, VARIANT_BOOL Flag,
                          DOUBLE D1, DOUBLE D2, DOUBLE D3, DOUBLE D4, DOUBLE D5, DOUBLE D6) override {
        return OnItem(DevNo, ChannelNo, [&](CSubDevice* sub) {
            return sub->DescribeItem4(ID, Text1, Text2, Text3, Flag != 0, D1, D2, D3, D4, D5, D6);
        });
    }
    HRESULT ApplyItem4(LONG DevNo, LONG ChannelNo, LONG Arg1, DOUBLE Value, LONG Arg2, LONG Arg3,
                       LONG Arg4) override {
        SDK_PROLOGUE
        return UnderDeviceLock(DevNo, ChannelNo, 2446,
                               [&](CSubDevice* sub) { return sub->ApplyItem4(Arg1, Value, Arg2, Arg3, Arg4); });
        SDK_EPILOGUE(L"COMBase")
    }

    // ---- IKvoPrint: the print object of each (DevNo, channel) pair -----------------------
    // The object keeps at most one print object per pair (its print map);
    // every step after CreatePrint looks it up and forwards one call, on
    // copies of the station's rectangles, points and print record, so that
    // the print never works on the station's memory.
    HRESULT CreatePrint(LONG DevNo, LONG ChannelNo, LONG Type, HostPrintInfo* pInfo) override {
        SDK_PROLOGUE
        if (!pInfo) return E_INVALIDARG;
        HWND parent = static_cast<HWND>(pInfo->m_lpUserData);
        return CreatePrintObject(parent, DevNo, ChannelNo, Type) ? S_OK : E_FAIL;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT ReleasePrint(LONG DevNo, LONG ChannelNo) override {
        SDK_PROLOGUE
        m_PrintMap.ReleasePrint(DevNo, ChannelNo);
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    HRESULT GetPrintRect(LONG DevNo, LONG ChannelNo, UINT nPage, RECT* rectPrint) override {
        return OnPrint(DevNo, ChannelNo, rectPrint != nullptr, [&](CSDKPrint* print) {
            RECT r = *rectPrint;
            print->GetPrintRect(nPage, &r);
            *rectPrint = r;
            return S_OK;
        });
    }

    HRESULT SetPrintRect(LONG DevNo, LONG ChannelNo, UINT nPage, RECT* rectPrint, RECT* rectDraw) override {
        return OnPrint(DevNo, ChannelNo, rectPrint && rectDraw, [&](CSDKPrint* print) {
            RECT p = *rectPrint, d = *rectDraw;
            print->SetPrintRect(nPage, &p, &d);
            *rectPrint = p;
            *rectDraw = d;
            return S_OK;
        });
    }

    HRESULT MovePrintRect(LONG DevNo, LONG ChannelNo, UINT nPage, POINT* movePrint) override {
        return OnPrint(DevNo, ChannelNo, movePrint != nullptr, [&](CSDKPrint* print) {
            POINT m = *movePrint;
            print->MovePrintRect(nPage, &m);
            *movePrint = m;
            return S_OK;
        });
    }

    HRESULT GetEndOffset(LONG DevNo, LONG ChannelNo, POINT* LastPoint) override {
        return OnPrint(DevNo, ChannelNo, LastPoint != nullptr, [&](CSDKPrint* print) {
            *LastPoint = print->GetEndOffset();
            return S_OK;
        });
    }

    HRESULT GetLastPage(LONG DevNo, LONG ChannelNo, UINT* nLastPage) override {
        return OnPrint(DevNo, ChannelNo, nLastPage != nullptr, [&](CSDKPrint* print) {
            *nLastPage = print->GetLastPage();
            return S_OK;
        });
    }

    HRESULT ValidPrintRect(LONG DevNo, LONG ChannelNo, UINT nPage, RECT* rectOld, RECT* rectNew,
                           RECT* rectRes) override {
        return OnPrint(DevNo, ChannelNo, rectOld && rectNew && rectRes, [&](CSDKPrint* print) {
            RECT o = *rectOld, n = *rectNew;
            *rectRes = print->ValidPrintRect(nPage, &o, &n);
            *rectOld = o;
            *rectNew = n;
            return S_OK;
        });
    }

    HRESULT PrintLayoutChange(LONG DevNo, LONG ChannelNo, CDC* pDC, HostPrintInfo* pInfo) override {
        return OnPrintInfo(DevNo, ChannelNo, pDC, true, pInfo, [&](CSDKPrint* print, CPrintInfo& info) {
            print->PrintLayoutChange(pDC, &info);
            return true;
        });
    }

    HRESULT NotifyPrint(LONG DevNo, LONG ChannelNo) override {
        return OnPrint(DevNo, ChannelNo, true, [&](CSDKPrint* print) {
            print->NotifyPrint();
            return S_OK;
        });
    }

    HRESULT IsModified(LONG DevNo, LONG ChannelNo, UINT* nRet) override {
        return OnPrint(DevNo, ChannelNo, nRet != nullptr, [&](CSDKPrint* print) {
            *nRet = print->IsModified() ? 1 : 0;
            return S_OK;
        });
    }

    // A refused preparation leaves the station's record as it was.
    HRESULT PreparePrinting(LONG DevNo, LONG ChannelNo, HostPrintInfo* pInfo) override {
        return OnPrintInfo(DevNo, ChannelNo, nullptr, false, pInfo, [&](CSDKPrint* print, CPrintInfo& info) {
            return PrepareFromChannel(print, DevNo, ChannelNo, info);
        });
    }

    // A print given no method of its own prepares from the pair's channel:
    // the channel's method and its device are lent to it for this call only,
    // under the device lock (a print may outlive the device, and the module
    // prints take what they print into their layout while they prepare).
    bool PrepareFromChannel(CSDKPrint* print, long DevNo, long ChannelNo, CPrintInfo& info) {
        if (print->GetPrintSource()) return print->PreparePrinting(&info);
        CDeviceRef pin(DevNo);
        CSubDevice* sub = SubDeviceOf(pin, ChannelNo);
        if (!sub) return print->PreparePrinting(&info);
        CSingleLock lock(pin->GetLock(), TRUE);
        struct Lent {
            CSDKPrint* print;
            ~Lent() { print->SetPrintSource(nullptr, nullptr); }
        } lent{print};
        print->SetPrintSource(sub->GetMethod(), pin.Get());
        return print->PreparePrinting(&info);
    }

    HRESULT GetMinSize(LONG DevNo, LONG ChannelNo, CDC* pDC, HostPrintInfo* pInfo, SIZE* sizeRet) override {
        if (!sizeRet) return OnPrint(DevNo, ChannelNo, false, [](CSDKPrint*) { return S_OK; });
        SIZE size{};
        const HRESULT hr = OnPrintInfo(DevNo, ChannelNo, pDC, true, pInfo, [&](CSDKPrint* print, CPrintInfo& info) {
            size = print->GetMinSize(pDC, &info);
            return true;
        });
        if (hr == S_OK) *sizeRet = size;
        return hr;
    }

    HRESULT BeginPrinting(LONG DevNo, LONG ChannelNo, CDC* pDC, HostPrintInfo* pInfo) override {
        return OnPrintInfo(DevNo, ChannelNo, pDC, true, pInfo, [&](CSDKPrint* print, CPrintInfo& info) {
            print->BeginPrinting(pDC, &info);
            return true;
        });
    }

    HRESULT PrintPage(LONG DevNo, LONG ChannelNo, CDC* pDC, HostPrintInfo* pInfo) override {
        return OnPrintInfo(DevNo, ChannelNo, pDC, true, pInfo, [&](CSDKPrint* print, CPrintInfo& info) {
            print->PrintPage(pDC, &info);
            return true;
        });
    }

    HRESULT EndPrinting(LONG DevNo, LONG ChannelNo, CDC* pDC, HostPrintInfo* pInfo) override {
        return OnPrintInfo(DevNo, ChannelNo, pDC, true, pInfo, [&](CSDKPrint* print, CPrintInfo& info) {
            print->EndPrinting(pDC, &info);
            return true;
        });
    }

    HRESULT SetPrintValue(LONG DevNo, LONG ChannelNo, LONG value) override {
        return OnPrint(DevNo, ChannelNo, true, [&](CSDKPrint* print) {
            return print->SetPrintValue(value) ? S_OK : E_INVALIDARG;
        });
    }

    HRESULT SetPrintFont(LONG DevNo, LONG ChannelNo, INT nIndex, LOGFONT* Font) override {
        return OnPrint(DevNo, ChannelNo, true, [&](CSDKPrint* print) {
            return print->SetPrintFont(nIndex, Font) ? S_OK : E_INVALIDARG;
        });
    }

    // The pair's print object, or null.
    CSDKPrint* GetPrint(long DevNo, long ChannelNo) const { return m_PrintMap.GetPrint(DevNo, ChannelNo); }

    // The pair's print object; the factory makes one for this object's kind
    // when there is none. A null answer is kept too, so that the next call
    // asks the factory again.
    CSDKPrint* CreatePrintObject(HWND parent, long DevNo, long ChannelNo, long Type) {
        if (CSDKPrint* existing = m_PrintMap.GetPrint(DevNo, ChannelNo)) return existing;
        CSDKPrint* print = Factory()->CreatePrint(parent, *pclsid, Type);
        m_PrintMap.SetPrint(DevNo, ChannelNo, print);
        return print;
    }

protected:
    IControlModuleFactory* Factory() {
        CCtrlApp* app = GetCtrlApp();
        IControlModuleFactory* factory = app ? app->GetFactory() : nullptr;
        if (!factory) CSDKException::Throw(E_UNEXPECTED, 0, L"The module has no factory.");
        return factory;
    }

    // The module's factory makes the device; the pending error cookie goes
    // to it; the runtime registers it. A device the runtime refuses is
    // deleted here (nothing else owns it) and the out pointer is null.
    HRESULT CreateAndRegisterDevice(CDevice** ppDevice, long DevNo) {
        *ppDevice = Factory()->CreateDevice(DevNo);
        CDevice* device = *ppDevice;
        if (!device) {
            KvoAssertFailed(L"COMBase", 457, L"pDev");
            return E_FAIL;
        }
        const long cookie = m_ErrorCookie;
        device->SetErrorSink(cookie != 0 ? GetErrorsView() : nullptr, cookie);
        m_ErrorCookie = 0;
        const long code = RegisterDevice(device);
        if (code == CCtrlApp::REGISTER_OK) return S_OK;
        device->SetErrorSink(nullptr, 0);
        delete device;
        *ppDevice = nullptr;
        return code == CCtrlApp::REGISTER_DUPLICATE ? E_FAIL : E_INVALIDARG;
    }

    // Reports each failed step of asking the connection points for
    // themselves and goes on.
    void CheckConnectionPoints() {
        T* self = static_cast<T*>(this);
        for (const _ATL_CONNMAP_ENTRY* e = T::GetConnMap(nullptr); e->piid; ++e) {
            IConnectionPoint* point = nullptr;
            HRESULT hr = self->FindConnectionPoint(*e->piid, &point);
            if (FAILED(hr)) {
                KvoAssertFailed(L"COMBase", __LINE__, L"(((HRESULT)(hr)) >= 0)");
                continue;
            }
            IID iid{};
            hr = point->GetConnectionInterface(&iid);
            if (FAILED(hr)) KvoAssertFailed(L"COMBase", __LINE__, L"(((HRESULT)(hr)) >= 0)");
            point->Release();
        }
    }

    // The call's channel of this object's kind on its pinned device; no
    // channel: E_INVALIDARG.
    template <class Call>
    HRESULT OnChannel(long DevNo, long Channel, Call call) {
        CDeviceRef pin(DevNo);
        CSubDevice* sub = SubDeviceOf(pin, Channel);
        if (!sub) return E_INVALIDARG;
        return call(sub);
    }

    // The three counts: the call observer hears of it first, then the
    // subdevice prepares and counts (`steps` does the three).
    template <class Steps>
    HRESULT CountOf(long DevNo, long Channel, LONG* Count, int line, Steps steps) {
        SDK_PROLOGUE
        if (!Count) return ReportNull(line, L"Count");
        CDeviceRef pin(DevNo);
        CSubDevice* sub = SubDeviceOf(pin, Channel);
        if (!sub) return E_INVALIDARG;
        *Count = static_cast<LONG>(steps(*sub));
        return S_OK;
        SDK_EPILOGUE(L"COMBase")
    }

    // One item call, no lock: true -> S_OK, false -> E_FAIL.
    template <class Call>
    HRESULT OnItem(long DevNo, long Channel, Call call) {
        SDK_PROLOGUE
        return OnChannel(DevNo, Channel, [&](CSubDevice* sub) -> HRESULT { return call(sub) ? S_OK : E_FAIL; });
        SDK_EPILOGUE(L"COMBase")
    }

    // The subdevice first (none: E_INVALIDARG), then its device (none: the
    // "pD" report); the call runs under the device's lock, which an
    // exception out of it releases too. `alwaysOk` for calls whose answer
    // the station does not get.
    template <class Call>
    HRESULT UnderDeviceLock(long DevNo, long Channel, int line, Call call, bool alwaysOk = false) {
        CDeviceRef pin(DevNo);
        CSubDevice* sub = SubDeviceOf(pin, Channel);
        if (!sub) return E_INVALIDARG;
        CDevice* device = pin.Get();
        if (!device) return ReportNull(line, L"pD");
        CSingleLock lock(device->GetLock(), TRUE);
        const bool ok = call(sub);
        return ok || alwaysOk ? S_OK : E_FAIL;
    }

    HRESULT ReportNull(int line, LPCTSTR expression) {
        SDK_PROLOGUE
        KvoAssertFailed(L"COMBase", line, expression);
        return E_INVALIDARG;
        SDK_EPILOGUE(L"COMBase")
    }

    // One device call mapped true -> S_OK, false -> E_FAIL; no device:
    // E_INVALIDARG.
    template <class Call>
    HRESULT OnDevice(long DevNo, Call call) {
        SDK_PROLOGUE
        CDeviceRef pin(DevNo);
        CDevice* device = pin.Get();
        if (!device) return E_INVALIDARG;
        return call(device) ? S_OK : E_FAIL;
        SDK_EPILOGUE(L"COMBase")
    }

    // As OnDevice for one existing input or output line.
    template <class Call>
    HRESULT OnLine(long DevNo, long Index, bool input, Call call) {
        SDK_PROLOGUE
        CDeviceRef pin(DevNo);
        CDevice* device = pin.Get();
        if (!device || !LineExists(device, Index, input)) return E_INVALIDARG;
        return call(device) ? S_OK : E_FAIL;
        SDK_EPILOGUE(L"COMBase")
    }

    static bool LineExists(CDevice* device, long Index, bool input) {
        long count = 0, second = 0;
        if (input)
            device->GetInputCount(&count);
        else
            device->GetOutputCount(&count, &second);
        return Index >= 0 && Index < count;
    }

    // The name goes out whatever the device answered (empty without one).
    HRESULT GetLineName(long DevNo, long Index, BSTR* Name, bool input) {
        SDK_PROLOGUE
        if (!Name) {
            KvoAssertFailed(L"COMBase", __LINE__, L"Name");
            return E_INVALIDARG;
        }
        CDeviceRef pin(DevNo);
        CDevice* device = pin.Get();
        if (!device || !LineExists(device, Index, input)) return E_INVALIDARG;
        CString name;
        const bool ok = input ? device->GetInputName(Index, name) : device->GetOutputName(Index, name);
        *Name = kvo::sdk::NewBstr(name);
        return ok ? S_OK : E_FAIL;
        SDK_EPILOGUE(L"COMBase")
    }

    // One print step: the pair's print object (none: E_INVALIDARG), then
    // the pointer checks (`argumentsGiven`), then the call.
    template <class Call>
    HRESULT OnPrint(long DevNo, long Channel, bool argumentsGiven, Call call) {
        SDK_PROLOGUE
        CSDKPrint* print = m_PrintMap.GetPrint(DevNo, Channel);
        if (!print || !argumentsGiven) return E_INVALIDARG;
        return call(print);
        SDK_EPILOGUE(L"COMBase")
    }

    // A print step with the station's record: the call works on a fresh
    // module record filled from the station's, copied back when the call
    // answers true (false: E_FAIL, the station's record as it was).
    template <class Call>
    HRESULT OnPrintInfo(long DevNo, long Channel, CDC* pDC, bool needsDC, HostPrintInfo* pInfo, Call call) {
        return OnPrint(DevNo, Channel, pInfo && (pDC || !needsDC), [&](CSDKPrint* print) -> HRESULT {
            CPrintInfo info;
            PrintInfoFromHost(*pInfo, info);
            if (!call(print, info)) return E_FAIL;
            PrintInfoToHost(*pInfo, info);
            return S_OK;
        });
    }

    HRESULT NotOffered() {
        COM_GUARD_BEGIN
        return E_NOTIMPL;
        COM_GUARD_END
    }

    long m_ErrorCookie = 0;
    // The print objects of this object's pairs; they go with the object.
    CSDKPrintMap m_PrintMap;

private:
    // The device of DevNo, pinned in `pin`; made and registered when there
    // is none (`created` tells).
    HRESULT FindOrCreateDevice(long DevNo, std::optional<CDeviceRef>& pin, CDevice*& device, bool* created) {
        pin.emplace(DevNo);
        device = pin->Get();
        if (created) *created = false;
        if (device) return S_OK;
        pin.reset();
        HRESULT hr = CreateAndRegisterDevice(&device, DevNo);
        if (FAILED(hr)) return hr;
        if (created) *created = true;
        pin.emplace(DevNo);
        device = pin->Get();
        return device ? S_OK : E_FAIL;
    }

    HRESULT RunConfigDialog(long DevNo, CDevice* device, CKeyNode* node, bool isNew) {
        std::unique_ptr<CRWConfigDlg> dialog(Factory()->CreateRWConfigDlg(device, nullptr));
        CRWConfig* kept = dialog ? dialog->GetRWOriginalConfig() : nullptr;
        CRWConfig* current = device->GetRWConfig();
        // The dialog made its backup of the device's configuration itself.
        if (!kept || !current) return E_FAIL;
        dialog->m_bNewDevice = isNew;
        if (dialog->DoModal() != 1) return E_ABORT;
        if (!device->ApplyConfig(*pclsid, GetEventsView(), kept, true)) return E_FAIL;
        if (!node) return S_OK;
        node->SetValue(L"CMC_GroupType2", device->GetGroupType(), 0);
        node->SetValue(L"CMC_Group", GetDeviceGroup(DevNo), 0);
        return device->SaveConfig(0, node, isNew) ? S_OK : E_FAIL;
    }

    // Takes this object's event and error views back from every device of
    // the module, so that no device fires into it once it is gone.
    void WithdrawFromDevices() {
        CCtrlApp* app = GetCtrlApp();
        if (!app) return;
        ICOMBaseEvents* events = GetEventsView();
        ICOMErrors* errors = GetErrorsView();
        CSingleLock lock(&app->GetLock(), TRUE);
        for (int i = 0; i < app->GetDeviceCount(); ++i) {
            CDevice* device = app->GetDeviceAt(i);
            if (!device) continue;
            if (device->GetErrorSink() == errors) device->SetErrorSink(nullptr, 0);
            for (int s = 0; s < device->GetSubDeviceCount(); ++s) {
                CSubDevice* sub = device->GetSubDeviceAt(s);
                if (sub && sub->GetEvents() == events) sub->SetEvents(nullptr);
            }
        }
    }
};
