// Shared pieces of the window-framework tests: the module object with a
// resource image of its own, a container window that records commands, and
// a client site that answers the ambient back colour.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>

#include "kvo/user/drive.h"
#include "kvo/win/resource.h"

namespace atltest {

// Ties the two halves of testModule() together: the module is initialised with this instance and
// the resource image is registered under it, so the framework's template lookups end up in that
// image.
inline const HINSTANCE kInstance = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x7B000000));

// The dialog ids become WORD resource ids and the control ids travel in the low word of
// WM_COMMAND's wParam, so new values must fit into 16 bits.
enum : int {
    IDD_PANEL = 3100,   // the composite control's dialog
    IDD_ASK = 3101,     // a modal dialog
    IDD_MISSING = 3199, // in no image
    IDC_FIRST = 1001,   // push button, first tab stop
    IDC_EDIT = 1002,
    IDC_LAST = 1003,    // push button, last tab stop
};

// Builds one template entry. Position and size are in dialog units, not pixels. Visible and child
// styles are added here, so callers pass just what is particular to the control.
inline kvo::res::DialogControl control(const wchar_t* cls, const wchar_t* text, int id, DWORD style, short x, short y,
                                       short cx, short cy) {
    kvo::res::DialogControl c;
    c.className = cls;
    c.text = text;
    c.id = static_cast<DWORD>(id);
    c.style = style | WS_VISIBLE | WS_CHILD;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    return c;
}

// Panel 200 x 100 dialog units (300 x 163 pixels): two buttons around an edit.
inline kvo::res::DialogTemplate panelTemplate() {
    kvo::res::DialogTemplate t;
    // A child style lets the panel be created inside the container window, and DS_CONTROL makes it
    // behave as a part of its parent when the keyboard moves between controls.
    t.style = WS_CHILD | DS_CONTROL;
    t.cx = 200;
    t.cy = 100;
    // The order of the entries is the tab order. The keyboard test relies on First, Edit, Last:
    // Tab on Last and Shift+Tab on First have to leave the control.
    t.controls = {
        control(L"BUTTON", L"&First", IDC_FIRST, BS_PUSHBUTTON | WS_TABSTOP, 5, 5, 50, 14),
        control(L"EDIT", L"", IDC_EDIT, WS_TABSTOP | WS_BORDER, 5, 25, 100, 12),
        control(L"BUTTON", L"Last", IDC_LAST, BS_PUSHBUTTON | WS_TABSTOP, 5, 45, 50, 14),
    };
    return t;
}

inline kvo::res::DialogTemplate askTemplate() {
    kvo::res::DialogTemplate t;
    // A popup with a caption, unlike the panel, because this dialog runs on its own and has no
    // container to sit in.
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    t.cx = 100;
    t.cy = 40;
    t.caption = L"Ask";
    t.controls = {
        control(L"BUTTON", L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 5, 20, 40, 14),
        control(L"BUTTON", L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 50, 20, 40, 14),
    };
    return t;
}

// The test program's module object, started once with its own resources.
inline CComModule& testModule() {
    // The initialiser runs on the first call, whichever test makes it, and later calls return the
    // same object. The module is never deleted, so it outlives every window and control of the
    // tests.
    static CComModule* module = [] {
        auto* m = new CComModule;
        // Holds nothing but the null entry that ends an object map, since the tests create their
        // objects directly. It is static because the module keeps using the map after Init
        // returns.
        static _ATL_OBJMAP_ENTRY none[] = {{nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr}};
        m->Init(none, kInstance);
        kvo::res::ResourceImageBuilder builder;
        builder.add(kvo::res::ResId(RT_DIALOG), kvo::res::ResId(WORD(IDD_PANEL)), 0, panelTemplate().encode());
        builder.add(kvo::res::ResId(RT_DIALOG), kvo::res::ResId(WORD(IDD_ASK)), 0, askTemplate().encode());
        // The image is built and parsed in memory and registered under the instance given to Init.
        // IDD_MISSING is deliberately not among its entries, so that a failed lookup can be
        // tested.
        kvo::res::registerImage(kInstance, kvo::res::ResourceImage::parse(builder.build()));
        return m;
    }();
    return *module;
}

// A top-level window whose procedure records WM_COMMAND (wParam, lParam).
struct Container {
    struct Command {
        WPARAM wParam;
        LPARAM lParam;
    };
    // Shared by all containers, because the window procedure is a static function with no object
    // to hand. The constructor empties it, so a test sees the commands of its own container.
    static std::vector<Command>& commands() {
        static std::vector<Command> c;
        return c;
    }
    static LRESULT proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_COMMAND) commands().push_back({wp, lp});
        return DefWindowProcW(h, msg, wp, lp);
    }
    Container() {
        // A window class name can be registered once per process, while a container is made for
        // each test; the static keeps the first result for all later ones.
        static bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = proc;
            wc.lpszClassName = L"AtlTestContainer";
            return RegisterClassW(&wc) != 0;
        }();
        // Not an ASSERT, which returns from the enclosing function and so cannot be used in a
        // constructor.
        EXPECT_TRUE(registered);
        commands().clear();
        // Visible, because IsWindowVisible on the control's window also depends on its parents. At
        // 640 x 480 it has room for the site's rectangle.
        hwnd = CreateWindowExW(0, L"AtlTestContainer", L"container", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480,
                               nullptr, nullptr, nullptr, nullptr);
    }
    ~Container() {
        // A test may already have destroyed the window, so the handle is checked first.
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    // A copy would hold the same handle, and both destructors would try to destroy the window.
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    HWND hwnd = nullptr;
};

// A client site with an in-place site (the container window above) and an
// ambient IDispatch that answers the back colour and counts the reads.
class TestSite : public IOleClientSite, public IOleInPlaceSite, public IDispatch {
public:
    explicit TestSite(HWND window, OLE_COLOR back = RGB(10, 20, 30)) : m_window(window), m_back(back) {}
    virtual ~TestSite() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The class has three interface bases, each with an IUnknown of its own. Identity requires
        // one fixed answer for IID_IUnknown, so it goes through the client-site branch, and each
        // cast adjusts the pointer to its base.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
            *ppv = static_cast<IOleClientSite*>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceSite) || IsEqualIID(riid, IID_IOleWindow))
            *ppv = static_cast<IOleInPlaceSite*>(this);
        else if (IsEqualIID(riid, IID_IDispatch))
            *ppv = static_cast<IDispatch*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_ref); }
    ULONG Release() override {
        // The count is copied first because the member is gone once the object has deleted itself.
        ULONG n = static_cast<ULONG>(--m_ref);
        if (n == 0) delete this;
        return n;
    }

    // IOleClientSite
    HRESULT SaveObject() override { return S_OK; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetContainer(IOleContainer** pp) override {
        if (pp) *pp = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT ShowObject() override {
        ++shown;
        return S_OK;
    }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT GetWindow(HWND* phwnd) override {
        if (!phwnd) return E_POINTER;
        *phwnd = m_window;
        return m_window ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // Tests set the answer: S_OK allows activation, S_FALSE declines it, and an error code stands
    // for a site that fails.
    HRESULT CanInPlaceActivate() override { return canActivate; }
    HRESULT OnInPlaceActivate() override {
        ++activations;
        return S_OK;
    }
    HRESULT OnUIActivate() override { return S_OK; }
    // Offers neither a frame nor a document window and still succeeds. The clip rectangle equals
    // the position, so the control is not cut.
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
    HRESULT OnInPlaceDeactivate() override {
        ++deactivations;
        return S_OK;
    }
    HRESULT DiscardUndoState() override { return S_OK; }
    HRESULT DeactivateAndUndo() override { return S_OK; }
    HRESULT OnPosRectChange(LPCRECT) override { return S_OK; }

    // IDispatch: the ambient properties
    HRESULT GetTypeInfoCount(UINT* n) override {
        if (n) *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
        // Reading the back colour is the one ambient property served. Other ids, and attempts to
        // set this one, are refused before the counter is touched, so backColorReads counts
        // genuine reads.
        if (id != DISPID_AMBIENT_BACKCOLOR || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        ++backColorReads;
        if (!result) return E_POINTER;
        // The result is an out parameter that may hold anything on entry, so it is initialised,
        // not cleared.
        VariantInit(result);
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(m_back);
        return S_OK;
    }

    HRESULT canActivate = S_OK;
    // 300 x 163 pixels with its corner at (10, 20): the panel template's exact size, so activation
    // at this place needs no resizing.
    RECT position{10, 20, 310, 183};
    int shown = 0;
    int activations = 0;
    int deactivations = 0;
    int backColorReads = 0;

private:
    long m_ref = 1;
    HWND m_window;
    OLE_COLOR m_back;
};

}  // namespace atltest
