/*
 * Hosts one in-place OLE control in a window of its own and plays the container for it. The
 * constructor makes the window and the site; host() then connects a control to the site and
 * activates it, and close() undoes that. While active, the control calls back into the site for
 * its window, rectangle and back colour, and the window records the WM_COMMAND messages that reach
 * it. Window procedure, site and host work on one shared state, which is how a colour set on the
 * host reaches the control.
 */
#include "kvo/station/control_host.h"

#include <atomic>

namespace kvo::station {

namespace {
constexpr const wchar_t* kContainerClass = L"KvoStationControlHost";
}  // namespace

// What the container window and the site share. The site may outlive the
// host (a control that keeps its site pointer a little longer), so it holds
// the state, not the host.
struct ControlHost::State {
    HWND container = nullptr;
    // In client coordinates of the container; used both as the activation rectangle and as the
    // clip rectangle.
    RECT position{};
    COLORREF backColor = 0;
    int backColorReads = 0;
    std::vector<Command> commands;
};

namespace {

LRESULT containerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null for messages that arrive during CreateWindowExW and again once the destructor has
    // cleared the slot, hence the check before recording.
    auto* state = reinterpret_cast<ControlHost::State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_COMMAND && state) state->commands.push_back({wParam, lParam});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool registerContainerClass() {
    // The static initializer runs once per process, so further hosts reuse the first result. If
    // RegisterClassW fails because the name is already taken, GetClassInfoW finds that class and
    // the result is still true.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = containerProc;
        // Win32 takes a system colour index plus one in place of a brush handle; the plus one
        // keeps index 0 distinct from a null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
        wc.lpszClassName = kContainerClass;
        WNDCLASSW existing{};
        return RegisterClassW(&wc) != 0 || GetClassInfoW(nullptr, kContainerClass, &existing);
    }();
    return registered;
}

}  // namespace

// The client site, in-place site and ambient properties of one hosted
// control. Only the host's thread calls it.
class ControlHost::Site final : public IOleClientSite, public IOleInPlaceSite, public IDispatch {
public:
    explicit Site(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    // Each base brings its own IUnknown, so the casts choose the pointer. IUnknown is answered
    // with the IOleClientSite one every time, as COM compares identities by that pointer.
    // IOleWindow is the base of IOleInPlaceSite and shares its pointer.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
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
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        // The count is copied because m_refs is gone after the delete.
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }

    // IOleClientSite: the station keeps no documents, so nothing to save.
    HRESULT SaveObject() override { return S_OK; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker** ppmk) override {
        if (ppmk) *ppmk = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetContainer(IOleContainer** ppContainer) override {
        if (ppContainer) *ppContainer = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleInPlaceSite: the container window is the in-place window.
    HRESULT GetWindow(HWND* phwnd) override {
        if (!phwnd) return E_POINTER;
        *phwnd = m_state->container;
        return *phwnd ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // S_FALSE is the refusal here: without a container window there is nothing to activate in.
    HRESULT CanInPlaceActivate() override { return m_state->container ? S_OK : S_FALSE; }
    HRESULT OnInPlaceActivate() override { return S_OK; }
    HRESULT OnUIActivate() override { return S_OK; }
    HRESULT GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                             LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo) override {
        if (ppFrame) *ppFrame = nullptr;  // no frame: the station merges no menus
        if (ppDoc) *ppDoc = nullptr;
        if (lprcPosRect) *lprcPosRect = m_state->position;
        if (lprcClipRect) *lprcClipRect = m_state->position;
        if (lpFrameInfo) {
            lpFrameInfo->fMDIApp = FALSE;
            lpFrameInfo->hwndFrame = m_state->container;
            lpFrameInfo->haccel = nullptr;
            lpFrameInfo->cAccelEntries = 0;
        }
        return S_OK;
    }
    HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT OnInPlaceDeactivate() override { return S_OK; }
    HRESULT DiscardUndoState() override { return S_OK; }
    HRESULT DeactivateAndUndo() override { return S_OK; }
    HRESULT OnPosRectChange(LPCRECT lprcPosRect) override {
        if (lprcPosRect) m_state->position = *lprcPosRect;
        return S_OK;
    }

    // IDispatch: the ambient properties. Only the back colour is answered.
    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** pptinfo) override {
        if (pptinfo) *pptinfo = nullptr;
        return DISP_E_BADINDEX;
    }
    // Ambient properties are asked for by their fixed DISPIDs, so no name needs resolving.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        if (dispid != DISPID_AMBIENT_BACKCOLOR) return DISP_E_MEMBERNOTFOUND;
        if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        if (!result) return E_POINTER;
        // Counts answered reads only; calls turned away above leave it unchanged.
        ++m_state->backColorReads;
        VariantInit(result);
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(m_state->backColor);
        return S_OK;
    }

private:
    // Private, so that a site can only live on the heap and end through Release().
    ~Site() = default;
    // Starts at one for the host that creates the site; ~ControlHost gives that reference back.
    std::atomic<ULONG> m_refs{1};
    std::shared_ptr<State> m_state;
};

ControlHost::ControlHost(COLORREF backColor, RECT position, SIZE clientSize)
    : m_state(std::make_shared<State>()) {
    m_state->backColor = backColor;
    m_state->position = position;
    if (registerContainerClass()) {
        // clientSize is the area inside the borders, so the frame is grown around it. If the
        // borders take 8 on each side, a width of 400 becomes -8 to 408, and the window is created
        // 416 wide.
        RECT frame{0, 0, clientSize.cx, clientSize.cy};
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
        m_state->container =
            CreateWindowExW(0, kContainerClass, L"Station", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
        if (m_state->container)
            SetWindowLongPtrW(m_state->container, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_state.get()));
    }
    m_site = new Site(m_state);
}

ControlHost::~ControlHost() {
    // The control goes first, while its site and parent window still exist. The site may survive
    // the Release() below if the control kept a reference; it then sees a null container.
    close();
    m_site->Release();
    if (m_state->container && IsWindow(m_state->container)) {
        // Cut the raw pointer before destroying, so messages sent during destruction no longer
        // touch the state.
        SetWindowLongPtrW(m_state->container, GWLP_USERDATA, 0);
        DestroyWindow(m_state->container);
    }
    m_state->container = nullptr;
}

HRESULT ControlHost::host(IUnknown* control) {
    if (!control) return E_POINTER;
    // One control at a time; close() makes room for another.
    if (m_control) return E_UNEXPECTED;
    if (!m_state->container) return E_FAIL;
    IOleObject* ole = nullptr;
    HRESULT hr = control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
    if (FAILED(hr) || !ole) return FAILED(hr) ? hr : E_NOINTERFACE;
    // The reference from QueryInterface is now owned by m_control. It is stored before the next
    // calls so that close() can undo a failure in either of them.
    m_control = ole;
    // The site must be set before the verb, since activation asks it for the parent window and
    // rectangle.
    hr = ole->SetClientSite(static_cast<IOleClientSite*>(m_site));
    if (SUCCEEDED(hr))
        hr = ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(m_site), 0,
                         m_state->container, &m_state->position);
    if (FAILED(hr)) close();
    return hr;
}

void ControlHost::close() {
    if (!m_control) return;
    IOleObject* ole = m_control;
    // Cleared first, so a nested or repeated close() returns at once.
    m_control = nullptr;
    ole->Close(OLECLOSE_NOSAVE);
    // Makes the control drop its reference to the site.
    ole->SetClientSite(nullptr);
    ole->Release();
}

HWND ControlHost::containerWindow() const { return m_state->container; }

HWND ControlHost::controlWindow() const {
    if (!m_control) return nullptr;
    IOleWindow* window = nullptr;
    if (FAILED(m_control->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window))) || !window)
        return nullptr;
    HWND hwnd = nullptr;
    if (FAILED(window->GetWindow(&hwnd))) hwnd = nullptr;
    window->Release();
    return hwnd;
}

bool ControlHost::forwardKey(MSG& msg) {
    if (!m_control) return false;
    if (HWND hwnd = controlWindow()) {
        // Sent, not posted: the control gets a pointer to the caller's MSG, valid only during this
        // call. An answer of 1 means consumed; any other falls through to the accelerator
        // interface.
        if (SendMessageW(hwnd, kForwardMessage, 0, reinterpret_cast<LPARAM>(&msg)) == 1) return true;
    }
    IOleInPlaceActiveObject* active = nullptr;
    if (FAILED(m_control->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active))) || !active)
        return false;
    HRESULT hr = active->TranslateAccelerator(&msg);
    active->Release();
    // S_FALSE means the key was not translated, so a SUCCEEDED test would be wrong here.
    return hr == S_OK;
}

bool ControlHost::pressKey(int virtualKey) {
    HWND target = GetFocus();
    if (!target) target = controlWindow();
    if (!target) return false;
    bool consumed = true;
    for (UINT message : {UINT(WM_KEYDOWN), UINT(WM_KEYUP)}) {
        MSG msg{target, message, static_cast<WPARAM>(virtualKey), 0, 0, {0, 0}};
        if (!forwardKey(msg)) {
            // Only the key-down decides the result: a key consumed on the way down but not on the
            // way up still returns true.
            if (message == WM_KEYDOWN) consumed = false;
            // Unconsumed keys take the usual message loop path. The WM_CHAR this may post stays in
            // the queue until the caller pumps messages.
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return consumed;
}

COLORREF ControlHost::backColor() const { return m_state->backColor; }

void ControlHost::setBackColor(COLORREF color) {
    // Stored before the notification, because the control may read the colour back through
    // Invoke() while being told.
    m_state->backColor = color;
    if (!m_control) return;
    IOleControl* control = nullptr;
    if (SUCCEEDED(m_control->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&control))) && control) {
        control->OnAmbientPropertyChange(DISPID_AMBIENT_BACKCOLOR);
        control->Release();
    }
}

int ControlHost::backColorReads() const { return m_state->backColorReads; }

std::vector<ControlHost::Command> ControlHost::containerCommands() const { return m_state->commands; }

}  // namespace kvo::station
