// COMBaseMonitor: the monitor control of one subdevice kind - the window the
// station shows in its instrument monitor to display a channel's live state.
// A composite control whose dialog is the module's panel (T::IDD), with the
// station's IMonitor: connect to a device and channel, report the window's
// size, switch on and off, and report a compact state (ready, running,
// error and a comment).
//
// The control keeps no timer and polls nothing: connected, it hands its
// window to the subdevice, and the runtime's notice 0x0900 refreshes it
// (the state again, then the panel's data exchange). The panel's status
// button (GetControlId(2)) opens the instrument's read-only configuration.
//
// The module's class T fills the panel through the composite control's
// InitControls (at every connection) and DoDataExchange (at every
// refresh), names its template in IDD, and may override the hooks below.
//
// Template arguments: T; the type library; the monitor's own class
// identifier; the class identifier of the subdevice kind it shows; the
// module's internal name; a value the template does not read.
#pragma once

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>
#include <cxxabi.h>
#include <sigslot.h>

#include <memory>

#include "COMEntryFrame.h"
#include "ControlInterfaceEntries.h"
#include "COMFunctionGuard.h"
#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "DataClass.h"
#include "Device.h"
#include "KvoComCompositeControl.h"
#include "KvoHost_h.h"
#include "MonitorButton.h"
#include "MonitorState.h"
#include "SDKDialogs.h"
#include "State.h"
#include "SubDevice.h"
#include "kvo/win/resource.h"
#include "kvo/user/user.h"
#include "kvobase.h"

// The runtime's notice to a bound control window.
#ifndef WM_KVO_STATUS_NOTICE
#define WM_KVO_STATUS_NOTICE 0x0900
#endif

namespace kvo::sdk::monitor {

inline constexpr LPCTSTR kSource = L"COMBaseMonitor";
// The status button's role and item.
inline constexpr long kStatusButtonRole = 2;
inline constexpr UINT kStatusButtonId = 214;
// Texts: the runtime's "no state", the module's configuration captions.
inline constexpr UINT kNoStateId = 222;
inline constexpr UINT kNoCommunicationId = 2514;
inline constexpr UINT kDemoCaptionId = 2518;

inline void Assert(int line, LPCTSTR expression) { KvoAssertFailed(kSource, line, expression); }

}  // namespace kvo::sdk::monitor

template <class T, const GUID* plibid, const CLSID* pclsid, const CLSID* pclsidSubDevice, const TCHAR* pszInternalName,
          long nValue>
class ATL_NO_VTABLE COMBaseMonitor : public CComObjectRootEx<CComSingleThreadModel>,
                                     public IMonitor,
                                     public CKvoComCompositeControl<T>,
                                     public CKvoControlInterfaces<T, plibid, pclsid>,
                                     public CComCoClass<T, pclsid>,
                                     public sigslot::has_slots<sigslot::ml> {
public:
    using CompositeBase = CKvoComCompositeControl<T>;
    using _CreatorClass = typename CKvoComCompositeControl<T>::CreatorClass;

    COMBaseMonitor() {
        InFrame(0, [this] {
            m_CurrentState.Reset(kvo::sdk::monitor::kNoStateId);
            // Always in a window of its own.
            this->m_bWindowOnly = 1;
            // From T's template, not through the composite control's
            // CalcExtent: that reaches T through `this`, which is no T yet
            // while this base is being made.
            const WORD id = LOWORD(static_cast<UINT>(T::IDD));
            RECT r{};
            if (TemplateRect(DialogModule(id), id, r)) {
                SIZE pixels{r.right - r.left, r.bottom - r.top};
                SIZE extent{};
                AtlPixelToHiMetric(&pixels, &extent);
                this->m_sizeExtent = extent;
                this->m_sizeNatural = extent;
            }
            this->m_pHelpIDs = KvoPropertyHelp;
            return 0;
        });
    }

    // The subdevice forgets the control before anything of it goes.
    ~COMBaseMonitor() override {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        if (CSubDevice* live = LiveSubDevice()) live->DetachProperty(this, CSubDevice::CONTROL_MONITOR);
        if (m_hGdiObject) ::DeleteObject(m_hGdiObject);
        m_hGdiObject = nullptr;
        m_pDevice = nullptr;
        m_pSubDevice = nullptr;
        if (m_StatusButton.m_hWnd) m_StatusButton.UnsubclassWindow();
    }

    DECLARE_OLEMISC_STATUS(OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                           OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST)

    BEGIN_COM_MAP(COMBaseMonitor)
    COM_INTERFACE_ENTRY(IMonitor)
    KVO_CONTROL_INTERFACE_ENTRIES
    END_COM_MAP()

    // ---- IMonitor ------------------------------------------------------------------------

    HRESULT About() override {
        SDK_PROLOGUE
        IControlModuleFactory* factory = Factory();
        std::unique_ptr<CDialog> dialog(factory ? factory->CreateAboutDlg(nullptr) : nullptr);
        if (!dialog) return E_FAIL;
        dialog->DoModal();
        return S_OK;
        SDK_EPILOGUE(kvo::sdk::monitor::kSource)
    }

    // Binds the control to channel _ChannelNo of the kind on device _DevNo.
    // The panel is reset and refreshed whether or not the channel was found;
    // a control that was bound before leaves its earlier channel first.
    HRESULT ConnectDevice(LONG _DevNo, LONG _ChannelNo) override {
        SDK_PROLOGUE
        HRESULT result = S_OK;
        CSubDevice* previous = LiveSubDevice();
        m_pDevice = GetDevice(_DevNo);
        m_pSubDevice = GetSubDevice(_DevNo, _ChannelNo);
        if (previous && previous != m_pSubDevice) previous->DetachProperty(this, CSubDevice::CONTROL_MONITOR);
        if (!m_pDevice || !m_pSubDevice) {
            kvo::sdk::monitor::Assert(__LINE__, L"false");
            m_pDevice = nullptr;
            m_pSubDevice = nullptr;
            m_nDevNo = m_nChannelNo = -1;
            result = E_INVALIDARG;
        } else {
            m_nDevNo = _DevNo;
            m_nChannelNo = _ChannelNo;
            m_pSubDevice->AttachProperty(this->m_hWnd, this, CSubDevice::CONTROL_MONITOR);
        }
        OnDeviceChanged();
        RefreshConnected();
        return result;
        SDK_EPILOGUE(kvo::sdk::monitor::kSource)
    }

    HRESULT GetWindowSize(LONG* _Height, LONG* _Width) override {
        COM_GUARD_BEGIN
        if (!_Height || !_Width) {
            kvo::sdk::monitor::Assert(__LINE__, L"_Height && _Width");
            return E_INVALIDARG;
        }
        long height = 0;
        long width = 0;
        const bool ok = CalcWindowSize(&height, &width);
        *_Height = height;
        *_Width = width;
        return ok ? S_OK : E_FAIL;
        COM_GUARD_END
    }

    HRESULT TurnOn() override {
        COM_GUARD_BEGIN
        OnTurnOnOff(true);
        return S_OK;
        COM_GUARD_END
    }

    HRESULT TurnOff() override {
        COM_GUARD_BEGIN
        OnTurnOnOff(false);
        return S_OK;
        COM_GUARD_END
    }

    // The state as the last refresh computed it. The station passes all six
    // out-values; a missing one is refused before anything is written.
    HRESULT GetCurrentState(SHORT* _IsReady, SHORT* _IsAnyRun, SHORT* _IsError, SHORT* _IsParam1, SHORT* _IsParam2,
                            BSTR* _Comment) override {
        COM_GUARD_BEGIN
        if (!_IsReady || !_IsAnyRun || !_IsError || !_IsParam1 || !_IsParam2 || !_Comment) return E_POINTER;
        *_IsReady = m_CurrentState.IsReady ? 1 : 0;
        *_IsAnyRun = m_CurrentState.IsAnyRun ? 1 : 0;
        *_IsError = m_CurrentState.IsError ? 1 : 0;
        *_IsParam1 = m_CurrentState.IsParam1 ? 1 : 0;
        *_IsParam2 = m_CurrentState.IsParam2 ? 1 : 0;
        *_Comment = ::SysAllocString(m_CurrentState.Comment);
        return S_OK;
        COM_GUARD_END
    }

    HRESULT get_Implemented() override { return S_OK; }
    HRESULT get_Visible() override { return S_OK; }

    // ---- the module's hooks ------------------------------------------------------------------

    // The panel's item of a role: 2 is the status button.
    virtual UINT GetControlId(long nRole) { return nRole == kvo::sdk::monitor::kStatusButtonRole ? kvo::sdk::monitor::kStatusButtonId : 0; }
    // The caption of a role's item; empty keeps the template's.
    virtual void GetControlText(long /*nRole*/, CString& text) { text.Empty(); }
    // A button click in the module's panel, before the template's own
    // handling (inside the module's state and exception frame): true when
    // the module carried it out.
    virtual bool OnPanelClick(UINT /*id*/) { return false; }

    // The device the runtime holds under DevNo.
    virtual CDevice* GetDevice(long DevNo) {
        CDevice* device = FindDevice(DevNo);
        if (!device) kvo::sdk::monitor::Assert(__LINE__, L"pDev");
        return device;
    }

    // The kind's channel ChannelNo of device DevNo; nothing is created.
    virtual CSubDevice* GetSubDevice(long DevNo, long ChannelNo) {
        if (m_pDevice) {
            if (m_pDevice->GetDevNo(*pclsidSubDevice) == DevNo)
                return m_pDevice->GetSubDevice(ChannelNo, *pclsidSubDevice);
            kvo::sdk::monitor::Assert(__LINE__, L"! m_pDevice");
        }
        CDevice* device = GetDevice(DevNo);
        return device ? device->GetSubDevice(ChannelNo, *pclsidSubDevice) : nullptr;
    }

    virtual HRESULT EmptyHook() {
        SDK_PROLOGUE
        return S_OK;
        SDK_EPILOGUE(kvo::sdk::monitor::kSource)
    }

    // After every connection attempt and after the configuration dialog
    // changed the device's configuration.
    virtual void OnDeviceChanged() {}

    // The compact state from the subdevice's state object; the subdevice is
    // told when it changed.
    virtual void UpdateState() {
        IState* state = m_pSubDevice ? m_pSubDevice->GetState() : nullptr;
        if (!state) {
            m_CurrentState.Reset(kvo::sdk::monitor::kNoStateId);
            return;
        }
        CString text;
        state->GetStateText(text);
        long severity = 0;
        // Severities 3 and 5 are warnings and notes, not errors.
        const bool error = state->GetError(&severity, nullptr) && severity != 3 && severity != 5;
        const bool busy = state->IsBusy();
        const bool ready = state->IsReady();
        const MonitorState next(ready, busy, error, GetMonitorCommentPrefix() + text);
        if (next != m_CurrentState) {
            m_CurrentState = next;
            m_pSubDevice->NotifyStateChanged(0);
        }
    }

    virtual void OnControlWindowCreated(HWND /*hWnd*/) {}
    virtual void UpdateView() {}
    virtual void OnTurnOnOff(bool /*bOn*/) {}

    virtual void Refresh() {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        UpdateState();
        UpdateView();
        this->UpdateData(FALSE);
    }

    // The panel's outer size in pixels, from a window made of its template.
    virtual bool CalcWindowSize(long* pHeight, long* pWidth) {
        if (!pHeight || !pWidth) {
            kvo::sdk::monitor::Assert(__LINE__, L"_Height && _Width");
            return false;
        }
        *pHeight = 0;
        *pWidth = 0;
        const WORD id = LOWORD(this->GetDialogID());
        HINSTANCE hInst = DialogModule(id);
        HWND probe = ::CreateDialogParamW(hInst, MAKEINTRESOURCE(id), m_hWndParent, nullptr, 0);
        RECT r{};
        if (probe) {
            ::GetWindowRect(probe, &r);
            ::DestroyWindow(probe);
        } else if (!TemplateRect(hInst, id, r)) {
            // A panel (a child dialog) asked for before it has a parent
            // cannot be made; its size still follows from the template.
            return false;
        }
        *pHeight = r.bottom - r.top;
        *pWidth = r.right - r.left;
        return true;
    }

    // ---- the window ----------------------------------------------------------------------

    // The composite control's window; a control connected before it had a
    // window hands the window to its subdevice now and shows the channel.
    HWND CreateControlWindow(HWND hWndParent, RECT& rcPos) override {
        HWND hWnd = nullptr;
        InFrame(0, [&] {
            m_hWndParent = hWndParent;
            hWnd = CompositeBase::CreateControlWindow(hWndParent, rcPos);
            if (hWnd) {
                for (long role = 0; role <= 1; ++role) {
                    const UINT id = GetControlId(role);
                    if (HWND item = id ? ::GetDlgItem(hWnd, static_cast<int>(id)) : nullptr) ::ShowWindow(item, SW_HIDE);
                }
            }
            OnControlWindowCreated(hWnd);
            if (hWnd) {
                if (CSubDevice* sub = LiveSubDevice()) {
                    sub->AttachProperty(hWnd, this, CSubDevice::CONTROL_MONITOR);
                    RefreshConnected();
                }
            }
            return 0;
        });
        return hWnd;
    }

    // The monitor runs neither the reset nor the first exchange at window
    // creation: both belong to the connection.
    void InitialUpdate() override {}

    HRESULT OnAmbientPropertyChange(DISPID dispid) override {
        COM_GUARD_BEGIN
        if (dispid == DISPID_AMBIENT_BACKCOLOR) {
            this->SetBackgroundColorFromAmbient();
            this->FireViewChange();
        }
        return S_OK;
        COM_GUARD_END
    }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        if (dwMsgMapID != 0) return FALSE;
        switch (uMsg) {
        case WM_INITDIALOG: lResult = OnInitDialog(); return TRUE;
        case WM_KVO_STATUS_NOTICE: lResult = OnStatusMessage(); return TRUE;
        case WM_DESTROY: lResult = OnDestroy(); return TRUE;
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) break;
            if (InFrame(false, [&] { return OnPanelClick(LOWORD(wParam)); })) {
                lResult = 0;
                return TRUE;
            }
            if (LOWORD(wParam) == GetControlId(kvo::sdk::monitor::kStatusButtonRole)) {
                lResult = ShowHardwareConfig();
                return TRUE;
            }
            break;
        default: break;
        }
        return CompositeBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
    }

    // The instrument's read-only configuration in the module's dialog. Only
    // the demo instrument takes changes made there.
    LRESULT ShowHardwareConfig() {
        return InFrame(LRESULT(0), [&]() -> LRESULT {
            using namespace kvo::sdk::monitor;
            if (!LiveDevice()) return 0;
            IControlModuleFactory* factory = Factory();
            CWnd* parent = this->m_hWnd ? CWnd::FromHandle(this->m_hWnd) : nullptr;
            std::unique_ptr<CROConfigDlg> pDlg(factory ? factory->CreateROConfigDlg(m_pDevice, parent) : nullptr);
            if (!pDlg.get()) {
                Assert(__LINE__, L"pDlg.get()");
                return E_FAIL;
            }
            CString title;
            if (IsDemoMode())
                title.LoadString(kDemoCaptionId);
            else if (m_pDevice->IsConnected())
                title = m_pDevice->GetTitle(m_nTitleIndex);
            else
                title.LoadString(kNoCommunicationId);
            pDlg->GetTitle() = title;
            CROConfig* current = m_pDevice->GetROConfig();
            if (!pDlg->m_pConfig) pDlg->m_pConfig = factory->CreateROConfig(nullptr);
            if (current && pDlg->m_pConfig) {
                CSingleLock lock(m_pDevice->GetLock(), TRUE);
                *pDlg->m_pConfig = *current;
            }
            if (this->UpdateData(TRUE) && pDlg->DoModal() == IDOK && IsDemoMode() && current && pDlg->m_pConfig) {
                {
                    CSingleLock lock(m_pDevice->GetLock(), TRUE);
                    *current = *pDlg->m_pConfig;
                }
                OnDeviceChanged();
                this->UpdateData(FALSE);
            }
            return 0;
        });
    }

    // ---- members -------------------------------------------------------------------------
    HGDIOBJ m_hGdiObject = nullptr;
    int m_nTitleIndex = 0;
    MonitorState m_CurrentState;
    CDevice* m_pDevice = nullptr;
    CSubDevice* m_pSubDevice = nullptr;
    CMonitorButton m_StatusButton;
    HWND m_hWndParent = nullptr;

protected:
    static IControlModuleFactory* Factory() {
        CCtrlApp* app = GetCtrlApp();
        return app ? app->GetFactory() : nullptr;
    }

    // Runs `body` in the module's state; whatever it throws is reported as
    // the SDK epilogue reports it and gives `failure`.
    template <class R, class Body>
    static R InFrame(R failure, Body&& body) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        try {
            return body();
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (CSDKException* e) {
            kvo::sdk::frame::reportSdkException(e, kvo::sdk::monitor::kSource, __LINE__);
        } catch (CException* e) {
            kvo::sdk::frame::reportFrameworkException(e, kvo::sdk::monitor::kSource, __LINE__);
        } catch (...) {
            kvo::sdk::frame::reportUnknownException(kvo::sdk::monitor::kSource, __LINE__);
        }
        return failure;
    }

    // The bound channel while it still belongs to a registered device: the
    // station may delete the device (DelDev) under a connected monitor, and
    // then the control forgets it instead of reading freed objects.
    CSubDevice* LiveSubDevice() const {
        if (!m_pSubDevice || !m_pDevice) return nullptr;
        CDevice* device = FindDevice(m_nDevNo);
        return device == m_pDevice && device->GetSubDevice(m_nChannelNo, *pclsidSubDevice) == m_pSubDevice
                   ? m_pSubDevice
                   : nullptr;
    }
    CDevice* LiveDevice() {
        if (m_pDevice && !LiveSubDevice()) {
            m_pDevice = nullptr;
            m_pSubDevice = nullptr;
        }
        return m_pDevice;
    }

    // The reset and the first refresh of a connection (and of a window made
    // after it): the panel's indicators, the exchange, the state.
    void RefreshConnected() {
        if (this->m_hWnd) {
            this->InitControls();
            this->UpdateData(FALSE);
        }
        UpdateState();
        UpdateView();
    }

    // A module class whose members are windows of the panel calls this
    // first in its destructor: the panel goes while the whole control still
    // answers its messages (the channel is left on WM_DESTROY), before the
    // members that wrap its child windows.
    void DestroyPanel() {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        if (this->m_hWnd && ::IsWindow(this->m_hWnd)) ::DestroyWindow(this->m_hWnd);
    }

    long m_nDevNo = -1;
    long m_nChannelNo = -1;

private:
    // The module of the dialog template: along the resource chain, else
    // the ATL module's.
    static HINSTANCE DialogModule(WORD id) {
        HINSTANCE hInst = AfxFindResourceHandle(MAKEINTRESOURCE(id), RT_DIALOG);
        if (!hInst || !kvo::res::findResource(hInst, kvo::res::ResId(id), kvo::res::ResId(RT_DIALOG)))
            hInst = kvo::atl::resourceInstance();
        return hInst;
    }

    // The window rectangle of a child panel made from the template: its
    // dialog units in pixels (a panel has no frame).
    static bool TemplateRect(HINSTANCE hInst, WORD id, RECT& r) {
        auto found = kvo::res::findResource(hInst, kvo::res::ResId(id), kvo::res::ResId(RT_DIALOG));
        if (!found) return false;
        try {
            auto tpl = kvo::res::DialogTemplate::parse(kvo::res::resourceBytes(found->resource));
            r = RECT{0, 0, kvo::user::dialogUnitsToPixelsX(tpl.cx), kvo::user::dialogUnitsToPixelsY(tpl.cy)};
            return true;
        } catch (const kvo::res::ResourceError&) {
            return false;
        }
    }

    LRESULT OnInitDialog() {
        InFrame(0, [&] {
            const UINT id = GetControlId(kvo::sdk::monitor::kStatusButtonRole);
            HWND button = id ? ::GetDlgItem(this->m_hWnd, static_cast<int>(id)) : nullptr;
            if (button) {
                CString text;
                GetControlText(kvo::sdk::monitor::kStatusButtonRole, text);
                if (!text.IsEmpty()) ::SetWindowTextW(button, text);
                if (!m_StatusButton.m_hWnd) m_StatusButton.SubclassWindow(button);
            }
            return 0;
        });
        return 0;
    }

    LRESULT OnStatusMessage() {
        InFrame(0, [&] {
            LiveDevice();
            UpdateState();
            UpdateView();
            this->UpdateData(FALSE);
            return 0;
        });
        return 0;
    }

    LRESULT OnDestroy() {
        InFrame(0, [&] {
            if (CSubDevice* sub = LiveSubDevice()) sub->DetachProperty(this, CSubDevice::CONTROL_MONITOR);
            if (m_StatusButton.m_hWnd) m_StatusButton.UnsubclassWindow();
            return 0;
        });
        return 0;
    }
};
