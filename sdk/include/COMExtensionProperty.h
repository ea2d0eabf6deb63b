// COMExtensionProperty: the property control that edits a station
// extension's custom data. The station hosts it in its extension window,
// connects it to the extension and the instrument window, hands it the
// custom data as a key tree (SetCustomData), asks whether the user changed
// it (Changed) and takes it back (GetCustomData). The control keeps two
// copies of the data: the one the pages edit and the one last handed over,
// and Changed compares them. The pages are the module's (CreatePages, made
// at the first SetCustomData, shown as tabs of the sheet control); a module
// without pages shows an empty sheet.
//
// The extension and instrument windows are released on disconnection and,
// when the station never disconnects, when the control goes; a
// disconnection without a connection finds nothing to release. A null
// output of Changed is refused with E_POINTER. Single-threaded
// ("Apartment"): every call comes on the thread that hosts the window.
//
// Template arguments: T, the module's final class (with its class name's
// module text as T::kClassNameId); CustomData, the module's custom-data
// class (a CDataClass made at its defaults); the type library; the
// control's own class identifier, under which it is registered and which
// its class information reports; the module's program name.
#pragma once

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>
#include <sigslot.h>

#include <memory>
#include <vector>

#include "COMEntryFrame.h"
#include "COMExtensionRegistry.h"
#include "COMFunctionGuard.h"
#include "ControlInterfaceEntries.h"
#include "DataClass.h"
#include "HelpComPage.h"
#include "KeyNode.h"
#include "KvoComSheetControl.h"
#include "COMExtensionConnection.h"
#include "COMNoObjectMethods.h"
#include "KvoExtensionHost_h.h"
#include "kvobase.h"

#ifndef WM_KVO_STATUS_NOTICE
#define WM_KVO_STATUS_NOTICE 0x0900
#endif

template <class T, class CustomData, const GUID* plibid, const CLSID* pclsid, const wchar_t* programName>
class ATL_NO_VTABLE COMExtensionProperty : public COMNoObjectMethods<IExtensionProperty>,
                                           public CKvoComSheetControl<T>,
                                           public CKvoControlInterfaces<T, plibid, pclsid>,
                                           public sigslot::has_slots<sigslot::ml>,
                                           public CComObjectRootEx<CComSingleThreadModel>,
                                           public CComCoClass<T, pclsid> {
public:
    using SheetBase = CKvoComSheetControl<T>;
    // Made in the module's state; aggregation is refused.
    using _CreatorClass = typename CKvoComCompositeControl<T>::CreatorClass;

    // The sheet controls' template of the SDK runtime, with its tab control.
    enum { IDD = 105 };
    static constexpr UINT kTabControlId = 2060;

    COMExtensionProperty() {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        m_pCustomData = std::make_unique<CustomData>();
        m_pOriginalCustomData = std::make_unique<CustomData>();
        // Never windowless: the pages are child windows of the control's window.
        this->m_bWindowOnly = 1;
        this->m_nTabCtrlID = kTabControlId;
    }
    ~COMExtensionProperty() override {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        this->RemoveAllPages();
        m_Pages.clear();
        m_pCustomData.reset();
        m_pOriginalCustomData.reset();
    }

    DECLARE_OLEMISC_STATUS(OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                           OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST)

    static HRESULT UpdateRegistry(BOOL bRegister) {
        return kvo::sdk::extension::UpdateRegistry(kvo::sdk::extension::kControlScriptId, bRegister, *plibid,
                                                   *pclsid, programName, T::kClassNameId);
    }

    BEGIN_COM_MAP(COMExtensionProperty)
    COM_INTERFACE_ENTRY_IID(IID_IExtensionProperty, COMNoObjectMethods<IExtensionProperty>)
    KVO_CONTROL_INTERFACE_ENTRIES
    END_COM_MAP()


    // ---- IExtensionProperty ------------------------------------------------------------------
    // Keeps both windows (a reference each, earlier ones released).
    HRESULT OnConnection(IExtension* pExtension, IInstrument* pInstrument, IUnknown*, LONG, LONG, LONG, BSTR, LONG,
                         LONG*) override {
        COM_GUARD_BEGIN
        m_Connection.Keep(pExtension, pInstrument);
        return S_OK;
        COM_GUARD_END
    }
    HRESULT OnDisconnection(LONG, LONG, BSTR) override {
        COM_GUARD_BEGIN
        m_Connection.Release();
        return E_NOTIMPL;
        COM_GUARD_END
    }
    HRESULT SetReadOnly(LONG, LONG bReadOnly) override {
        m_bReadOnly = bReadOnly != 0;
        return S_OK;
    }
    HRESULT InterfaceUpdateData(LONG bSaveAndValid) override {
        SDK_PROLOGUE
        return this->UpdateData(bSaveAndValid != 0) ? S_OK : E_FAIL;
        SDK_EPILOGUE(L"COMExtensionProperty")
    }
    // The data from the station's tree (the defaults for none) becomes both
    // copies; a tree that does not load fully still does, and E_FAIL tells.
    // The pages are made at the first call and then filled from the data.
    HRESULT SetCustomData(BSTR, BSTR, BSTR, BYTE* pDbTreeData) override {
        SDK_PROLOGUE
        if (!m_pCustomData) {
            KvoAssertFailed(L"COMExtensionProperty", __LINE__, L"m_pCustomData");
            return E_FAIL;
        }
        HRESULT result = S_OK;
        auto* node = reinterpret_cast<CKeyNode*>(pDbTreeData);
        if (node) {
            if (!LoadCustomData(node, m_pCustomData.get())) result = E_FAIL;
        } else {
            ResetCustomData();
        }
        *m_pOriginalCustomData = *m_pCustomData;
        if (m_bPagesPending) {
            if (!CreatePages()) return E_FAIL;
            ShowPages(true);
            m_bPagesPending = false;
        }
        if (!this->UpdateData(FALSE)) return E_FAIL;
        return result;
        SDK_EPILOGUE(L"COMExtensionProperty")
    }
    // The data into the station's tree (nothing for none); what is handed
    // over counts as unchanged from then on. The pages' data are not
    // collected first: InterfaceUpdateData or Changed does that.
    HRESULT GetCustomData(BSTR*, BSTR*, BSTR*, BYTE* pDbTreeData) override {
        SDK_PROLOGUE
        if (!m_pCustomData || !m_pOriginalCustomData) {
            KvoAssertFailed(L"COMExtensionProperty", __LINE__, L"m_pCustomData && m_pOriginalCustomData");
            return E_FAIL;
        }
        if (auto* node = reinterpret_cast<CKeyNode*>(pDbTreeData)) SaveCustomData(node, m_pCustomData.get());
        *m_pOriginalCustomData = *m_pCustomData;
        return S_OK;
        SDK_EPILOGUE(L"COMExtensionProperty")
    }
    HRESULT Resize(LONG, LONG) override { return S_OK; }
    // 0 unchanged, 1 changed since the data was handed over, 2 (E_FAIL) when
    // the pages' values cannot be taken.
    HRESULT get_Changed(SHORT* pVal) override {
        SDK_PROLOGUE
        if (!pVal) return E_POINTER;
        if (!this->UpdateData(TRUE)) {
            *pVal = 2;
            return E_FAIL;
        }
        if (!m_pCustomData) {
            KvoAssertFailed(L"COMExtensionProperty", __LINE__, L"m_pCustomData");
            return E_FAIL;
        }
        *pVal = *m_pCustomData == *m_pOriginalCustomData ? 0 : 1;
        return S_OK;
        SDK_EPILOGUE(L"COMExtensionProperty")
    }
    HRESULT get_Visible() override { return S_OK; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        if (dwMsgMapID != 0) return FALSE;
        switch (uMsg) {
        case WM_INITDIALOG:
        case WM_DESTROY: lResult = 0; return TRUE;
        case WM_KVO_STATUS_NOTICE:
            NotifyInFrame(wParam, lParam);
            lResult = 0;
            return TRUE;
        default: break;
        }
        return SheetBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
    }

    CustomData* GetCustomDataObject() const { return m_pCustomData.get(); }
    bool IsReadOnlyControl() const { return m_bReadOnly; }
    bool ArePagesPending() const { return m_bPagesPending; }
    IExtension* GetExtension() const { return m_Connection.GetExtension(); }
    IInstrument* GetInstrument() const { return m_Connection.GetInstrument(); }

protected:
    virtual bool LoadCustomData(CKeyNode* node, CDataClass* data) { return data->Load(node); }
    virtual void SaveCustomData(CKeyNode* node, CDataClass* data) { data->Save(node); }
    // The module's pages, each appended with AddPage; false leaves the
    // pages pending for the next SetCustomData.
    virtual bool CreatePages() { return true; }
    virtual void ResetCustomData() {
        if (m_pCustomData) m_pCustomData->SetDefault();
    }
    // The runtime's notice to the control window (wParam, lParam).
    virtual void OnNotify(WPARAM, LPARAM) {}

    // Takes ownership; `shown` pages get a tab when the pages are shown.
    void AddPage(CHelpComPage* page, bool shown = true) { m_Pages.push_back({std::unique_ptr<CHelpComPage>(page), shown}); }

    // Tabs for the pages to be shown, in the order of AddPage; the others
    // leave the sheet.
    virtual void ShowPages(bool show) {
        int position = 0;
        for (auto& entry : m_Pages) {
            if (!entry.page) {
                KvoAssertFailed(L"COMExtensionProperty", __LINE__, L"*it");
                continue;
            }
            if (show && entry.shown) {
                if (!entry.inserted) {
                    entry.page->SetReadOnly(m_bReadOnly);
                    this->InsertPage(position, entry.page.get());
                    entry.inserted = true;
                }
                ++position;
            } else if (entry.inserted) {
                this->RemovePage(position);
                entry.inserted = false;
            }
        }
    }

    std::unique_ptr<CustomData> m_pCustomData;
    std::unique_ptr<CustomData> m_pOriginalCustomData;

private:
    struct PageEntry {
        std::unique_ptr<CHelpComPage> page;
        bool shown = true;
        bool inserted = false;
    };

    void NotifyInFrame(WPARAM wParam, LPARAM lParam) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        OnNotify(wParam, lParam);
    }

    COMExtensionConnection m_Connection;
    bool m_bPagesPending = true;
    bool m_bReadOnly = false;
    std::vector<PageEntry> m_Pages;
};
