// Shared pieces of the frame tests: the executable's ATL module and
// application object, a container window that records the commands it gets,
// a client site whose in-place window is that container, and hosting of a
// control the way the station does it (SetClientSite, then in-place
// activation).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <afxwin.h>
#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>

#include "CtrlApp.h"
#include "kvo/user/drive.h"

namespace frametest {

// The module object and the application of the test executable (made once;
// the controls' help and resources go through them).
inline void startModule() {
    static const bool started = [] {
        static CComModule module;
        static _ATL_OBJMAP_ENTRY none[] = {{nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr}};
        module.Init(none, AfxGetInstanceHandle());
        if (!GetCtrlApp()) {
            static CCtrlApp app(L"FrameTests");
        }
        return true;
    }();
    (void)started;
}

// A top-level window that records the WM_COMMAND messages it receives.
class Container {
public:
    struct Command {
        WPARAM wParam;
        LPARAM lParam;
    };
    Container() {
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &Container::proc;
            wc.lpszClassName = L"FrameTestContainer";
            return RegisterClassW(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        commands().clear();
        hwnd = CreateWindowExW(0, L"FrameTestContainer", L"container", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600,
                               nullptr, nullptr, nullptr, nullptr);
    }
    ~Container() {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    static std::vector<Command>& commands() {
        static std::vector<Command> c;
        return c;
    }
    HWND hwnd = nullptr;

private:
    static LRESULT proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_COMMAND) commands().push_back({wp, lp});
        return DefWindowProcW(h, msg, wp, lp);
    }
};

// The client site: an in-place site whose window is the container.
class Site : public IOleClientSite, public IOleInPlaceSite {
public:
    explicit Site(HWND window) : m_window(window) {}
    virtual ~Site() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
            *ppv = static_cast<IOleClientSite*>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceSite) || IsEqualIID(riid, IID_IOleWindow))
            *ppv = static_cast<IOleInPlaceSite*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_ref); }
    ULONG Release() override {
        ULONG n = static_cast<ULONG>(--m_ref);
        if (n == 0) delete this;
        return n;
    }
    HRESULT SaveObject() override { return S_OK; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetContainer(IOleContainer** pp) override {
        if (pp) *pp = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
    HRESULT GetWindow(HWND* phwnd) override {
        if (!phwnd) return E_POINTER;
        *phwnd = m_window;
        return m_window ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT CanInPlaceActivate() override { return S_OK; }
    HRESULT OnInPlaceActivate() override { return S_OK; }
    HRESULT OnUIActivate() override { return S_OK; }
    HRESULT GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT pos, LPRECT clip,
                             LPOLEINPLACEFRAMEINFO) override {
        if (ppFrame) *ppFrame = nullptr;
        if (ppDoc) *ppDoc = nullptr;
        if (pos) *pos = position;
        if (clip) *clip = position;
        return S_OK;
    }
    HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT OnInPlaceDeactivate() override { return S_OK; }
    HRESULT DiscardUndoState() override { return S_OK; }
    HRESULT DeactivateAndUndo() override { return S_OK; }
    HRESULT OnPosRectChange(LPCRECT) override { return S_OK; }

    RECT position{10, 10, 610, 410};

private:
    long m_ref = 1;
    HWND m_window;
};

// A control of class C (a CComObject) hosted in a fresh container; closed
// and released when the host goes, and no window may be left behind.
template <class C>
class Hosted {
public:
    Hosted() {
        startModule();
        m_baseline = kvo::user::windowCount();
        container = std::make_unique<Container>();
        EXPECT_TRUE(SUCCEEDED(CComObject<C>::CreateInstance(&control)));
        control->AddRef();
        site = new Site(container->hwnd);
    }
    ~Hosted() {
        CComPtr<IOleObject> ole;
        control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
        ole->Close(OLECLOSE_NOSAVE);
        ole->SetClientSite(nullptr);
        ole.Release();
        control->Release();
        site->Release();
        container.reset();
        kvo::user::drive::pump();
        EXPECT_EQ(kvo::user::windowCount(), m_baseline) << "windows left behind";
    }
    Hosted(const Hosted&) = delete;
    Hosted& operator=(const Hosted&) = delete;

    // In-place activation as the station does it.
    HRESULT activate() {
        CComPtr<IOleObject> ole;
        control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
        HRESULT hr = ole->SetClientSite(site);
        if (FAILED(hr)) return hr;
        return ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, container->hwnd, &site->position);
    }
    HWND window() const { return control->m_hWnd; }

    std::unique_ptr<Container> container;
    CComObject<C>* control = nullptr;
    Site* site = nullptr;

private:
    std::size_t m_baseline = 0;
};

// A test control class T over a window base (the composite control or the
// sheet), with the ATL interfaces a hosted control answers the station.
template <class T, template <class> class Window, const CLSID* pclsid>
class ATL_NO_VTABLE FrameControl : public CComObjectRootEx<CComSingleThreadModel>,
                                   public Window<T>,
                                   public IOleControlImpl<T>,
                                   public IOleObjectImpl<T>,
                                   public IOleInPlaceActiveObjectImpl<T>,
                                   public IViewObjectExImpl<T>,
                                   public IOleInPlaceObjectWindowlessImpl<T>,
                                   public CComCoClass<T, pclsid> {
public:
    FrameControl() { this->m_bWindowOnly = TRUE; }

    BEGIN_COM_MAP(FrameControl)
    COM_INTERFACE_ENTRY(IViewObjectEx)
    COM_INTERFACE_ENTRY(IViewObject2)
    COM_INTERFACE_ENTRY(IViewObject)
    COM_INTERFACE_ENTRY(IOleInPlaceObjectWindowless)
    COM_INTERFACE_ENTRY(IOleInPlaceObject)
    COM_INTERFACE_ENTRY2(IOleWindow, IOleInPlaceObjectWindowless)
    COM_INTERFACE_ENTRY(IOleInPlaceActiveObject)
    COM_INTERFACE_ENTRY(IOleControl)
    COM_INTERFACE_ENTRY(IOleObject)
    END_COM_MAP()
};

// The captions of the tab control `id` in a hosted control's window (a
// property control's sheet: one tab per page).
inline std::vector<std::wstring> tabTexts(HWND control, int id) {
    std::vector<std::wstring> texts;
    HWND tab = ::GetDlgItem(control, id);
    const int count = static_cast<int>(::SendMessage(tab, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        ::SendMessageW(tab, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        texts.emplace_back(text);
    }
    return texts;
}

}  // namespace frametest
