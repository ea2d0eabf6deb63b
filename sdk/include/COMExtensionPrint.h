// COMExtensionPrint: the print object of a station extension's custom data.
// The station connects it, hands it the custom data and runs its print
// cycle; every print step goes to the module print (a CSDKExtensionPrint)
// that PrintInit asks the module's factory for, by this class's own class
// identifier. A module whose factory makes no such print answers E_FAIL to
// PrintInit and SetCustomData and E_INVALIDARG to every print step.
//
// The extension and instrument windows are released on disconnection and,
// when the station never disconnects, when the object goes, as is a module
// print still held. Free-threaded ("Both"); the station makes one call at a
// time per object.
//
// Template arguments: as COMExtension's.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include <memory>

#include "COMEntryFrame.h"
#include "COMExtensionRegistry.h"
#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "HostPrintInfoExchange.h"
#include "COMExtensionConnection.h"
#include "COMNoObjectMethods.h"
#include "KvoExtensionHost_h.h"
#include "SDKPrint.h"

template <class T, const GUID* plibid, const CLSID* pclsid, const wchar_t* programName>
class ATL_NO_VTABLE COMExtensionPrint : public COMNoObjectMethods<IExtensionPrint>,
                                        public CComObjectRootEx<CComMultiThreadModel>,
                                        public CComCoClass<T, pclsid> {
public:
    COMExtensionPrint() = default;
    ~COMExtensionPrint() {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        m_pPrint.reset();
    }

    DECLARE_NOT_AGGREGATABLE(T)

    static HRESULT UpdateRegistry(BOOL bRegister) {
        return kvo::sdk::extension::UpdateRegistry(kvo::sdk::extension::kObjectScriptId, bRegister, *plibid, *pclsid,
                                                   programName, T::kClassNameId);
    }

    BEGIN_COM_MAP(COMExtensionPrint)
    COM_INTERFACE_ENTRY_IID(IID_IExtensionPrint, COMNoObjectMethods<IExtensionPrint>)
    END_COM_MAP()


    // ---- IExtensionPrint ---------------------------------------------------------------------
    // Keeps both windows (a reference each); both must be given.
    HRESULT OnConnection(IExtension* pExtension, IInstrument* pInstrument, IUnknown*, LONG, LONG, LONG, BSTR, LONG,
                         LONG*) override {
        SDK_PROLOGUE
        if (!pExtension || !pInstrument) return E_INVALIDARG;
        m_Connection.Keep(pExtension, pInstrument);
        return S_OK;
        SDK_EPILOGUE(L"COMExtensionPrint")
    }
    HRESULT OnDisconnection(LONG, LONG, BSTR) override {
        SDK_PROLOGUE
        m_Connection.Release();
        return E_NOTIMPL;
        SDK_EPILOGUE(L"COMExtensionPrint")
    }
    // The data is the station's key tree; the print keeps a copy.
    HRESULT SetCustomData(BSTR Signature, BSTR DataName, BSTR Description, BYTE* pDbTreeData) override {
        SDK_PROLOGUE
        if (!m_pPrint) return E_FAIL;
        if (!Signature || !DataName || !Description || !pDbTreeData) return E_INVALIDARG;
        m_pPrint->SetCustomData(Signature, DataName, Description, reinterpret_cast<const CKeyNode*>(pDbTreeData));
        return S_OK;
        SDK_EPILOGUE(L"COMExtensionPrint")
    }
    HRESULT PrintInit(LONG nID, HWND__* hWndParent) override {
        SDK_PROLOGUE
        if (!hWndParent) return E_INVALIDARG;
        if (!m_pPrint) {
            CCtrlApp* app = GetCtrlApp();
            IControlModuleFactory* factory = app ? app->GetFactory() : nullptr;
            std::unique_ptr<CSDKPrint> made(factory ? factory->CreatePrint(hWndParent, *pclsid, nID) : nullptr);
            // Only an extension print will do.
            if (dynamic_cast<CSDKExtensionPrint*>(made.get()))
                m_pPrint.reset(static_cast<CSDKExtensionPrint*>(made.release()));
        }
        return m_pPrint ? S_OK : E_FAIL;
        SDK_EPILOGUE(L"COMExtensionPrint")
    }
    HRESULT PrintDone() override {
        SDK_PROLOGUE
        m_pPrint.reset();
        return S_OK;
        SDK_EPILOGUE(L"COMExtensionPrint")
    }
    HRESULT GetPrintRect(UINT nPage, RECT* rectPrint) override {
        return Forward(rectPrint, [&] { m_pPrint->GetPrintRect(nPage, rectPrint); });
    }
    HRESULT SetPrintRect(UINT nPage, RECT* rectPrint, RECT* rectDraw) override {
        return Forward(rectPrint && rectDraw, [&] { m_pPrint->SetPrintRect(nPage, rectPrint, rectDraw); });
    }
    HRESULT MovePrintRect(UINT nPage, POINT* movePrint) override {
        return Forward(movePrint, [&] { m_pPrint->MovePrintRect(nPage, movePrint); });
    }
    HRESULT GetEndOffset(POINT* LastPoint) override {
        return Forward(LastPoint, [&] { *LastPoint = m_pPrint->GetEndOffset(); });
    }
    HRESULT GetLastPage(UINT* nLastPage) override {
        return Forward(nLastPage, [&] { *nLastPage = m_pPrint->GetLastPage(); });
    }
    HRESULT ValidPrintRect(UINT nPage, RECT* rectOld, RECT* rectNew, RECT* rectRes) override {
        return Forward(rectOld && rectNew && rectRes,
                       [&] { *rectRes = m_pPrint->ValidPrintRect(nPage, rectOld, rectNew); });
    }
    HRESULT PrintLayoutChange(CDC* pDC, HostPrintInfo* pInfo) override {
        return ForwardInfo(pDC, pInfo, [&](CPrintInfo& info) { m_pPrint->PrintLayoutChange(pDC, &info); });
    }
    HRESULT IsModified(UINT* nRet) override {
        return Forward(nRet, [&] { *nRet = m_pPrint->IsModified() ? 1u : 0u; });
    }
    HRESULT OnPMPreparePrinting(HostPrintInfo* pInfo) override {
        SDK_PROLOGUE
        if (!m_pPrint || !pInfo) return E_INVALIDARG;
        CPrintInfo info;
        PrintInfoFromHost(*pInfo, info);
        if (!m_pPrint->OnPMPreparePrinting(&info)) return E_FAIL;
        PrintInfoToHost(*pInfo, info);
        return S_OK;
        SDK_EPILOGUE(L"COMExtensionPrint")
    }
    HRESULT GetMinSize(CDC* pDC, HostPrintInfo* pInfo, SIZE* sizeRet) override {
        if (!sizeRet) return E_INVALIDARG;
        return ForwardInfo(pDC, pInfo, [&](CPrintInfo& info) { *sizeRet = m_pPrint->GetMinSize(pDC, &info); });
    }
    HRESULT OnPMBeginPrinting(CDC* pDC, HostPrintInfo* pInfo) override {
        return ForwardInfo(pDC, pInfo, [&](CPrintInfo& info) { m_pPrint->OnPMBeginPrinting(pDC, &info); });
    }
    HRESULT OnPMPrint(CDC* pDC, HostPrintInfo* pInfo) override {
        return ForwardInfo(pDC, pInfo, [&](CPrintInfo& info) { m_pPrint->OnPMPrint(pDC, &info); });
    }
    // Only the print object is required: the print ends also without a
    // device context or a record.
    HRESULT OnPMEndPrinting(CDC* pDC, HostPrintInfo* pInfo) override {
        SDK_PROLOGUE
        if (!m_pPrint) return E_INVALIDARG;
        CPrintInfo info;
        if (pInfo) PrintInfoFromHost(*pInfo, info);
        m_pPrint->OnPMEndPrinting(pDC, pInfo ? &info : nullptr);
        if (pInfo) PrintInfoToHost(*pInfo, info);
        return S_OK;
        SDK_EPILOGUE(L"COMExtensionPrint")
    }
    HRESULT SetPrintFont(INT nIndex, LOGFONT* Font) override {
        SDK_PROLOGUE
        if (!m_pPrint) return E_INVALIDARG;
        return m_pPrint->SetPrintFont(nIndex, Font) ? S_OK : E_INVALIDARG;
        SDK_EPILOGUE(L"COMExtensionPrint")
    }

    CSDKExtensionPrint* GetPrint() const { return m_pPrint.get(); }

protected:
    // A print step: E_INVALIDARG without the print object or an argument.
    template <class Call>
    HRESULT Forward(bool argumentsGiven, Call call) {
        SDK_PROLOGUE
        if (!m_pPrint || !argumentsGiven) return E_INVALIDARG;
        call();
        return S_OK;
        SDK_EPILOGUE(L"COMExtensionPrint")
    }
    // A print step with the station's record, copied back after the step.
    template <class Call>
    HRESULT ForwardInfo(CDC* pDC, HostPrintInfo* pInfo, Call call) {
        return Forward(pDC && pInfo, [&] {
            CPrintInfo info;
            PrintInfoFromHost(*pInfo, info);
            call(info);
            PrintInfoToHost(*pInfo, info);
        });
    }

    COMExtensionConnection m_Connection;
    std::unique_ptr<CSDKExtensionPrint> m_pPrint;
};
