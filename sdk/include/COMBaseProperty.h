// COMBaseProperty: the method editor ("property control") of one subdevice
// kind. The station creates it in its method window, binds it to a device
// and channel (Device put), hands it a method (SetMethod), lets the user
// edit the method on the module's pages (tabs of the sheet control), and
// takes the edited method back (GetMethod).
//
// Bound, the control edits with the device's configurations and writes
// them, with the subdevice's index and flag and the device's texts
// 10000-10019, into every method it hands out. Unbound (no device, or a
// channel without a subdevice) it edits with what an earlier bound control
// stored in the method, so a method opened away from the instrument still
// shows the configuration and device name it was made for.
//
// The window side: a dialog (template 105 of the SDK runtime) with the
// sheet's tab control (2060), eight numbered standard items ("roles") and
// a status display that follows the subdevice's state on the runtime's
// notice 0x0900:
//   1  211  load the method from the instrument  (bound; enabled per state)
//   2  212  send the method to the instrument    (never shown by default)
//   3  214  show the hardware configuration      (bound)
//   4  210  status display                       (bound; never enabled)
//   5  213  method text                          (never shown by default)
//   6  1001 caption                              (always)
//   7  1000 caption                              (bound)
//   8  1002 spare                                (never shown)
//
// Template arguments: T, the module's final class; Itf, the kind's property
// interface (IDetectorProperty or IPDAProperty); PoolMethod, the kind's pool
// method class; the type library; the control's own class identifier; and
// the class identifier of the subdevice kind it edits.
// PageMethod: the method class the pages edit, when the pool method is
// that method under the runtime's pool form (the collectors); by default
// the pool method itself.
//
// T supplies CreatePages (the module's pages, each appended with AddPage),
// GetControlText (the kind layer does), the stored-record accessors
// GetStoredSubDeviceRWConfig/ROConfig and GetSubDeviceRWConfig (which the
// pages reach through their owner). T may hide GetRWConfig/GetROConfig with
// accessors of its own configuration classes.
#pragma once

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>
#include <sigslot.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "COMEntryFrame.h"
#include "COMFunctionGuard.h"
#include "ControlInterfaceEntries.h"
#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "DataClass.h"
#include "Device.h"
#include "GenericPage.h"
#include "InfoTexts.h"
#include "KeyNode.h"
#include "KvoComSheetControl.h"
#include "KvoHost_h.h"
#include "SDKDialogs.h"
#include "ShowControls.h"
#include "State.h"
#include "StatusDisplay.h"
#include "SubDevice.h"
#include "kvobase.h"

// The runtime's notice to a bound control window: the subdevice's state or
// a message changed (wParam 0: show the state; else the message's string id
// with its kind in lParam).
#ifndef WM_KVO_STATUS_NOTICE
#define WM_KVO_STATUS_NOTICE 0x0900
#endif

namespace kvo::sdk::property {

// Dialog items of the property control's template.
inline constexpr UINT kTabControlId = 2060;
inline constexpr UINT kRoleItems[] = {211, 212, 214, 210, 213, 1001, 1000, 1002};
// The device's texts that travel with the method.
inline constexpr int kFirstDeviceText = 10000;
inline constexpr int kLastDeviceText = 10019;
// Module strings the control loads.
inline constexpr UINT kStatusCaptionId = 2527;     // "<Model> Status: "
inline constexpr UINT kModelNameId = 2150;         // the model's name
inline constexpr UINT kNoCommunicationId = 2514;   // hardware dialog caption, offline
inline constexpr UINT kDemoCaptionId = 2518;       // hardware dialog caption, demo mode
// The shared common part a detector control edits through its device.
inline constexpr int kSharedCommonIndex = 1;

inline void Assert(int line, LPCTSTR expression) { KvoAssertFailed(L"COMBaseProperty", line, expression); }

// The captions of the standard items that every kind layer formats with
// its own subject (the station's runtime supplies the texts).
inline constexpr UINT kCaptionFormat = 2225;           // "%s - %s": device caption, kind
inline constexpr UINT kLoadMethodFormat = 8149;        // role 1, with the subject
inline constexpr UINT kSendMethodFormat = 8150;        // role 2, with the subject
inline constexpr UINT kHardwareConfigFormat = 8151;    // role 3, with the subject
inline constexpr UINT kSubjectMethodFormat = 8388;     // role 7, with the subject

// `format` (a string id) with one text, or empty when the format is missing.
inline CString FormatResource(UINT format, LPCTSTR first, LPCTSTR second = nullptr) {
    CString pattern;
    CString text;
    if (!pattern.LoadString(format)) return text;
    if (second)
        text.Format(pattern, first, second);
    else
        text.Format(pattern, first);
    return text;
}

}  // namespace kvo::sdk::property

template <class T, class Itf, class PoolMethod, const GUID* plibid, const CLSID* pclsid, const CLSID* pclsidSubDevice,
          class PageMethod = PoolMethod>
class ATL_NO_VTABLE COMBaseProperty : public Itf,
                                      public CKvoComSheetControl<T>,
                                      public CKvoControlInterfaces<T, plibid, pclsid>,
                                      public sigslot::has_slots<sigslot::ml>,
                                      public CComObjectRootEx<CComSingleThreadModel>,
                                      public CComCoClass<T, pclsid> {
public:
    using PageType = CGenericPage<T, PageMethod>;
    using SheetBase = CKvoComSheetControl<T>;
    // Made in the module's state; aggregation is refused.
    using _CreatorClass = typename CKvoComCompositeControl<T>::CreatorClass;

    enum { IDD = 105 };

    COMBaseProperty() { InFrame([this] { return ConstructParts(); }); }

    // The subdevice forgets the control before anything of it goes; the
    // pages leave the sheet before they are deleted.
    ~COMBaseProperty() override {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        CSubDevice* live = LiveSubDevice();
        if (live) live->DetachProperty(this, CSubDevice::CONTROL_PROPERTY);
        // A subdevice deleted with its device under the control took the
        // shared common part with it: the pool forgets it without touching it.
        if (m_pSubDevice && !live && m_pMethod) m_pMethod->Reset();
        m_pSubDevice = nullptr;
        m_pDevice = nullptr;
        this->RemoveAllPages();
        m_OwnedPages.clear();
        m_pRWConfig.reset();
        m_pROConfig.reset();
        m_pMethod.reset();
        m_pOldMethod.reset();
        if (m_StatusCtrl.m_hWnd) m_StatusCtrl.UnsubclassWindow();
    }

    DECLARE_OLEMISC_STATUS(OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                           OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST)

    // IBaseProperty itself is not answered: the station reaches its methods
    // through the kind's interface.
    BEGIN_COM_MAP(COMBaseProperty)
    COM_INTERFACE_ENTRY_IID(kvo::com::uuid_of<Itf>(), Itf)
    KVO_CONTROL_INTERFACE_ENTRIES
    END_COM_MAP()

    // ---- IBaseProperty ---------------------------------------------------------------

    HRESULT About() override {
        SDK_PROLOGUE
        std::unique_ptr<CDialog> dialog(Factory()->CreateAboutDlg(nullptr));
        // A factory that makes none has nothing to show.
        if (!dialog) return E_FAIL;
        dialog->DoModal();
        return S_OK;
        SDK_EPILOGUE(L"COMBaseProperty")
    }

    HRESULT InterfaceUpdateData(SHORT bSaveAndValid) override {
        SDK_PROLOGUE
        return this->UpdateData(static_cast<int>(bSaveAndValid)) ? S_OK : E_FAIL;
        SDK_EPILOGUE(L"COMBaseProperty")
    }

    // Data is the method's key tree, handed over in-process; only negative
    // counts pass it that way.
    HRESULT SetMethod(BYTE* Data, LONG Count) override {
        SDK_PROLOGUE
        using namespace kvo::sdk::property;
        if (Count >= 0) return E_INVALIDARG;
        if (!m_pMethod) {
            Assert(__LINE__, L"m_pMethod");
            return E_FAIL;
        }
        auto* tree = reinterpret_cast<CKeyNode*>(Data);
        if (m_pDevice) {
            for (int id = kFirstDeviceText; id <= kLastDeviceText; ++id) {
                CString text;
                if (!m_pDevice->GetInfoText(m_pSubDevice, id, text)) text.Empty();
                m_DeviceTexts.SetAt(id, text);
            }
        } else if (tree) {
            ReadInfoTexts(tree, m_DeviceTexts);
        }
        HRESULT hr = S_OK;
        if (!tree) {
            SetDefaultMethod();
        } else {
            // A method no bound control has saved yet carries no configuration:
            // that is no failure, only a stored one that does not load is.
            int index = m_nSubDeviceIndex;
            bool flag = m_bSubDeviceFlag;
            if (ReadStoredConfig(tree, index, flag, nullptr, nullptr) &&
                !ReadStoredConfig(tree, index, flag, m_pRWConfig.get(), m_pROConfig.get()))
                hr = E_FAIL;
            m_nSubDeviceIndex = index;
            m_bSubDeviceFlag = flag;
            if (!LoadMethodFromNode(Data, m_pMethod.get())) hr = E_FAIL;
        }
        *m_pOldMethod = *m_pMethod;
        if (m_bFirstMethod) {
            // A failed creation is tried again by the next method.
            if (!CreatePages()) return E_FAIL;
            BindPagesToSubDevice();
            ShowPages(true);
            m_bFirstMethod = false;
        }
        LayoutControls();
        RefreshControlTexts();
        if (!this->UpdateData(FALSE)) return E_FAIL;
        return hr;
        SDK_EPILOGUE(L"COMBaseProperty")
    }

    // Writes only when *Count is -1 on entry; always leaves -1 there. The
    // pages are not saved first: the station asks Changed or
    // InterfaceUpdateData for that.
    HRESULT GetMethod(BYTE* Data, LONG* Count) override {
        SDK_PROLOGUE
        if (!m_pMethod || !m_pOldMethod) {
            kvo::sdk::property::Assert(__LINE__, L"m_pMethod && m_pOldMethod");
            return E_FAIL;
        }
        if (!Count) return E_INVALIDARG;
        if (*Count == -1 && Data) {
            auto* tree = reinterpret_cast<CKeyNode*>(Data);
            SaveMethodToNode(Data, m_pMethod.get());
            WriteStoredConfig(tree, static_cast<int>(GetSubDeviceIndex()), GetSubDeviceFlag(), Self()->GetRWConfig(),
                              Self()->GetROConfig());
            WriteInfoTexts(tree, m_DeviceTexts, 0);
            if (m_pSubDevice && !(*m_pMethod == *m_pOldMethod)) OnMethodChanged();
            *m_pOldMethod = *m_pMethod;
        }
        *Count = -1;
        return S_OK;
        SDK_EPILOGUE(L"COMBaseProperty")
    }

    HRESULT get_ReadOnly(SHORT* pVal) override {
        SDK_PROLOGUE
        if (!pVal) return E_INVALIDARG;
        *pVal = m_bReadOnly ? 1 : 0;
        return S_OK;
        SDK_EPILOGUE(L"COMBaseProperty")
    }

    HRESULT put_ReadOnly(SHORT newVal) override {
        SDK_PROLOGUE
        SetReadOnly(newVal != 0);
        return S_OK;
        SDK_EPILOGUE(L"COMBaseProperty")
    }

    // 0 unchanged, 1 changed since the method was last handed over, 2 (with
    // E_FAIL) when a page refused its data.
    HRESULT get_Changed(SHORT* pVal) override {
        SDK_PROLOGUE
        if (!pVal) return E_INVALIDARG;
        if (!this->UpdateData(TRUE)) {
            *pVal = 2;
            return E_FAIL;
        }
        if (!m_pMethod) {
            kvo::sdk::property::Assert(__LINE__, L"m_pMethod");
            return E_FAIL;
        }
        *pVal = (*m_pMethod == *m_pOldMethod) ? 0 : 1;
        return S_OK;
        SDK_EPILOGUE(L"COMBaseProperty")
    }

    HRESULT put_Device(LONG DevNo, LONG Channel, BYTE* /*Data*/) override {
        SDK_PROLOGUE
        if (Channel == -1) kvo::sdk::property::Assert(__LINE__, L"Channel!=-1");
        CSubDevice* found = FindSubDevice(DevNo, Channel);
        if (m_pSubDevice && found != m_pSubDevice) {
            kvo::sdk::property::Assert(__LINE__, L"m_pSubDevice==0 || m_pSubDevice==GetSubDevice(DevNo, Channel)");
            // The old subdevice would keep posting to this control (and
            // calling it after it is gone): it forgets the control first.
            if (CSubDevice* old = LiveSubDevice()) old->DetachProperty(this, CSubDevice::CONTROL_PROPERTY);
        }
        m_pDevice = GetDevice(DevNo);
        m_pSubDevice = found;
        if (found) {
            m_bFakeConfig = false;
            m_nBoundDevNo = DevNo;
            m_nBoundChannel = Channel;
            found->AttachProperty(this->m_hWnd, this, CSubDevice::CONTROL_PROPERTY);
        } else {
            m_pDevice = nullptr;
            m_bFakeConfig = true;
        }
        BindPagesToSubDevice();
        LayoutControls();
        UpdateStatus(0, 0);
        RefreshControlTexts();
        return S_OK;
        SDK_EPILOGUE(L"COMBaseProperty")
    }

    HRESULT get_Implemented() override { return S_OK; }
    HRESULT get_Visible() override { return S_OK; }

    // ---- the template's virtual operations ---------------------------------------------

    virtual bool SaveMethodToNode(BYTE* tree, PoolMethod* method) {
        return method && method->Save(reinterpret_cast<CKeyNode*>(tree));
    }
    // The module's pages, each appended with AddPage; false leaves the
    // control without pages until the next SetMethod.
    virtual bool CreatePages() = 0;
    virtual void SetDefaultControlTexts(CString& /*role1*/, CString& /*role2*/, CString& /*role3*/) {}
    virtual void GetControlText(int role, CString& text) = 0;

    virtual UINT GetControlId(int role) {
        if (role < kvo::sdk::kFirstControlRole || role > kvo::sdk::kLastControlRole) return 0;
        return kvo::sdk::property::kRoleItems[role - 1];
    }
    virtual bool IsControlEnabled(int role) {
        switch (role) {
        case 1: return !m_bReadOnly && m_bCanLoadMethod;
        case 2: return !m_bReadOnly && m_bCanSendMethod;
        case 3: return !m_bReadOnly;
        case 4: return false;
        case 5: return !m_bReadOnly;
        default: return true;
        }
    }
    virtual bool IsControlVisible(int role) {
        switch (role) {
        case 1:
        case 3:
        case 4:
        case 7: return !m_bFakeConfig;
        case 2:
        case 5:
        case 8: return false;
        default: return true;
        }
    }

    virtual bool LoadMethodFromNode(BYTE* tree, PoolMethod* method) {
        return method && method->Load(reinterpret_cast<CKeyNode*>(tree));
    }
    virtual void SetDefaultMethod() {
        if (m_pMethod) m_pMethod->SetDefault();
    }
    // The device's name: its text 10000 as stored, else as the device says,
    // else the module's model name.
    virtual void GetDeviceCaption(CString& text) {
        text.Empty();
        m_DeviceTexts.Lookup(kvo::sdk::property::kFirstDeviceText, text);
        if (!text.IsEmpty()) return;
        if (m_pDevice) {
            m_pDevice->GetDeviceName(text);
        } else {
            AFX_MANAGE_STATE(AfxGetStaticModuleState());
            text.LoadString(kvo::sdk::property::kModelNameId);
        }
    }
    virtual CDevice* GetDevice(long DevNo) {
        CDevice* pDev = FindDevice(DevNo);
        if (!pDev) kvo::sdk::property::Assert(__LINE__, L"pDev");
        return pDev;
    }
    virtual CSubDevice* FindSubDevice(long DevNo, long Channel) {
        if (m_pDevice && m_pDevice->GetDevNo(*pclsidSubDevice) == DevNo)
            return m_pDevice->GetSubDevice(Channel, *pclsidSubDevice);
        if (m_pDevice) kvo::sdk::property::Assert(__LINE__, L"! m_pDevice");
        CDevice* device = GetDevice(DevNo);
        return device ? device->GetSubDevice(Channel, *pclsidSubDevice) : nullptr;
    }
    // The control's extent is its template's size. It is taken here, once
    // the object is whole: the template is found through T. A class that
    // overrides FinalConstruct calls this one.
    virtual HRESULT FinalConstruct() {
        SIZE extent{};
        if (this->CalcExtent(extent)) {
            this->m_sizeExtent = extent;
            this->m_sizeNatural = extent;
        }
        return S_OK;
    }

    // Tabs for the pages that are to be shown, in the order of AddPage; the
    // others lose theirs.
    virtual void ShowPages(bool show) {
        int position = 0;
        for (auto& owned : m_OwnedPages) {
            PageType* page = owned.get();
            if (!page) {
                kvo::sdk::property::Assert(__LINE__, L"*it");
                continue;
            }
            if (show && page->m_bShown) {
                if (!page->m_bInserted) {
                    // A page made after the control became read-only is read-only too.
                    page->SetReadOnly(m_bReadOnly);
                    this->InsertPage(position, page);
                    page->m_bInserted = true;
                    page->UpdateReadOnly();
                }
                ++position;
            } else if (page->m_bInserted) {
                this->RemovePage(position);
                page->m_bInserted = false;
            }
        }
    }

    // The subdevice's records inside the control's own configurations
    // (chosen by the stored index; null when there is none).
    virtual CSubDeviceRWConfig* GetStoredSubDeviceRWConfig() = 0;
    virtual CSubDeviceROConfig* GetStoredSubDeviceROConfig() = 0;
    virtual HRESULT NotifyHook(long /*value*/) { return S_OK; }
    virtual void OnStatusChanged(WPARAM wParam, LPARAM lParam) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        UpdateStatus(wParam, lParam);
    }

    // Read-only to the standard items and the pages. The load and send
    // flags follow at the next status notice.
    virtual void SetReadOnly(bool value) {
        InFrame([&] {
            if (value == m_bReadOnly) return S_OK;
            m_bReadOnly = value;
            EnableControls(true, {kvo::sdk::kAllControlRoles});
            this->UpdateData(FALSE);
            for (auto& owned : m_OwnedPages) {
                if (!owned) {
                    kvo::sdk::property::Assert(__LINE__, L"*it");
                    continue;
                }
                owned->SetReadOnly(value);
                // The page's controls follow now, not at its next load.
                if (owned->m_bInserted) owned->UpdateReadOnly();
            }
            return S_OK;
        });
    }

    virtual void LayoutControls() { ShowControls(this, true, {kvo::sdk::kAllControlRoles}); }

    // wParam 0: the subdevice's state, and the load and send buttons follow
    // it; otherwise a message (string id wParam, kind lParam) in its place.
    virtual void UpdateStatus(WPARAM wParam, LPARAM lParam) {
        CSubDevice* sub = LiveSubDevice();
        if (!sub) return;
        const bool shown = m_StatusCtrl.m_hWnd != nullptr;
        if (wParam != 0) {
            if (shown) m_StatusCtrl.ShowMessage(wParam, lParam);
            return;
        }
        IState* state = sub->GetState();
        if (shown) m_StatusCtrl.ShowState(state);
        m_bCanSendMethod = !m_bReadOnly && state && !state->IsBusy();
        m_bCanLoadMethod = !m_bReadOnly && state && state->IsStateNonZero();
        EnableControls(true, {kvo::sdk::kAllControlRoles});
    }

    virtual void BindPagesToSubDevice() {
        for (auto& owned : m_OwnedPages) {
            if (!owned) {
                kvo::sdk::property::Assert(__LINE__, L"pPage");
                continue;
            }
            owned->SetSubDevice(m_pSubDevice);
        }
    }

    virtual void OnMethodChanged() {}

    // ---- configuration accessors (T may hide them with typed ones) ---------------------
    CRWConfig* GetRWConfig() {
        if (!m_bFakeConfig && m_pDevice) return m_pDevice->GetRWConfig();
        return m_pRWConfig.get();
    }
    CROConfig* GetROConfig() {
        if (!m_bFakeConfig && m_pDevice) return m_pDevice->GetROConfig();
        return m_pROConfig.get();
    }

    // The bound subdevice's index within its kind, else the stored one.
    long GetSubDeviceIndex() const { return m_pSubDevice ? m_pSubDevice->GetChannelNo() : m_nSubDeviceIndex; }
    // The bound subdevice's flag, else the stored one: whether the subdevice
    // speaks for its device (the master channel of an indivisible device).
    bool GetSubDeviceFlag() const { return m_pSubDevice ? m_pSubDevice->IsMasterSubDevice() : m_bSubDeviceFlag; }

    // The control owns the page from now on. The index of the page.
    int AddPage(PageType* page) {
        m_OwnedPages.emplace_back(page);
        return static_cast<int>(m_OwnedPages.size()) - 1;
    }

    // A new, empty pool method of the kind from the module's factory.
    static PoolMethod* CreateSubDevicePoolMethod() {
        IControlModuleFactory* factory = Factory();
        CBasePoolMethod* made = factory ? factory->CreatePoolMethod(*pclsidSubDevice, nullptr) : nullptr;
        auto* pool = dynamic_cast<PoolMethod*>(made);
        if (!pool) delete made;
        return pool;
    }

    // The text before every state text, loaded once per module.
    static const CString& GetStatusCaption() {
        static const CString caption = [] {
            AFX_MANAGE_STATE(AfxGetStaticModuleState());
            CString text;
            text.LoadString(kvo::sdk::property::kStatusCaptionId);
            return text;
        }();
        return caption;
    }

    // ---- the window ----------------------------------------------------------------------

    HWND CreateControlWindow(HWND hWndParent, RECT& rcPos) override {
        HWND hWnd = nullptr;
        InFrame([&] {
            hWnd = SheetBase::CreateControlWindow(hWndParent, rcPos);
            if (!hWnd) return S_OK;
            if (HWND status = ::GetDlgItem(hWnd, static_cast<int>(GetControlId(4)))) {
                if (!m_StatusCtrl.m_hWnd) m_StatusCtrl.SubclassWindow(status);
                m_StatusCtrl.SetCaption(GetStatusCaption());
            }
            if (HWND subject = ::GetDlgItem(hWnd, static_cast<int>(GetControlId(7)))) {
                CString text;
                GetControlText(7, text);
                if (!text.IsEmpty()) ::SetWindowTextW(subject, text);
            }
            // A control bound before its window existed registers the window now,
            // so the subdevice's notices reach it.
            if (CSubDevice* sub = LiveSubDevice()) sub->AttachProperty(hWnd, this, CSubDevice::CONTROL_PROPERTY);
            return S_OK;
        });
        return hWnd;
    }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        if (dwMsgMapID != 0) return FALSE;
        switch (uMsg) {
        case WM_INITDIALOG: lResult = OnInitDialog(); return TRUE;
        case WM_KVO_STATUS_NOTICE: lResult = OnStatusMessage(wParam, lParam); return TRUE;
        case WM_DESTROY: lResult = 0; return TRUE;
        case WM_SIZE: lResult = OnSize(); return TRUE;
        case WM_COMMAND:
            if (HIWORD(wParam) == 0) {
                const UINT id = LOWORD(wParam);
                if (id == GetControlId(1)) {
                    lResult = LoadMethodFromInstrument();
                    return TRUE;
                }
                if (id == GetControlId(2)) {
                    lResult = SendMethodToInstrument();
                    return TRUE;
                }
                if (id == GetControlId(3)) {
                    lResult = ShowHardwareConfig();
                    return TRUE;
                }
            }
            break;
        default: break;
        }
        return SheetBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
    }

    // Role 5 edits the method's text (the text of the method the pages
    // edit, where the pool is that method too).
    void DoDataExchange(CDataExchange* pDX) override {
        const int id = static_cast<int>(GetControlId(5));
        if (m_pMethod && this->m_hWnd && ::GetDlgItem(this->m_hWnd, id))
            DDX_Text(pDX, id, static_cast<PageMethod*>(m_pMethod.get())->m_strMethodText);
    }

    // The container's background colour is the control's.
    HRESULT OnAmbientPropertyChange(DISPID dispid) override {
        COM_GUARD_BEGIN
        if (dispid == DISPID_AMBIENT_BACKCOLOR) {
            this->SetBackgroundColorFromAmbient();
            this->FireViewChange();
        }
        return S_OK;
        COM_GUARD_END
    }

    // Captions of roles 1, 2, 3 and 6; an empty caption leaves its item.
    void RefreshControlTexts() {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        CString texts[4];
        const int roles[4] = {1, 2, 3, 6};
        for (int i = 0; i < 4; ++i) GetControlText(roles[i], texts[i]);
        if (texts[0].IsEmpty() && texts[1].IsEmpty() && texts[2].IsEmpty())
            SetDefaultControlTexts(texts[0], texts[1], texts[2]);
        if (!this->m_hWnd) return;
        for (int i = 0; i < 4; ++i) {
            if (texts[i].IsEmpty()) continue;
            if (HWND item = ::GetDlgItem(this->m_hWnd, static_cast<int>(GetControlId(roles[i]))))
                ::SetWindowTextW(item, texts[i]);
        }
        FitRoleButtons();
    }

    // The role buttons and the status stand in one row under the tabs, as
    // wide as the template makes them. A caption the kind names at run time
    // may be longer ("Get Method from Fraction Collector"): its button grows
    // to show it whole, what stands to its right in the row moves along, and
    // the status, the row's last item, keeps its right edge while it has room.
    void FitRoleButtons() {
        HWND hWnd = this->m_hWnd;
        HWND load = ::GetDlgItem(hWnd, static_cast<int>(GetControlId(1)));
        if (!load) return;
        const int rowTop = ChildRect(load).top;
        struct Item {
            HWND window;
            RECT place;
            bool button;
        };
        std::vector<Item> row;
        for (int role : {1, 2, 3, 4}) {
            HWND item = ::GetDlgItem(hWnd, static_cast<int>(GetControlId(role)));
            if (!item || !(::GetWindowLongW(item, GWL_STYLE) & WS_VISIBLE)) continue;
            const RECT place = ChildRect(item);
            if (place.top == rowTop) row.push_back({item, place, role != 4});
        }
        std::sort(row.begin(), row.end(), [](const Item& a, const Item& b) { return a.place.left < b.place.left; });
        constexpr int kCaptionMargin = 6;  // each side: the raised edge and a little air
        RECT gap{0, 0, 5, 0};                // the template's room between two items
        ::MapDialogRect(hWnd, &gap);
        const int gapWidth = gap.right - gap.left;
        const int leastStatusWidth = 12 * gapWidth;
        const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
        int previousRight = row.empty() ? 0 : row.front().place.left - gapWidth;
        for (Item& item : row) {
            RECT r = item.place;
            ::OffsetRect(&r, std::max(0, previousRight + gapWidth - r.left), 0);
            if (item.button) {
                wchar_t caption[256] = {};
                const int length = ::GetWindowTextW(item.window, caption, 256);
                HDC dc = ::GetDC(item.window);
                HGDIOBJ font = reinterpret_cast<HGDIOBJ>(::SendMessageW(item.window, WM_GETFONT, 0, 0));
                HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
                RECT text{0, 0, 0, 0};
                ::DrawTextW(dc, caption, length, &text, DT_CALCRECT | DT_SINGLELINE);
                if (old) ::SelectObject(dc, old);
                ::ReleaseDC(item.window, dc);
                r.right = std::max(r.right, r.left + (text.right - text.left) + 2 * kCaptionMargin);
            } else {
                r.right = std::max(item.place.right, r.left + leastStatusWidth);
            }
            previousRight = r.right;
            if (!::EqualRect(&r, &item.place))
                ::SetWindowPos(item.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
        }
    }

    // Enables the listed roles' items as IsControlEnabled allows (disables
    // them for `enable` false); the list ends at 0, or at 10 for all roles.
    void EnableControls(bool enable, std::initializer_list<int> roles) {
        if (!this->m_hWnd) return;
        auto apply = [&](int role) {
            if (HWND item = ::GetDlgItem(this->m_hWnd, static_cast<int>(GetControlId(role))))
                ::EnableWindow(item, (enable && IsControlEnabled(role)) ? TRUE : FALSE);
        };
        for (int role : roles) {
            if (role == 0) return;
            if (role == kvo::sdk::kAllControlRoles) {
                for (int each = kvo::sdk::kFirstControlRole; each <= kvo::sdk::kLastControlRole; ++each) apply(each);
                return;
            }
            apply(role);
        }
    }

    // ---- role handlers ----------------------------------------------------------------

    LRESULT LoadMethodFromInstrument() {
        return MethodTransfer([&] {
            this->UpdateData(TRUE);
            EnableControls(false, {1, 2, 3, 0});
            if (CSubDevice* sub = LiveSubDevice()) sub->LoadMethod(m_pMethod.get(), true);
            this->UpdateData(FALSE);
            EnableControls(true, {1, 2, 3, 0});
            for (auto& owned : m_OwnedPages) {
                if (!owned) {
                    kvo::sdk::property::Assert(__LINE__, L"*it");
                    continue;
                }
                if (owned->m_bInserted) owned->UpdateReadOnly();
            }
            return S_OK;
        });
    }

    // Nothing is sent while a page holds data it refuses.
    LRESULT SendMethodToInstrument() {
        return MethodTransfer([&] {
            if (!this->UpdateData(TRUE)) return S_OK;
            EnableControls(false, {1, 2, 3, 0});
            if (CSubDevice* sub = LiveSubDevice()) sub->SendMethod(m_pMethod.get(), true);
            EnableControls(true, {1, 2, 3, 0});
            return S_OK;
        });
    }

    // The instrument's read-only configuration in the module's dialog. Only
    // the demo instrument takes changes made there.
    LRESULT ShowHardwareConfig() {
        return InFrame([&] {
            using namespace kvo::sdk::property;
            if (!m_pDevice) return S_OK;
            if (m_bFakeConfig) Assert(__LINE__, L"! m_bFakeConfig");
            if (!m_pROConfig) {
                Assert(__LINE__, L"m_pROConfig");
                return E_FAIL;
            }
            CWnd* parent = this->m_hWnd ? CWnd::FromHandle(this->m_hWnd) : nullptr;
            std::unique_ptr<CROConfigDlg> pDlg(Factory()->CreateROConfigDlg(m_pDevice, parent));
            if (!pDlg.get()) {
                Assert(__LINE__, L"pDlg.get()");
                return E_FAIL;
            }
            CString caption;
            if (IsDemoMode())
                caption.LoadString(kDemoCaptionId);
            else if (m_pDevice->IsConnected())
                caption = m_pDevice->GetTitle(0);
            else
                caption.LoadString(kNoCommunicationId);
            pDlg->GetTitle() = caption;
            CROConfig* current = Self()->GetROConfig();
            if (!pDlg->m_pConfig) pDlg->m_pConfig = Factory()->CreateROConfig(nullptr);
            if (current && pDlg->m_pConfig) *pDlg->m_pConfig = *current;
            if (this->UpdateData(TRUE)) {
                if (pDlg->DoModal() == IDOK && IsDemoMode() && current && pDlg->m_pConfig) {
                    *current = *pDlg->m_pConfig;
                    LayoutControls();
                    this->UpdateData(FALSE);
                }
            }
            return S_OK;
        });
    }

    // Unbound: the instrument's configuration stored with the method, in the
    // module's dialog under `caption` (the configured connection), shown
    // only: nothing there is the instrument's to take back. `source` names
    // the module's class in the reports.
    LRESULT ShowStoredHardwareConfig(LPCTSTR source, const CString& caption) {
        return InFrame([&]() -> HRESULT {
            if (!m_pROConfig) {
                KvoAssertFailed(source, __LINE__, L"m_pROConfig");
                return E_FAIL;
            }
            if (!m_pRWConfig) {
                KvoAssertFailed(source, __LINE__, L"m_pRWConfig");
                return E_FAIL;
            }
            IControlModuleFactory* factory = Factory();
            CWnd* parent = this->m_hWnd ? CWnd::FromHandle(this->m_hWnd) : nullptr;
            std::unique_ptr<CROConfigDlg> pDlg(factory ? factory->CreateROConfigDlg(nullptr, parent) : nullptr);
            if (!pDlg.get()) {
                KvoAssertFailed(source, __LINE__, L"pDlg.get()");
                return E_FAIL;
            }
            pDlg->GetTitle() = caption;
            if (!pDlg->m_pConfig) pDlg->m_pConfig = factory->CreateROConfig(nullptr);
            if (pDlg->m_pConfig) *pDlg->m_pConfig = *m_pROConfig;
            this->UpdateData(TRUE);
            pDlg->DoModal();
            return S_OK;
        });
    }

    // ---- members -------------------------------------------------------------------------
    CDevice* m_pDevice = nullptr;
    CSubDevice* m_pSubDevice = nullptr;
    std::unique_ptr<PoolMethod> m_pMethod;
    std::unique_ptr<PoolMethod> m_pOldMethod;
    std::unique_ptr<CRWConfig> m_pRWConfig;
    std::unique_ptr<CROConfig> m_pROConfig;
    bool m_bReadOnly = false;
    bool m_bFakeConfig = true;
    bool m_bFirstMethod = true;
    int m_nSubDeviceIndex = 0;
    bool m_bSubDeviceFlag = false;
    bool m_bCanLoadMethod = false;
    bool m_bCanSendMethod = false;
    int m_nClientWidth = 0;
    int m_nClientHeight = 0;
    CInfoTextMap m_DeviceTexts;
    std::vector<std::unique_ptr<PageType>> m_OwnedPages;
    CStatusDisplay m_StatusCtrl;

protected:
    T* Self() { return static_cast<T*>(this); }

    // The captions every kind builds alike: roles 1, 2, 3 and 7 name the
    // kind's subject (a runtime string), role 6 is the device caption with
    // the kind's caption; other roles keep the text they came with.
    void CaptionText(int role, CString& text, UINT subjectId, UINT kindId) {
        using namespace kvo::sdk::property;
        CString subject;
        subject.LoadString(subjectId);
        switch (role) {
        case 1: text = FormatResource(kLoadMethodFormat, subject); break;
        case 2: text = FormatResource(kSendMethodFormat, subject); break;
        case 3: text = FormatResource(kHardwareConfigFormat, subject); break;
        case 6: {
            CString device;
            GetDeviceCaption(device);
            CString kind;
            kind.LoadString(kindId);
            text = FormatResource(kCaptionFormat, device, kind);
            break;
        }
        case 7: text = FormatResource(kSubjectMethodFormat, subject); break;
        default: break;
        }
    }

    static IControlModuleFactory* Factory() {
        CCtrlApp* app = GetCtrlApp();
        return app ? app->GetFactory() : nullptr;
    }

    // Runs `body` in the module's state under the SDK epilogue: whatever it
    // throws is reported and gives E_FAIL.
    template <class Body>
    static HRESULT InFrame(Body&& body) {
        SDK_PROLOGUE
        return body();
        SDK_EPILOGUE(L"COMBaseProperty")
    }

    // A transfer between the method and the instrument: under a wait
    // cursor, with a method, and only for a bound device.
    template <class Body>
    LRESULT MethodTransfer(Body&& body) {
        return InFrame([&] {
            CWaitCursor wait;
            if (!m_pMethod) {
                kvo::sdk::property::Assert(__LINE__, L"m_pMethod");
                return E_FAIL;
            }
            return m_pDevice ? body() : S_OK;
        });
    }

    // The bound subdevice while it still belongs to its device: a device
    // deleted under a bound control takes its subdevices with it.
    CSubDevice* LiveSubDevice() const {
        if (!m_pSubDevice) return nullptr;
        CDevice* device = FindDevice(m_nBoundDevNo);
        return device && device->GetSubDevice(m_nBoundChannel, *pclsidSubDevice) == m_pSubDevice ? m_pSubDevice
                                                                                                  : nullptr;
    }

    long m_nBoundDevNo = -1;
    long m_nBoundChannel = -1;

private:
    HRESULT ConstructParts() {
        IControlModuleFactory* factory = Factory();
        if (factory) {
            m_pRWConfig.reset(factory->CreateRWConfig(nullptr));
            m_pROConfig.reset(factory->CreateROConfig(nullptr));
        }
        m_pMethod.reset(CreateSubDevicePoolMethod());
        m_pOldMethod.reset(CreateSubDevicePoolMethod());
        // Never windowless: the pages are child windows of the control's window.
        this->m_bWindowOnly = 1;
        this->m_pHelpIDs = KvoPropertyHelp;
        this->m_nTabCtrlID = kvo::sdk::property::kTabControlId;
        return S_OK;
    }

    LRESULT OnInitDialog() {
        InFrame([&] {
            RECT client{};
            ::GetClientRect(this->m_hWnd, &client);
            m_nClientWidth = client.right - client.left;
            m_nClientHeight = client.bottom - client.top;
            RefreshControlTexts();
            return S_OK;
        });
        return 0;
    }

    LRESULT OnStatusMessage(WPARAM wParam, LPARAM lParam) {
        InFrame([&] {
            UpdateStatus(wParam, lParam);
            return S_OK;
        });
        return 0;
    }

    // The tab control and the pages grow with the control; the items below
    // the tab control move down with its bottom edge.
    LRESULT OnSize() {
        HWND hWnd = this->m_hWnd;
        if (!hWnd) return 0;
        RECT client{};
        ::GetClientRect(hWnd, &client);
        if (::IsRectEmpty(&client) && !::IsIconic(hWnd)) return 0;
        HWND tab = ::GetDlgItem(hWnd, static_cast<int>(this->m_nTabCtrlID));
        if (!tab) return 0;
        const int width = client.right - client.left;
        const int height = client.bottom - client.top;
        const int dx = width - m_nClientWidth;
        const int dy = height - m_nClientHeight;
        m_nClientWidth = width;
        m_nClientHeight = height;
        const RECT tabRect = ChildRect(tab);
        const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW;
        ::SetWindowPos(tab, nullptr, 0, 0, tabRect.right - tabRect.left + dx, tabRect.bottom - tabRect.top + dy,
                       flags | SWP_NOMOVE);
        for (HWND child = ::GetWindow(hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (child == tab) continue;
            const RECT r = ChildRect(child);
            if (::GetDlgCtrlID(child) == 0)
                ::SetWindowPos(child, nullptr, 0, 0, r.right - r.left + dx, r.bottom - r.top + dy, flags | SWP_NOMOVE);
            else if (r.top > tabRect.bottom)
                ::SetWindowPos(child, nullptr, r.left, r.top + dy, 0, 0, flags | SWP_NOSIZE);
        }
        ::InvalidateRect(hWnd, nullptr, TRUE);
        ::UpdateWindow(hWnd);
        return 0;
    }

    // A child's rectangle in the control window's client coordinates.
    RECT ChildRect(HWND child) const {
        RECT r{};
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(nullptr, this->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
};
