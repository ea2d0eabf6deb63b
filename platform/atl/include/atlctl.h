// Controls: CComControlBase with the in-place activation a container drives
// (IOleObject::SetClientSite, DoVerb), CComControl, CComCompositeControl
// (a control whose window is a dialog from a resource template), and the
// implementations of the control interfaces a container asks for.
//
// Where nothing else is asked of them, the interfaces answer as the
// framework they stand in for answers: unsupported entries give E_NOTIMPL,
// IOleControl::GetControlInfo among them. Controls here always run in their
// own window (windowless activation does not exist in this system), and the
// extents are HIMETRIC at the window system's 96 dots per inch.
#pragma once

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <new>
#include <vector>

#include "atlcom.h"
#include "atlhost.h"
#include "atlwin.h"
#include "kvo/user/user.h"
#include "kvo/win/resource.h"
#include "olectl.h"

#ifndef _ATL_VER
// IPersistStreamInitImpl writes this value at the start of each stream it saves and refuses a
// stream whose word is higher. Raising it makes builds with the lower value reject the new
// streams. A value defined before this header is included wins.
#define _ATL_VER 0x0300
#endif

// ---- HIMETRIC --------------------------------------------------------------------

#define HIMETRIC_PER_INCH 2540

namespace kvo::atl {
// The screen's dots per inch (the window system's fixed 96 when the
// screen device answers nothing).
inline int screenPixelsPerInch(int index) {
    // index is LOGPIXELSX or LOGPIXELSY. The screen device context is borrowed for one query and
    // must go back through ReleaseDC. With no device context, ppi stays 0 and takes the same
    // fallback as a query that answers 0.
    HDC screen = ::GetDC(nullptr);
    int ppi = screen ? ::GetDeviceCaps(screen, index) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return ppi > 0 ? ppi : 96;
}
}  // namespace kvo::atl

inline void AtlHiMetricToPixel(const SIZEL* lpSizeInHiMetric, LPSIZEL lpSizeInPix) {
    // MulDiv keeps a 64-bit intermediate product and rounds to the nearest whole number. At 96
    // dots per inch, 5080 HIMETRIC gives 96 * 5080 / 2540 = 192 pixels. Each axis uses its own
    // resolution. Neither pointer is checked for null.
    lpSizeInPix->cx = ::MulDiv(kvo::atl::screenPixelsPerInch(LOGPIXELSX), lpSizeInHiMetric->cx, HIMETRIC_PER_INCH);
    lpSizeInPix->cy = ::MulDiv(kvo::atl::screenPixelsPerInch(LOGPIXELSY), lpSizeInHiMetric->cy, HIMETRIC_PER_INCH);
}

inline void AtlPixelToHiMetric(const SIZEL* lpSizeInPix, LPSIZEL lpSizeInHiMetric) {
    // The inverse of AtlHiMetricToPixel, up to rounding: at 96 dots per inch, 100 pixels give 2540
    // * 100 / 96 = 2645.8, rounded to 2646, and 2646 converts back to 100 pixels.
    lpSizeInHiMetric->cx = ::MulDiv(HIMETRIC_PER_INCH, lpSizeInPix->cx, kvo::atl::screenPixelsPerInch(LOGPIXELSX));
    lpSizeInHiMetric->cy = ::MulDiv(HIMETRIC_PER_INCH, lpSizeInPix->cy, kvo::atl::screenPixelsPerInch(LOGPIXELSY));
}

// ---- drawing ------------------------------------------------------------------------

struct ATL_DRAWINFO {
    // One drawing request as OnDraw receives it. OnPaint and IViewObject_Draw both start from a
    // zeroed record, so whatever they don't set reads as null or FALSE. The rectangle pointers are
    // borrowed from the caller and are valid only during the call.
    UINT cbSize;
    DWORD dwDrawAspect;
    LONG lindex;
    DVTARGETDEVICE* ptd;
    HDC hicTargetDev;
    HDC hdcDraw;
    const RECTL* prcBounds;   // rectangle in which to draw
    const RECTL* prcWBounds;  // window extent (metafiles)
    BOOL bOptimize;
    BOOL bZoomed;
    BOOL bRectInHimetric;
    // The zoom is ZoomNum / ZoomDen on each axis. Both callers here set 1/1, so the denominators
    // are never zero for OnDraw.
    SIZEL ZoomNum;
    SIZEL ZoomDen;
};

// ---- advise sinks ------------------------------------------------------------------

namespace kvo::atl {
// The sinks a control's IOleObject::Advise and IDataObject::DAdvise
// collect, with the cookies of a connection point (slot + 1).
class AdviseSinks {
public:
    AdviseSinks() = default;
    // The array holds counted references that the destructor releases, so a copy would release
    // each of them a second time.
    AdviseSinks(const AdviseSinks&) = delete;
    AdviseSinks& operator=(const AdviseSinks&) = delete;
    ~AdviseSinks() {
        for (IUnknown** pp = m_sinks.begin(); pp < m_sinks.end(); ++pp)
            if (*pp) (*pp)->Release();
    }
    // On success the list holds one reference to the sink, which Unadvise or the destructor gives
    // back. The cookie is zeroed first, so a caller that ignores the error still holds a value
    // that stands for no connection.
    HRESULT Advise(IAdviseSink* sink, DWORD* cookie) {
        if (!cookie) return E_POINTER;
        *cookie = 0;
        if (!sink) return E_INVALIDARG;
        DWORD c = m_sinks.Add(sink);
        if (c == 0) return E_OUTOFMEMORY;
        // The reference is taken only once the array has accepted the pointer, so the
        // out-of-memory return above has nothing to undo.
        sink->AddRef();
        *cookie = c;
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) {
        // The pointer is fetched before Remove empties the slot, as it is still needed for the
        // Release. An unknown or already removed cookie ends in OLE_E_NOCONNECTION without
        // releasing anything.
        IUnknown* p = m_sinks.GetUnknown(cookie);
        if (!p || !m_sinks.Remove(cookie)) return OLE_E_NOCONNECTION;
        p->Release();
        return S_OK;
    }
    // Calls f on each sink; sinks advised or removed during the walk are
    // seen on the next one (the walk works on a snapshot).
    template <class F>
    void ForEach(F f) {
        // Each sink in the snapshot gets its own reference. A sink may therefore call Unadvise on
        // itself or on another from inside f: the array changes, but the pointers still to be
        // visited stay alive until their turn has passed.
        std::vector<IAdviseSink*> snapshot;
        for (IUnknown** pp = m_sinks.begin(); pp < m_sinks.end(); ++pp)
            if (*pp) {
                (*pp)->AddRef();
                // The downcast is valid because Advise takes only IAdviseSink pointers and stores
                // them converted to IUnknown, without a QueryInterface in between.
                snapshot.push_back(static_cast<IAdviseSink*>(*pp));
            }
        for (IAdviseSink* s : snapshot) {
            f(s);
            s->Release();
        }
    }
    // Scans the slots instead of relying on the array's size, since removed entries can leave null
    // slots behind.
    bool Empty() {
        for (IUnknown** pp = m_sinks.begin(); pp < m_sinks.end(); ++pp)
            if (*pp) return false;
        return true;
    }

private:
    CComDynamicUnkArray m_sinks;
};
}  // namespace kvo::atl

// Put this in the control class. IOleObjectImpl::GetMiscStatus calls T::_GetMiscStatus(), so the
// static function defined here hides the one in CComControlBase that returns 0. The choice is made
// at compile time, with no virtual call.
#define DECLARE_OLEMISC_STATUS(x) \
    static DWORD _GetMiscStatus() { return (x); }
// Works like DECLARE_OLEMISC_STATUS, but is read by IViewObjectExImpl::GetViewStatus; without it a
// control reports a view status of 0.
#define DECLARE_VIEW_STATUS(statusFlags) \
    static DWORD _GetViewStatus() { return (statusFlags); }

// ---- CComControlBase ---------------------------------------------------------------

class CComControlBase {
public:
    // State and behaviour shared by controls, kept apart from the interface templates, which
    // forward to it through T. h is the window class's own handle member, held by reference:
    // creating or clearing the window on either side is seen on both. The referenced handle must
    // live as long as this object.
    explicit CComControlBase(HWND& h) : m_hWndCD(h) {
        // Two inches square until the control or its container says more.
        m_sizeExtent.cx = 2 * HIMETRIC_PER_INCH;
        m_sizeExtent.cy = 2 * HIMETRIC_PER_INCH;
        // Natural and current extent start equal at 5080 x 5080 HIMETRIC, which is 192 x 192
        // pixels at 96 dots per inch. A control with m_bAutoSize set must store its real size in
        // both, or SetExtent will accept only this default.
        m_sizeNatural = m_sizeExtent;
        m_rcPos = RECT{0, 0, 0, 0};
    }
    virtual ~CComControlBase() = default;
    CComControlBase(const CComControlBase&) = delete;
    CComControlBase& operator=(const CComControlBase&) = delete;

    static DWORD _GetMiscStatus() { return 0; }
    static DWORD _GetViewStatus() { return 0; }

    virtual HWND CreateControlWindow(HWND hWndParent, RECT& rcPos) = 0;
    // Asks the complete object for an interface. The methods below use it to reach
    // IOleInPlaceObject or IOleObject instead of calling their own helpers directly, so an
    // override in the control class takes part.
    virtual HRESULT ControlQueryInterface(const IID& iid, void** ppv) = 0;
    // The common path for painting a window and for IViewObject::Draw. Override OnDraw for
    // ordinary drawing; override this one only to take over the device context handling as well.
    virtual HRESULT OnDrawAdvanced(ATL_DRAWINFO& di) {
        if (!di.hdcDraw || !di.prcBounds) return E_INVALIDARG;
        // The drawing code sees device units from the bounds' origin.
        int saved = ::SaveDC(di.hdcDraw);
        HRESULT hr = OnDraw(di);
        // Whatever OnDraw selected or changed in the device context is undone here, which matters
        // when the context belongs to the container. SaveDC returns 0 when it fails, and then
        // there is no saved state to go back to.
        if (saved) ::RestoreDC(di.hdcDraw, saved);
        return hr;
    }
    virtual HRESULT OnDraw(ATL_DRAWINFO& /*di*/) { return S_OK; }

    // ---- ambient properties: read through the client site's IDispatch
    HRESULT GetAmbientProperty(DISPID dispid, VARIANT& var) {
        // The dispatch pointer is null before a site is set and when the site has no IDispatch.
        // Callers must treat that failure as "the container does not say" and use their own
        // default.
        if (!m_spAmbientDispatch) return E_FAIL;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        return m_spAmbientDispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &var,
                                           nullptr, nullptr);
    }
    HRESULT GetAmbientBackColor(OLE_COLOR& BackColor) {
        BackColor = 0;
        CComVariant var;
        HRESULT hr = GetAmbientProperty(DISPID_AMBIENT_BACKCOLOR, var);
        if (SUCCEEDED(hr)) {
            // VT_UI4 is accepted as it stands, because a system colour such as 0x80000005 is too
            // large for a signed LONG and ChangeType would report an overflow. The two types share
            // the same 32 bits of the union, so reading lVal keeps the value.
            if (var.vt != VT_I4 && var.vt != VT_UI4 && FAILED(var.ChangeType(VT_I4))) return DISP_E_TYPEMISMATCH;
            BackColor = static_cast<OLE_COLOR>(var.lVal);
        }
        return hr;
    }
    HRESULT GetAmbientForeColor(OLE_COLOR& ForeColor) {
        ForeColor = 0;
        CComVariant var;
        HRESULT hr = GetAmbientProperty(DISPID_AMBIENT_FORECOLOR, var);
        if (SUCCEEDED(hr)) {
            // As for the back colour, both 32-bit integer types are taken bit for bit and anything
            // else has to convert to VT_I4. ForeColor is 0 when the call fails.
            if (var.vt != VT_I4 && var.vt != VT_UI4 && FAILED(var.ChangeType(VT_I4))) return DISP_E_TYPEMISMATCH;
            ForeColor = static_cast<OLE_COLOR>(var.lVal);
        }
        return hr;
    }
    // On failure bUserMode keeps the value the caller put in, unlike the colour getters, which
    // zero theirs. OnMouseActivate presets it to TRUE.
    HRESULT GetAmbientUserMode(BOOL& bUserMode) {
        CComVariant var;
        HRESULT hr = GetAmbientProperty(DISPID_AMBIENT_USERMODE, var);
        if (SUCCEEDED(hr)) {
            if (var.vt != VT_BOOL && FAILED(var.ChangeType(VT_BOOL))) return DISP_E_TYPEMISMATCH;
            // VARIANT_TRUE is -1, not 1, so the value is compared with VARIANT_FALSE rather than
            // copied into the BOOL.
            bUserMode = var.boolVal != VARIANT_FALSE;
        }
        return hr;
    }

    // ---- IOleObject
    HRESULT IOleObject_SetClientSite(IOleClientSite* pClientSite) {
        // The site is held with a counted reference, and the site usually holds the control too.
        // The container breaks that cycle by setting a null site, which also drops the ambient
        // dispatch below.
        m_spClientSite = pClientSite;
        // The old pointer has to be released first, because QueryInterface writes straight into
        // the raw member p and would overwrite a held reference. A site without IDispatch simply
        // leaves the ambient properties unavailable.
        m_spAmbientDispatch.Release();
        if (m_spClientSite)
            m_spClientSite->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_spAmbientDispatch.p));
        return S_OK;
    }
    HRESULT IOleObject_GetClientSite(IOleClientSite** ppClientSite) {
        if (!ppClientSite) return E_POINTER;
        *ppClientSite = m_spClientSite;
        // The returned pointer carries its own reference for the caller. A control without a site
        // answers S_OK with a null pointer.
        if (*ppClientSite) (*ppClientSite)->AddRef();
        return S_OK;
    }
    HRESULT IOleObject_Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) {
        return m_oleAdvise.Advise(pAdvSink, pdwConnection);
    }
    HRESULT IOleObject_Close(DWORD dwSaveOption) {
        CComPtr<IOleInPlaceObject> pIPO;
        ControlQueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&pIPO));
        // Deactivation goes through the interface and comes first, while the sites are still held,
        // because it has to notify them. If it fails, Close stops here and the control keeps its
        // state.
        if (m_bInPlaceActive && pIPO) {
            HRESULT hr = pIPO->InPlaceDeactivate();
            if (FAILED(hr)) return hr;
        }
        // After a normal deactivation the handle is already null. This branch handles a window
        // that exists while the control is not in-place active.
        if (m_hWndCD) {
            if (m_spClientSite) m_spClientSite->OnShowWindow(FALSE);
            if (::IsWindow(m_hWndCD)) ::DestroyWindow(m_hWndCD);
        }
        if (dwSaveOption == OLECLOSE_SAVEIFDIRTY || (dwSaveOption == OLECLOSE_PROMPTSAVE && m_bRequiresSave)) {
            if (m_spClientSite) m_spClientSite->SaveObject();
            SendOnSave();
        }
        // The in-place site is dropped together with the flags that describe it, so the next
        // activation negotiates again. The client site and the IOleObject::Advise sinks stay, so
        // the container can activate the control again without setting them anew.
        m_spInPlaceSite.Release();
        m_bNegotiatedWnd = FALSE;
        m_bWndLess = FALSE;
        m_bInPlaceSiteEx = FALSE;
        m_spAdviseSink.Release();
        return S_OK;
    }
    HRESULT IOleObject_SetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
        if (dwDrawAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        if (!psizel) return E_POINTER;
        // Compared before anything is changed, since the natural size may be overwritten below.
        // With m_bAutoSize and a natural size of 5080 x 5080, a request for exactly that succeeds
        // and one for 5080 x 5000 gets E_FAIL; neither alters the stored sizes.
        bool matchesNatural = psizel->cx == m_sizeNatural.cx && psizel->cy == m_sizeNatural.cy;
        // A control of one size only takes that size.
        if (m_bAutoSize) return matchesNatural ? S_OK : E_FAIL;
        bool resized = false;
        if (psizel->cx != m_sizeExtent.cx || psizel->cy != m_sizeExtent.cy) {
            m_sizeExtent = *psizel;
            resized = true;
        }
        // With m_bResizeNatural the natural size follows the extent. Without it the natural size
        // stays put, and GetNaturalExtent keeps reporting the original while GetExtent reports the
        // new size.
        if (m_bResizeNatural && !matchesNatural) {
            m_sizeNatural = *psizel;
            resized = true;
        }
        // Sinks and view are told only when a stored size really changed, so a container that
        // repeats the same extent causes no redraw.
        if (m_bRecomposeOnResize && resized) {
            SendOnDataChange();
            FireViewChange();
        }
        return S_OK;
    }

    // ---- activation
    HRESULT InPlaceActivate(LONG iVerb, const RECT* /*prcPosRect*/ = nullptr) {
        // Activation runs in a fixed order: negotiate the in-place site, tell it about the
        // activation, create or show the window, place it, then UI-activate if the verb asks for
        // that. Each stage is skipped when its flag shows it is already done, so the method can be
        // called again on an active control. Without a client site it does nothing and still
        // returns S_OK.
        if (!m_spClientSite) return S_OK;
        CComPtr<IOleInPlaceObject> pIPO;
        ControlQueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&pIPO));
        if (!pIPO) return E_UNEXPECTED;
        if (!m_bNegotiatedWnd) {
            // Windowless sites are never asked for: the control always has a window.
            CComPtr<IOleInPlaceSiteEx> siteEx;
            if (SUCCEEDED(m_spClientSite->QueryInterface(IID_IOleInPlaceSiteEx, reinterpret_cast<void**>(&siteEx))) &&
                siteEx) {
                // The assignment takes a reference of its own, as siteEx releases its one at the
                // end of this block. The member is typed as the base interface; m_bInPlaceSiteEx
                // records that the richer one is behind it.
                m_spInPlaceSite = siteEx.p;
                m_bInPlaceSiteEx = TRUE;
            } else {
                HRESULT hr = m_spClientSite->QueryInterface(IID_IOleInPlaceSite,
                                                            reinterpret_cast<void**>(&m_spInPlaceSite.p));
                if (FAILED(hr)) return hr;
                if (!m_spInPlaceSite) return E_NOINTERFACE;
            }
            // Set only after a site was obtained. A failed negotiation leaves it clear, so the
            // next activation asks again.
            m_bNegotiatedWnd = TRUE;
        }
        if (!m_bInPlaceActive) {
            if (m_bInPlaceSiteEx) {
                // The extended interface is queried again because the member keeps only the base
                // type. An extended site is activated with the one call below and is not asked
                // CanInPlaceActivate.
                CComQIPtr<IOleInPlaceSiteEx> siteEx(static_cast<IUnknown*>(m_spInPlaceSite.p));
                BOOL noRedraw = FALSE;
                HRESULT hr = siteEx ? siteEx->OnInPlaceActivateEx(&noRedraw, 0) : E_NOINTERFACE;
                if (FAILED(hr)) return hr;
            } else {
                // S_FALSE counts as success for the SUCCEEDED macro, so the answer is compared
                // with S_OK. A refusal is turned into E_FAIL, since returning S_FALSE would look
                // like a successful activation to the caller.
                HRESULT hr = m_spInPlaceSite->CanInPlaceActivate();
                // S_FALSE: the site declines in-place activation.
                if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
                m_spInPlaceSite->OnInPlaceActivate();
            }
        }
        // Set before the window is created or given focus: notifySiteOfFocus ignores focus changes
        // while this flag is clear, so the site would miss the ones this activation causes.
        m_bInPlaceActive = TRUE;

        OLEINPLACEFRAMEINFO frameInfo{};
        frameInfo.cb = sizeof frameInfo;
        RECT rcPos{0, 0, 0, 0}, rcClip{0, 0, 0, 0};
        CComPtr<IOleInPlaceFrame> spInPlaceFrame;
        CComPtr<IOleInPlaceUIWindow> spInPlaceUIWindow;
        HWND hwndParent = nullptr;
        if (m_spInPlaceSite->GetWindow(&hwndParent) == S_OK) {
            m_spInPlaceSite->GetWindowContext(&spInPlaceFrame, &spInPlaceUIWindow, &rcPos, &rcClip, &frameInfo);
            if (m_hWndCD && ::IsWindow(m_hWndCD)) {
                ::ShowWindow(m_hWndCD, SW_SHOW);
                // Focus already inside one of the control's children is left there; moving it to
                // the outer window would take the caret away from the user.
                if (!::IsChild(m_hWndCD, ::GetFocus())) ::SetFocus(m_hWndCD);
            } else {
                CreateControlWindow(hwndParent, rcPos);
            }
            // This places the window in both cases. It is needed after creation too, because the
            // composite control's Create ignores the rectangle it is given. Going through the
            // interface lets a control override SetObjectRects.
            pIPO->SetObjectRects(&rcPos, &rcClip);
        }

        CComPtr<IOleInPlaceActiveObject> spActiveObject;
        ControlQueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&spActiveObject));
        if (DoesVerbUIActivate(iVerb) && !m_bUIActive) {
            // The flag is raised before the site is called, so a nested UI-activate verb returns
            // at once from DoVerbUIActivate. When the site refuses, only this step is taken back:
            // the control stays in-place active with its window.
            m_bUIActive = TRUE;
            HRESULT hr = m_spInPlaceSite->OnUIActivate();
            if (FAILED(hr)) {
                m_bUIActive = FALSE;
                return hr;
            }
            SetControlFocus(TRUE);
            if (spActiveObject) {
                // Registering the active object is what lets the frame pass keystrokes to
                // IOleInPlaceActiveObject::TranslateAccelerator. IOleInPlaceObject_UIDeactivate
                // withdraws it again.
                if (spInPlaceFrame) spInPlaceFrame->SetActiveObject(spActiveObject, nullptr);
                if (spInPlaceUIWindow) spInPlaceUIWindow->SetActiveObject(spActiveObject, nullptr);
            }
            // A null border space tells the container that the control needs no room for toolbars
            // of its own, so the container may keep its own in place.
            if (spInPlaceFrame) spInPlaceFrame->SetBorderSpace(nullptr);
            if (spInPlaceUIWindow) spInPlaceUIWindow->SetBorderSpace(nullptr);
        }
        m_spClientSite->ShowObject();
        return S_OK;
    }
    // Says which verbs go on from in-place active to UI-active. OLEIVERB_INPLACEACTIVATE and
    // OLEIVERB_HIDE are negative and not listed, so they give FALSE; a positive, control-defined
    // verb such as 1 gives TRUE.
    static BOOL DoesVerbUIActivate(LONG iVerb) {
        switch (iVerb) {
        case OLEIVERB_UIACTIVATE:
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_OPEN: return TRUE;
        default: return iVerb > 0;
        }
    }
    // Grabbing does nothing when the window or one of its children already has focus. Giving up
    // does nothing unless one of them has it, so focus held elsewhere in the container is not
    // disturbed. The result is FALSE without a window or when SetFocus returns null.
    BOOL SetControlFocus(BOOL bGrab) {
        if (!m_hWndCD) return FALSE;
        if (bGrab && !::IsChild(m_hWndCD, ::GetFocus()) && ::GetFocus() != m_hWndCD) return ::SetFocus(m_hWndCD) != nullptr;
        if (!bGrab && (::GetFocus() == m_hWndCD || ::IsChild(m_hWndCD, ::GetFocus()))) ::SetFocus(::GetParent(m_hWndCD));
        return TRUE;
    }

    // The verbs DoVerb dispatches to.
    HRESULT DoVerbPrimary(LPCRECT prcPosRect, HWND /*hwndParent*/) { return InPlaceActivate(OLEIVERB_PRIMARY, prcPosRect); }
    HRESULT DoVerbShow(LPCRECT prcPosRect, HWND /*hwndParent*/) {
        HRESULT hr = InPlaceActivate(OLEIVERB_SHOW, prcPosRect);
        // OnShowWindow is reported only after a successful activation. IOleObject_Close sends the
        // matching FALSE if it still finds a window.
        if (SUCCEEDED(hr) && m_spClientSite) m_spClientSite->OnShowWindow(TRUE);
        return hr;
    }
    HRESULT DoVerbInPlaceActivate(LPCRECT prcPosRect, HWND /*hwndParent*/) {
        HRESULT hr = InPlaceActivate(OLEIVERB_INPLACEACTIVATE, prcPosRect);
        if (SUCCEEDED(hr)) FireViewChange();
        return hr;
    }
    HRESULT DoVerbUIActivate(LPCRECT prcPosRect, HWND /*hwndParent*/) {
        // Returns early when already UI-active, so repeated mouse clicks, which arrive here
        // through OnMouseActivate, don't run the activation and its ShowObject call again.
        return m_bUIActive ? S_OK : InPlaceActivate(OLEIVERB_UIACTIVATE, prcPosRect);
    }
    HRESULT DoVerbHide(LPCRECT /*prcPosRect*/, HWND /*hwndParent*/) {
        CComPtr<IOleInPlaceObject> pIPO;
        ControlQueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&pIPO));
        // Hiding gives up the UI-active state but not the in-place one: the window survives, and a
        // later show verb finds it and only makes it visible again.
        if (pIPO) pIPO->UIDeactivate();
        if (m_hWndCD) ::ShowWindow(m_hWndCD, SW_HIDE);
        return S_OK;
    }
    HRESULT DoVerbOpen(LPCRECT /*prcPosRect*/, HWND /*hwndParent*/) { return S_OK; }
    HRESULT DoVerbDiscardUndo(LPCRECT /*prcPosRect*/, HWND /*hwndParent*/) { return S_OK; }
    // The container's property frame, when its site offers one.
    HRESULT DoVerbProperties(LPCRECT /*prcPosRect*/, HWND /*hwndParent*/) {
        CComPtr<IOleControlSite> site;
        if (m_spClientSite &&
            SUCCEEDED(m_spClientSite->QueryInterface(IID_IOleControlSite, reinterpret_cast<void**>(&site))) && site)
            return site->ShowPropertyFrame();
        return E_NOTIMPL;
    }

    // ---- IOleInPlaceObject
    HRESULT IOleInPlaceObject_InPlaceDeactivate() {
        // Safe to repeat: a second call finds the flag clear and returns S_OK without notifying
        // the site again.
        if (!m_bInPlaceActive) return S_OK;
        CComPtr<IOleInPlaceObject> pIPO;
        ControlQueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&pIPO));
        // UI deactivation must come before in-place deactivation, as it still needs the site's
        // frame to withdraw the active object.
        if (pIPO) pIPO->UIDeactivate();
        // Cleared before the window goes, so focus messages sent during DestroyWindow are not
        // passed on to the site by notifySiteOfFocus.
        m_bInPlaceActive = FALSE;
        if (m_hWndCD) {
            if (::IsWindow(m_hWndCD)) ::DestroyWindow(m_hWndCD);
            // m_hWndCD refers to the window class's handle, so this clears m_hWnd as well and the
            // next activation creates a new window.
            m_hWndCD = nullptr;
        }
        if (m_spInPlaceSite) m_spInPlaceSite->OnInPlaceDeactivate();
        return S_OK;
    }
    HRESULT IOleInPlaceObject_UIDeactivate() {
        if (!m_bUIActive) return S_OK;
        // Cleared before the outgoing calls, so a container that answers by calling UIDeactivate
        // again gets S_OK straight away. The site itself is kept, as the control remains in-place
        // active.
        m_bUIActive = FALSE;
        if (m_spInPlaceSite) {
            CComPtr<IOleInPlaceFrame> frame;
            CComPtr<IOleInPlaceUIWindow> ui;
            RECT pos{}, clip{};
            OLEINPLACEFRAMEINFO info{};
            info.cb = sizeof info;
            // The frame and document window are fetched afresh, because InPlaceActivate does not
            // keep them. The site still gets OnUIDeactivate below if this call fails.
            if (SUCCEEDED(m_spInPlaceSite->GetWindowContext(&frame, &ui, &pos, &clip, &info))) {
                if (ui) ui->SetActiveObject(nullptr, nullptr);
                if (frame) frame->SetActiveObject(nullptr, nullptr);
            }
            m_spInPlaceSite->OnUIDeactivate(FALSE);
        }
        return S_OK;
    }
    HRESULT IOleInPlaceObject_SetObjectRects(LPCRECT prcPos, LPCRECT prcClip) {
        if (!prcPos || !prcClip) return E_POINTER;
        // The position is remembered even without a window; OnMouseActivate passes it on with the
        // UI-activate verb. Coordinates are those of the container's window, in pixels.
        m_rcPos = *prcPos;
        // The window system has no window regions: the control is moved to
        // its position and the clip rectangle is not applied.
        if (m_hWndCD)
            ::SetWindowPos(m_hWndCD, nullptr, prcPos->left, prcPos->top, prcPos->right - prcPos->left,
                           prcPos->bottom - prcPos->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return S_OK;
    }

    // ---- views and notifications
    HRESULT FireViewChange() {
        // An active control redraws itself through its own window. An inactive one is drawn by the
        // container, so the container's view sink has to be told to call Draw again.
        if (m_bInPlaceActive) {
            if (m_hWndCD) ::InvalidateRect(m_hWndCD, nullptr, TRUE);
        } else {
            SendOnViewChange(DVASPECT_CONTENT);
        }
        return S_OK;
    }
    HRESULT SendOnViewChange(DWORD dwAspect, LONG lindex = -1) {
        if (m_spAdviseSink) m_spAdviseSink->OnViewChange(dwAspect, lindex);
        return S_OK;
    }
    HRESULT SendOnDataChange(DWORD advf = 0) {
        (void)advf;
        // The sinks learn only that the data changed: the medium is empty (TYMED_NULL), in line
        // with IDataObjectImpl, which renders no format. Both records live on the stack for the
        // duration of the call.
        m_dataAdvise.ForEach([](IAdviseSink* s) {
            FORMATETC fmt{0, nullptr, DVASPECT_CONTENT, -1, TYMED_NULL};
            STGMEDIUM medium{};
            medium.tymed = TYMED_NULL;
            s->OnDataChange(&fmt, &medium);
        });
        return S_OK;
    }
    HRESULT SendOnClose() {
        m_oleAdvise.ForEach([](IAdviseSink* s) { s->OnClose(); });
        return S_OK;
    }
    HRESULT SendOnSave() {
        m_oleAdvise.ForEach([](IAdviseSink* s) { s->OnSave(); });
        return S_OK;
    }
    HRESULT SendOnRename(IMoniker* pmk) {
        m_oleAdvise.ForEach([pmk](IAdviseSink* s) { s->OnRename(pmk); });
        return S_OK;
    }
    // The flag is a one-bit field, so the value is reduced to 0 or 1. Storing a BOOL such as 2
    // directly would keep only its lowest bit and read back as clean.
    void SetDirty(BOOL bDirty) { m_bRequiresSave = bDirty ? 1 : 0; }
    BOOL GetDirty() const { return m_bRequiresSave ? TRUE : FALSE; }

    HRESULT IViewObject_Draw(DWORD dwDrawAspect, LONG lindex, void* /*pvAspect*/, DVTARGETDEVICE* ptd,
                             HDC hicTargetDev, HDC hdcDraw, const RECTL* prcBounds, const RECTL* prcWBounds) {
        if (!prcBounds) return E_INVALIDARG;  // only windowless controls draw without bounds
        ATL_DRAWINFO di{};
        di.cbSize = sizeof di;
        di.dwDrawAspect = dwDrawAspect;
        di.lindex = lindex;
        di.ptd = ptd;
        di.hicTargetDev = hicTargetDev;
        di.hdcDraw = hdcDraw;
        di.prcBounds = prcBounds;
        di.prcWBounds = prcWBounds;
        di.ZoomNum = SIZEL{1, 1};
        di.ZoomDen = SIZEL{1, 1};
        return OnDrawAdvanced(di);
    }

    // Reaches any interface of the client site. A missing site gives E_FAIL with the output
    // pointer already nulled, so a caller's smart pointer stays empty.
    HRESULT InternalGetSite(REFIID riid, void** ppUnkSite) {
        if (!ppUnkSite) return E_POINTER;
        *ppUnkSite = nullptr;
        if (!m_spClientSite) return E_FAIL;
        return m_spClientSite->QueryInterface(riid, ppUnkSite);
    }

    // ---- window messages the control handles for its container
    LRESULT OnPaint(UINT /*uMsg*/, WPARAM wParam, LPARAM /*lParam*/, BOOL& /*bHandled*/) {
        RECT rc{};
        PAINTSTRUCT ps{};
        // A nonzero wParam is a device context supplied by the sender. It is drawn into directly
        // and not released; BeginPaint and EndPaint are used only as a pair, when the window
        // paints itself.
        HDC hdc = wParam ? reinterpret_cast<HDC>(wParam) : ::BeginPaint(m_hWndCD, &ps);
        if (!hdc) return 0;
        ::GetClientRect(m_hWndCD, &rc);
        ATL_DRAWINFO di{};
        di.cbSize = sizeof di;
        di.dwDrawAspect = DVASPECT_CONTENT;
        di.lindex = -1;
        di.hdcDraw = hdc;
        di.prcBounds = &rc;
        di.ZoomNum = SIZEL{1, 1};
        di.ZoomDen = SIZEL{1, 1};
        OnDrawAdvanced(di);
        if (!wParam) ::EndPaint(m_hWndCD, &ps);
        return 0;
    }
    LRESULT OnSetFocus(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, BOOL& bHandled) {
        notifySiteOfFocus(TRUE);
        // Marked as not handled so that default processing still takes place; the handler only
        // listens in to inform the site.
        bHandled = FALSE;
        return 1;
    }
    LRESULT OnKillFocus(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, BOOL& bHandled) {
        notifySiteOfFocus(FALSE);
        bHandled = FALSE;
        return 1;
    }
    LRESULT OnMouseActivate(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, BOOL& bHandled) {
        BOOL bUserMode = TRUE;
        HRESULT hr = GetAmbientUserMode(bUserMode);
        // UI-activates in user mode, or when the container cannot say.
        if (FAILED(hr) || bUserMode) {
            CComPtr<IOleObject> spOleObject;
            ControlQueryInterface(IID_IOleObject, reinterpret_cast<void**>(&spOleObject));
            // The verb goes through IOleObject, so an override of DoVerb in the control sees mouse
            // activation like any other request. The message itself is left unhandled, which lets
            // the window system decide on activation as usual.
            if (spOleObject) spOleObject->DoVerb(OLEIVERB_UIACTIVATE, nullptr, m_spClientSite, 0, m_hWndCD, &m_rcPos);
        }
        bHandled = FALSE;
        return 1;
    }

    // Set during InPlaceActivate and kept across deactivation; IOleObject_Close releases it. It is
    // valid only while m_bNegotiatedWnd is set.
    CComPtr<IOleInPlaceSite> m_spInPlaceSite;
    CComPtr<IOleClientSite> m_spClientSite;
    CComPtr<IDispatch> m_spAmbientDispatch;
    CComPtr<IAdviseSink> m_spAdviseSink;  // the view's sink (IViewObject::SetAdvise)
    kvo::atl::AdviseSinks m_oleAdvise;    // IOleObject::Advise
    kvo::atl::AdviseSinks m_dataAdvise;   // IDataObject::DAdvise
    SIZE m_sizeNatural;                   // HIMETRIC
    SIZE m_sizeExtent;                    // HIMETRIC
    RECT m_rcPos;                         // position in the container window, pixels
    // A reference to the window class's m_hWnd, not a second handle.
    HWND& m_hWndCD;
    // Nesting depth of IOleControl::FreezeEvents; above zero the container wants no events.
    int m_nFreezeEvents = 0;

    unsigned m_bNegotiatedWnd : 1 = 0;
    unsigned m_bWndLess : 1 = 0;
    unsigned m_bInPlaceActive : 1 = 0;
    unsigned m_bUIActive : 1 = 0;
    unsigned m_bUsingWindowRgn : 1 = 0;
    unsigned m_bInPlaceSiteEx : 1 = 0;
    unsigned m_bWindowOnly : 1 = 0;
    unsigned m_bRequiresSave : 1 = 0;
    unsigned m_bWasOnceWindowless : 1 = 0;
    // Behaviour switches for the control's constructor. This one refuses any size but the natural
    // one, m_bRecomposeOnResize announces size changes, and m_bResizeNatural makes the natural
    // size follow the extent. IOleObject_SetExtent reads all three.
    unsigned m_bAutoSize : 1 = 0;
    unsigned m_bRecomposeOnResize : 1 = 0;
    unsigned m_bResizeNatural : 1 = 0;
    unsigned m_bDrawFromNatural : 1 = 0;
    unsigned m_bDrawGetDataInHimetric : 1 = 0;

private:
    void notifySiteOfFocus(BOOL got) {
        // The site hears of focus only while the control is in-place active, so focus changes
        // during teardown stay silent. Sites without IOleControlSite are skipped.
        if (!m_bInPlaceActive || !m_spClientSite) return;
        CComPtr<IOleControlSite> site;
        if (SUCCEEDED(m_spClientSite->QueryInterface(IID_IOleControlSite, reinterpret_cast<void**>(&site))) && site)
            site->OnFocus(got);
    }
};

// ---- CComControl -------------------------------------------------------------------

template <class T, class WinBase = CWindowImpl<T>>
class ATL_NO_VTABLE CComControl : public CComControlBase, public WinBase {
public:
    // The window base is constructed after CComControlBase, so at this point m_hWnd has no value
    // yet. That is fine because the base constructor only binds the reference and does not read
    // it.
    CComControl() : CComControlBase(this->m_hWnd) {}
    // A control released while its window lives takes the window with it;
    // the window no longer reaches the object being torn down.
    ~CComControl() override {
        // The handle is detached before the window is destroyed. The messages DestroyWindow sends
        // would otherwise be dispatched to T, whose own destructor has already run.
        HWND h = this->UnbindWindow();
        if (h && ::IsWindow(h)) ::DestroyWindow(h);
    }

    HRESULT ControlQueryInterface(const IID& iid, void** ppv) override {
        // GetUnknown is called on T, so the query covers the interfaces the final control class
        // exposes rather than those of this base.
        return static_cast<T*>(this)->GetUnknown()->QueryInterface(iid, ppv);
    }
    HWND CreateControlWindow(HWND hWndParent, RECT& rcPos) override {
        // The call is made through T, so a Create declared in T or in a class between is the one
        // used.
        return static_cast<T*>(this)->Create(hWndParent, rcPos);
    }
    // Keyboard messages the control takes before the container: none by default.
    BOOL PreTranslateAccelerator(LPMSG /*pMsg*/, HRESULT& /*hRet*/) { return FALSE; }

    // A message box owned by the control window, else by the container's
    // window, else by none.
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = L"", UINT nType = MB_OK) {
        if (::IsWindow(this->m_hWndCD)) return ::MessageBoxW(this->m_hWndCD, lpszText, lpszCaption, nType);
        HWND hwndParent = nullptr;
        // The site answers only after an activation has negotiated one; before that the box has no
        // owner.
        if (this->m_spInPlaceSite && this->m_spInPlaceSite->GetWindow(&hwndParent) == S_OK)
            return ::MessageBoxW(hwndParent, lpszText, lpszCaption, nType);
        return ::MessageBoxW(nullptr, lpszText, lpszCaption, nType);
    }

    using thisClass = CComControl<T, WinBase>;
    // A control with a message map of its own must chain to this one, or it loses painting and the
    // focus and mouse notifications to its container.
    BEGIN_MSG_MAP(thisClass)
    MESSAGE_HANDLER(WM_PAINT, CComControlBase::OnPaint)
    MESSAGE_HANDLER(WM_SETFOCUS, CComControlBase::OnSetFocus)
    MESSAGE_HANDLER(WM_KILLFOCUS, CComControlBase::OnKillFocus)
    MESSAGE_HANDLER(WM_MOUSEACTIVATE, CComControlBase::OnMouseActivate)
    END_MSG_MAP()
};

// ---- CComCompositeControl ------------------------------------------------------------

// A control whose window is the dialog T::IDD with its child controls. The
// background brush follows the container's ambient back colour when
// SetBackgroundColorFromAmbient is called; the focused child is remembered
// so that focus returns to it.
template <class T>
class CComCompositeControl : public CComControl<T, CAxDialogImpl<T>> {
public:
    using baseClass = CComControl<T, CAxDialogImpl<T>>;

    CComCompositeControl() = default;
    ~CComCompositeControl() {
        // The window still exists here, since ~CComControl destroys it later. Nulling the handle
        // keeps OnDlgColor from returning a deleted brush.
        if (m_hbrBackground) ::DeleteObject(m_hbrBackground);
        m_hbrBackground = nullptr;
    }

    HWND CreateControlWindow(HWND hWndParent, RECT& rcPos) override {
        return static_cast<T*>(this)->Create(hWndParent, rcPos);
    }

    // The dialog through the resource chain, the ambient background, then shown.
    HWND Create(HWND hWndParent, RECT& /*rcPos*/, LPARAM dwInitParam = 0) {
        // Called by its qualified name because this Create hides the one in the base. The
        // rectangle is unused: the dialog starts at its template's size, and InPlaceActivate
        // places it through SetObjectRects.
        CAxDialogImpl<T>::Create(hWndParent, dwInitParam);
        // Done before the window is shown, so the first paint already has the container's colour.
        // A failure is ignored and leaves the dialog its default background.
        SetBackgroundColorFromAmbient();
        if (this->m_hWnd) this->ShowWindow(SW_SHOWNOACTIVATE);
        return this->m_hWnd;
    }

    // Takes the container's ambient back colour: the old brush goes and a
    // solid brush of the colour answers WM_CTLCOLORDLG from then on. (The
    // framework also hands the colour to hosted child controls; children
    // here are plain windows, which take the brush when they repaint.)
    HRESULT SetBackgroundColorFromAmbient() {
        if (m_hbrBackground) {
            ::DeleteObject(m_hbrBackground);
            // Nulled at once because the rest can fail: without an ambient colour there is no
            // brush, and OnDlgColor leaves the background to default handling.
            m_hbrBackground = nullptr;
        }
        OLE_COLOR clr = 0;
        HRESULT hr = this->GetAmbientBackColor(clr);
        if (SUCCEEDED(hr)) {
            COLORREF rgb = 0;
            // An OLE_COLOR may name a system colour instead of an RGB value, and a brush needs the
            // real one. The translation takes place now, so a later change of the system colours
            // shows only after another call.
            if (SUCCEEDED(::OleTranslateColor(clr, nullptr, &rgb))) {
                m_clrBackground = rgb;
                m_hbrBackground = ::CreateSolidBrush(rgb);
            }
            if (this->m_hWnd) ::InvalidateRect(this->m_hWnd, nullptr, TRUE);
        }
        return hr;
    }

    // The dialog template's size in HIMETRIC (false when the template is
    // found nowhere along the resource chain or cannot be read).
    BOOL CalcExtent(SIZE& size) {
        // Looks up the template by T::IDD without creating a window, so a control can call it in
        // its constructor to set its initial extent.
        auto found = kvo::res::findResource(kvo::atl::resourceInstance(),
                                            kvo::res::ResId(static_cast<WORD>(static_cast<T*>(this)->IDD)),
                                            kvo::res::ResId(RT_DIALOG));
        if (!found) return FALSE;
        try {
            auto tpl = kvo::res::DialogTemplate::parse(kvo::res::resourceBytes(found->resource));
            // Template sizes are in dialog units, so they pass through pixels to reach HIMETRIC.
            // size is written only on success.
            SIZE px{kvo::user::dialogUnitsToPixelsX(tpl.cx), kvo::user::dialogUnitsToPixelsY(tpl.cy)};
            AtlPixelToHiMetric(&px, &size);
            return TRUE;
        } catch (const kvo::res::ResourceError&) {
            return FALSE;
        }
    }

    // Keyboard messages the control keeps: Tab and arrows stay inside until
    // they would wrap, Enter, Escape and Cancel go to the container, mnemonics
    // only when the control lists them, the rest through the dialog manager.
    BOOL PreTranslateAccelerator(LPMSG pMsg, HRESULT& hRet) {
        // The result TRUE means the message is consumed and hRet is the answer for the container.
        // FALSE means IOleInPlaceActiveObjectImpl::TranslateAccelerator should offer it to the
        // container's site.
        hRet = S_OK;
        if ((pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) &&
            (pMsg->message < WM_MOUSEFIRST || pMsg->message > WM_MOUSELAST))
            return FALSE;
        HWND hWnd = this->m_hWnd;
        // Null when focus is outside the control. If it lies deeper, for instance in the edit
        // field of a combo box, the direct child above it is used, since the tab order comparisons
        // below are between direct children.
        HWND hWndCtl = directChild(::GetFocus());
        // The focused child gets the first chance at the message. A result of exactly 1 means it
        // has dealt with it.
        if (hWndCtl && ::SendMessageW(hWndCtl, WM_FORWARDMSG, 0, reinterpret_cast<LPARAM>(pMsg)) == 1) return TRUE;

        // Asks the target window which keys it wants for itself. A child that wants Tab or the
        // arrows skips the wrap tests below and gets them through the dialog manager.
        LRESULT dlgCode = ::SendMessageW(pMsg->hwnd, WM_GETDLGCODE, 0, 0);
        switch (pMsg->message) {
        case WM_CHAR:
            if (dlgCode == 0) return FALSE;  // no dialog code: the container handles it
            break;
        case WM_KEYDOWN:
            switch (LOWORD(pMsg->wParam)) {
            case VK_TAB:
                if (!(dlgCode & DLGC_WANTTAB)) {
                    HWND firstOrLast = ::GetWindow(hWnd, GW_CHILD);
                    // GetKeyState is negative while the key is down, so this branch is Tab without
                    // Shift. The item before the first child, going backwards, wraps round to the
                    // last tab stop. Shift+Tab keeps the first child instead.
                    if (::GetKeyState(VK_SHIFT) >= 0) firstOrLast = ::GetNextDlgTabItem(hWnd, firstOrLast, TRUE);
                    // Focus is already on the last item in the direction of travel. Returning
                    // FALSE lets the container move to its next control; the dialog manager would
                    // wrap round and trap the user inside.
                    if (firstOrLast == hWndCtl) return FALSE;
                }
                break;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN:
                if (!(dlgCode & DLGC_WANTARROWS)) {
                    HWND firstOrLast = ::GetWindow(hWnd, GW_CHILD);
                    // Right and Down leave the control from its last item, Left and Up from its
                    // first child, by the same test as Tab.
                    if (pMsg->wParam == VK_RIGHT || pMsg->wParam == VK_DOWN)
                        firstOrLast = ::GetNextDlgTabItem(hWnd, firstOrLast, TRUE);
                    if (firstOrLast == hWndCtl) return FALSE;
                }
                break;
            case VK_EXECUTE:
            case VK_RETURN:
            case VK_ESCAPE:
            case VK_CANCEL: return FALSE;  // the container's
            default: break;
            }
            break;
        case WM_SYSKEYDOWN:
        case WM_SYSCHAR:
        case WM_SYSKEYUP: {
            CONTROLINFO ci{};
            ci.cb = sizeof ci;
            HRESULT hr = static_cast<T*>(this)->GetControlInfo(&ci);
            // The IOleControlImpl default returns E_NOTIMPL, and then the key goes on to the
            // dialog manager unfiltered. Only a control that answers successfully has its
            // mnemonics checked against its table; an empty table means it has none, so the key
            // goes to the container.
            if (SUCCEEDED(hr)) {
                if (ci.cAccel == 0) return FALSE;
                std::vector<ACCEL> table;
                try {
                    table.resize(ci.cAccel);
                } catch (const std::bad_alloc&) {
                    // Returned as consumed, so the error reaches the caller of
                    // TranslateAccelerator instead of the key being offered to the container.
                    hRet = E_OUTOFMEMORY;
                    return TRUE;
                }
                int n = ::CopyAcceleratorTableW(ci.hAccel, table.data(), ci.cAccel);
                // The match ignores FVIRTKEY and FNOINVERT but no other modifier. For WM_SYSCHAR,
                // an entry with FVIRTKEY | FALT (0x11) reduces to FALT (0x10) and matches, while
                // one that also has FSHIFT does not. Letters match in either case, so Alt+s finds
                // an entry stored as 'S'.
                WORD wantVirt = pMsg->message == WM_SYSCHAR ? FALT : 0;
                wchar_t key = static_cast<wchar_t>(LOWORD(pMsg->wParam));
                bool listed = false;
                for (int i = 0; i < n && !listed; ++i)
                    listed = (table[i].fVirt & ~FNOINVERT & ~FVIRTKEY) == wantVirt &&
                             (table[i].key == static_cast<WORD>(std::towupper(key)) ||
                              table[i].key == static_cast<WORD>(std::towlower(key)));
                if (!listed) return FALSE;
            }
            break;
        }
        default: break;
        }

        BOOL consumed = ::IsDialogMessageW(hWnd, pMsg);
        // The focused child is remembered for the next time the control gets
        // focus. (Children are plain windows here, never hosted controls, so
        // no child is told to leave its UI-active state.)
        if (consumed) {
            // Read after the dialog manager has run, since it may have moved the focus. A focus
            // that has left the control clears the memory, and OnSetFocus then starts from the
            // first tab stop.
            HWND newFocus = ::GetFocus();
            m_hWndFocus = ::IsChild(hWnd, newFocus) ? newFocus : nullptr;
        }
        return consumed;
    }

    LRESULT OnDlgColor(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, BOOL& bHandled) {
        // The brush is the message's result and remains owned by the control; the window system
        // only borrows it for painting.
        if (m_hbrBackground) return reinterpret_cast<LRESULT>(m_hbrBackground);
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
        // The base class tells the site about the focus first and marks the message as unhandled,
        // so bHandled has to be set again below, after the focus has moved on to a child.
        baseClass::OnSetFocus(uMsg, wParam, lParam, bHandled);
        // The remembered child may have been destroyed since, and its handle may even have been
        // reused elsewhere, so it must still be a window and still belong to this dialog.
        // Otherwise the first tab stop is taken.
        HWND target = (m_hWndFocus && ::IsWindow(m_hWndFocus) && ::IsChild(this->m_hWnd, m_hWndFocus))
                          ? m_hWndFocus
                          : ::GetNextDlgTabItem(this->m_hWnd, nullptr, FALSE);
        if (target) ::SetFocus(target);
        bHandled = TRUE;
        return 0;
    }
    LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
        baseClass::OnKillFocus(uMsg, wParam, lParam, bHandled);
        bHandled = FALSE;
        return 0;
    }

    using thisClass = CComCompositeControl<T>;
    // There is no WM_PAINT entry here: the dialog and its children paint themselves, and OnDraw is
    // reached only through IViewObject::Draw. A derived control's map should chain to this one.
    BEGIN_MSG_MAP(thisClass)
    MESSAGE_HANDLER(WM_CTLCOLORDLG, OnDlgColor)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
    MESSAGE_HANDLER(WM_MOUSEACTIVATE, baseClass::OnMouseActivate)
    END_MSG_MAP()

    HBRUSH m_hbrBackground = nullptr;
    COLORREF m_clrBackground = 0;
    // The child that last had focus, updated by PreTranslateAccelerator. It may be stale, so
    // OnSetFocus verifies it before use.
    HWND m_hWndFocus = nullptr;

private:
    // The focused window lifted to the control's direct child (null when
    // focus lies outside the control).
    HWND directChild(HWND h) const {
        // The IsChild test also guarantees that the climb below ends, since one of the ancestors
        // must then be m_hWnd.
        if (!h || !::IsChild(this->m_hWnd, h)) return nullptr;
        while (::GetParent(h) != this->m_hWnd) h = ::GetParent(h);
        return h;
    }
};

// ---- the control interfaces --------------------------------------------------------------

template <class T>
class ATL_NO_VTABLE IOleControlImpl : public IOleControl {
public:
    HRESULT GetControlInfo(CONTROLINFO* /*pCI*/) override { return E_NOTIMPL; }
    HRESULT OnMnemonic(MSG* /*pMsg*/) override { return E_NOTIMPL; }
    // Accepts the notice and does nothing. A composite control that should follow later colour
    // changes must override this and call SetBackgroundColorFromAmbient.
    HRESULT OnAmbientPropertyChange(DISPID /*dispid*/) override { return S_OK; }
    HRESULT FreezeEvents(BOOL bFreeze) override {
        // Calls nest: two freezes need two thaws. A surplus thaw leaves the count at zero, so it
        // can't cancel a later freeze.
        T* pT = static_cast<T*>(this);
        if (bFreeze)
            ++pT->m_nFreezeEvents;
        else if (pT->m_nFreezeEvents > 0)
            --pT->m_nFreezeEvents;
        return S_OK;
    }
};

// The container's main interface to the control. It holds no state: requests go through T to the
// IOleObject_ and DoVerb methods of CComControlBase, so T can replace one by declaring a method of
// the same name.
template <class T>
class ATL_NO_VTABLE IOleObjectImpl : public IOleObject {
public:
    HRESULT SetClientSite(IOleClientSite* pClientSite) override {
        return static_cast<T*>(this)->IOleObject_SetClientSite(pClientSite);
    }
    HRESULT GetClientSite(IOleClientSite** ppClientSite) override {
        return static_cast<T*>(this)->IOleObject_GetClientSite(ppClientSite);
    }
    HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    HRESULT Close(DWORD dwSaveOption) override { return static_cast<T*>(this)->IOleObject_Close(dwSaveOption); }
    HRESULT SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker** ppmk) override {
        if (ppmk) *ppmk = nullptr;
        return E_NOTIMPL;
    }
    HRESULT InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT GetClipboardData(DWORD, IDataObject** ppDataObject) override {
        if (ppDataObject) *ppDataObject = nullptr;
        return E_NOTIMPL;
    }
    HRESULT DoVerb(LONG iVerb, MSG* /*lpmsg*/, IOleClientSite* /*pActiveSite*/, LONG /*lindex*/, HWND hwndParent,
                   LPCRECT lprcPosRect) override {
        T* pT = static_cast<T*>(this);
        switch (iVerb) {
        case OLEIVERB_PRIMARY: return pT->DoVerbPrimary(lprcPosRect, hwndParent);
        case OLEIVERB_SHOW: return pT->DoVerbShow(lprcPosRect, hwndParent);
        case OLEIVERB_INPLACEACTIVATE: return pT->DoVerbInPlaceActivate(lprcPosRect, hwndParent);
        case OLEIVERB_UIACTIVATE: return pT->DoVerbUIActivate(lprcPosRect, hwndParent);
        case OLEIVERB_HIDE: return pT->DoVerbHide(lprcPosRect, hwndParent);
        case OLEIVERB_OPEN: return pT->DoVerbOpen(lprcPosRect, hwndParent);
        case OLEIVERB_DISCARDUNDOSTATE: return pT->DoVerbDiscardUndo(lprcPosRect, hwndParent);
        case OLEIVERB_PROPERTIES: return pT->DoVerbProperties(lprcPosRect, hwndParent);
        default:
            // A verb such as 7 activates the control like the primary verb and reports
            // OLEOBJ_S_INVALIDVERB, a success code that tells the container the number was not
            // recognised. Unknown negative verbs are refused without doing anything.
            if (iVerb > 0) {
                // An unknown positive verb runs the primary one.
                HRESULT hr = pT->DoVerbPrimary(lprcPosRect, hwndParent);
                return SUCCEEDED(hr) ? OLEOBJ_S_INVALIDVERB : hr;
            }
            return E_NOTIMPL;
        }
    }
    // The registrar scripts here carry no verb keys.
    HRESULT EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) override {
        if (!ppEnumOleVerb) return E_POINTER;
        *ppEnumOleVerb = nullptr;
        return OLEOBJ_E_NOVERBS;
    }
    HRESULT Update() override { return S_OK; }
    HRESULT IsUpToDate() override { return S_OK; }
    HRESULT GetUserClassID(CLSID* pClsid) override {
        if (!pClsid) return E_POINTER;
        *pClsid = T::GetObjectCLSID();
        return S_OK;
    }
    // The container reads the user type from the registry itself.
    HRESULT GetUserType(DWORD, LPOLESTR* pszUserType) override {
        // The output is nulled because the status alone carries the answer, and a caller that
        // frees the string anyway then frees null.
        if (pszUserType) *pszUserType = nullptr;
        return OLE_S_USEREG;
    }
    HRESULT SetExtent(DWORD dwDrawAspect, SIZEL* psizel) override {
        return static_cast<T*>(this)->IOleObject_SetExtent(dwDrawAspect, psizel);
    }
    HRESULT GetExtent(DWORD dwDrawAspect, SIZEL* psizel) override {
        // Only the content aspect has a size here; IViewObjectExImpl::GetExtent answers for every
        // aspect.
        if (dwDrawAspect != DVASPECT_CONTENT) return E_FAIL;
        if (!psizel) return E_POINTER;
        *psizel = static_cast<T*>(this)->m_sizeExtent;
        return S_OK;
    }
    HRESULT Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) override {
        return static_cast<T*>(this)->IOleObject_Advise(pAdvSink, pdwConnection);
    }
    HRESULT Unadvise(DWORD dwConnection) override { return static_cast<T*>(this)->m_oleAdvise.Unadvise(dwConnection); }
    HRESULT EnumAdvise(IEnumSTATDATA** ppenumAdvise) override {
        if (ppenumAdvise) *ppenumAdvise = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetMiscStatus(DWORD /*dwAspect*/, DWORD* pdwStatus) override {
        if (!pdwStatus) return E_POINTER;
        *pdwStatus = T::_GetMiscStatus();
        return S_OK;
    }
    HRESULT SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }
};

// Needs T to provide both the CComControlBase methods and a window class with m_hWnd and
// ProcessWindowMessage.
template <class T>
class ATL_NO_VTABLE IOleInPlaceObjectWindowlessImpl : public IOleInPlaceObjectWindowless {
public:
    HRESULT GetWindow(HWND* phwnd) override {
        if (!phwnd) return E_POINTER;
        *phwnd = static_cast<T*>(this)->m_hWnd;
        // Before activation and after deactivation there is no window, so the call fails with a
        // null handle in the output.
        return *phwnd ? S_OK : E_UNEXPECTED;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT InPlaceDeactivate() override { return static_cast<T*>(this)->IOleInPlaceObject_InPlaceDeactivate(); }
    HRESULT UIDeactivate() override { return static_cast<T*>(this)->IOleInPlaceObject_UIDeactivate(); }
    HRESULT SetObjectRects(LPCRECT prcPos, LPCRECT prcClip) override {
        return static_cast<T*>(this)->IOleInPlaceObject_SetObjectRects(prcPos, prcClip);
    }
    HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
    HRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) override {
        if (!plResult) return E_POINTER;
        T* pT = static_cast<T*>(this);
        // Runs the message through the control's own message map as if its window had received it.
        // S_FALSE says that no handler took it and that the result should not be used.
        return pT->ProcessWindowMessage(pT->m_hWnd, msg, wParam, lParam, *plResult, 0) ? S_OK : S_FALSE;
    }
    HRESULT GetDropTarget(IDropTarget** ppDropTarget) override {
        if (ppDropTarget) *ppDropTarget = nullptr;
        return E_NOTIMPL;
    }
};

template <class T>
class ATL_NO_VTABLE IOleInPlaceActiveObjectImpl : public IOleInPlaceActiveObject {
public:
    HRESULT GetWindow(HWND* phwnd) override {
        if (!phwnd) return E_POINTER;
        *phwnd = static_cast<T*>(this)->m_hWnd;
        return *phwnd ? S_OK : E_UNEXPECTED;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // The control's own pre-translation first; what it leaves goes to the
    // container's control site with the modifier keys held.
    HRESULT TranslateAccelerator(MSG* pMsg) override {
        if (!pMsg) return E_POINTER;
        T* pT = static_cast<T*>(this);
        HRESULT hRet = S_OK;
        // Works on a copy, so the caller's message stays as it was, whatever the control does with
        // it.
        MSG msg = *pMsg;
        if (pT->PreTranslateAccelerator(&msg, hRet)) return hRet;
        CComPtr<IOleControlSite> spCtlSite;
        // A control without a site, or with one lacking IOleControlSite, ends in S_FALSE: the key
        // was not used, and the caller carries on with it.
        hRet = pT->InternalGetSite(IID_IOleControlSite, reinterpret_cast<void**>(&spCtlSite));
        if (SUCCEEDED(hRet) && spCtlSite) {
            // The bits follow the KEYMODIFIERS values for Shift, Ctrl and Alt, so Ctrl+Shift gives
            // 1 | 2 = 3.
            DWORD mods = 0;
            if (::GetKeyState(VK_SHIFT) < 0) mods |= 1;
            if (::GetKeyState(VK_CONTROL) < 0) mods |= 2;
            if (::GetKeyState(VK_MENU) < 0) mods |= 4;
            return spCtlSite->TranslateAccelerator(&msg, mods);
        }
        return S_FALSE;
    }
    HRESULT OnFrameWindowActivate(BOOL) override { return S_OK; }
    HRESULT OnDocWindowActivate(BOOL fActivate) override {
        // Losing the document window ends only the UI-active state; the control keeps its window.
        // Regaining it does not UI-activate the control again.
        if (!fActivate) static_cast<T*>(this)->IOleInPlaceObject_UIDeactivate();
        return S_OK;
    }
    HRESULT ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    HRESULT EnableModeless(BOOL) override { return S_OK; }
};

#ifndef DVEXTENT_CONTENT
#define DVEXTENT_CONTENT 0
#define DVEXTENT_INTEGRAL 1
#endif

template <class T>
class ATL_NO_VTABLE IViewObjectExImpl : public IViewObjectEx {
public:
    HRESULT Draw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hicTargetDev, HDC hdcDraw,
                 const RECTL* prcBounds, const RECTL* prcWBounds, BOOL (*)(ULONG_PTR), ULONG_PTR) override {
        return static_cast<T*>(this)->IViewObject_Draw(dwDrawAspect, lindex, pvAspect, ptd, hicTargetDev, hdcDraw,
                                                       prcBounds, prcWBounds);
    }
    HRESULT GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** ppColorSet) override {
        if (ppColorSet) *ppColorSet = nullptr;
        return E_NOTIMPL;
    }
    HRESULT Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    HRESULT Unfreeze(DWORD) override { return E_NOTIMPL; }
    HRESULT SetAdvise(DWORD /*aspects*/, DWORD /*advf*/, IAdviseSink* pAdvSink) override {
        // One view sink is kept at a time: a new one replaces the old, and null removes it.
        // Aspects and flags are not stored, so GetAdvise leaves those outputs unwritten.
        static_cast<T*>(this)->m_spAdviseSink = pAdvSink;
        return S_OK;
    }
    HRESULT GetAdvise(DWORD* /*pAspects*/, DWORD* /*pAdvf*/, IAdviseSink** ppAdvSink) override {
        if (!ppAdvSink) return E_POINTER;
        *ppAdvSink = static_cast<T*>(this)->m_spAdviseSink;
        if (*ppAdvSink) (*ppAdvSink)->AddRef();
        return S_OK;
    }
    HRESULT GetExtent(DWORD /*dwDrawAspect*/, LONG /*lindex*/, DVTARGETDEVICE*, LPSIZEL lpsizel) override {
        if (!lpsizel) return E_POINTER;
        *lpsizel = static_cast<T*>(this)->m_sizeExtent;
        return S_OK;
    }
    HRESULT GetRect(DWORD, RECTL*) override { return E_NOTIMPL; }
    HRESULT GetViewStatus(DWORD* pdwStatus) override {
        if (!pdwStatus) return E_POINTER;
        *pdwStatus = T::_GetViewStatus();
        return S_OK;
    }
    HRESULT QueryHitPoint(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG, DWORD* pHitResult) override {
        // The caller supplies the bounds, so the test needs no window. PtInRect leaves out the
        // right and bottom edges: with bounds 0,0,100,50 the point 99,49 is a hit and 100,49 is
        // outside.
        if (!pRectBounds || !pHitResult) return E_POINTER;
        if (dwAspect != DVASPECT_CONTENT) return E_FAIL;
        *pHitResult = ::PtInRect(pRectBounds, ptlLoc) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
        return S_OK;
    }
    // A rectangle hits when it overlaps the control's bounds.
    HRESULT QueryHitRect(DWORD dwAspect, LPCRECT pRectBounds, LPCRECT prcLoc, LONG, DWORD* pHitResult) override {
        if (!pRectBounds || !prcLoc || !pHitResult) return E_POINTER;
        if (dwAspect != DVASPECT_CONTENT) return E_FAIL;
        // IntersectRect needs an output rectangle, but only its result counts. Rectangles that
        // merely share an edge, such as 0..10 and 10..20, don't overlap and give
        // HITRESULT_OUTSIDE.
        RECT overlap{};
        *pHitResult = ::IntersectRect(&overlap, pRectBounds, prcLoc) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
        return S_OK;
    }
    HRESULT GetNaturalExtent(DWORD dwAspect, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO* pExtentInfo,
                             LPSIZEL psizel) override {
        if (!pExtentInfo || !psizel) return E_POINTER;
        // Only the content extent mode is answered. For DVEXTENT_INTEGRAL, where the container
        // proposes a size to be adjusted, E_FAIL leaves the proposal as it is.
        if (dwAspect == DVASPECT_CONTENT && pExtentInfo->dwExtentMode == DVEXTENT_CONTENT) {
            *psizel = static_cast<T*>(this)->m_sizeNatural;
            return S_OK;
        }
        return E_FAIL;
    }
};

// Persistence of a control without a property map: the stream holds the
// framework's version word only.
template <class T>
class ATL_NO_VTABLE IPersistStreamInitImpl : public IPersistStreamInit {
public:
    HRESULT GetClassID(CLSID* pClassID) override {
        if (!pClassID) return E_POINTER;
        *pClassID = T::GetObjectCLSID();
        return S_OK;
    }
    // S_FALSE is the answer for "no changes"; it is a success code, so callers have to compare
    // with S_OK.
    HRESULT IsDirty() override { return static_cast<T*>(this)->m_bRequiresSave ? S_OK : S_FALSE; }
    HRESULT Load(LPSTREAM pStm) override {
        if (!pStm) return E_POINTER;
        DWORD version = 0;
        ULONG read = 0;
        HRESULT hr = pStm->Read(&version, sizeof version, &read);
        // Read may succeed with fewer bytes than asked for. Without this test an empty stream
        // would leave version at 0 and pass as a valid old one.
        if (SUCCEEDED(hr) && read != sizeof version) hr = E_FAIL;  // a truncated stream
        if (SUCCEEDED(hr) && version > _ATL_VER) hr = E_FAIL;      // written by a later version
        // A freshly loaded control matches its stream, so it starts clean. After a failure the
        // dirty flag stays as it was.
        if (SUCCEEDED(hr)) static_cast<T*>(this)->m_bRequiresSave = 0;
        return hr;
    }
    HRESULT Save(LPSTREAM pStm, BOOL fClearDirty) override {
        if (!pStm) return E_POINTER;
        DWORD version = _ATL_VER;
        HRESULT hr = pStm->Write(&version, sizeof version, nullptr);
        // A save with fClearDirty FALSE is a copy: the control still counts as changed relative to
        // its own storage. A control with data of its own must override both Load and Save, and
        // keep their order of fields the same.
        if (SUCCEEDED(hr) && fClearDirty) static_cast<T*>(this)->m_bRequiresSave = 0;
        return hr;
    }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT InitNew() override {
        // A new control has never been saved, so it starts dirty.
        static_cast<T*>(this)->m_bRequiresSave = 1;
        return S_OK;
    }
};

// Storages do not exist here: loading from or saving to one is refused.
template <class T>
class ATL_NO_VTABLE IPersistStorageImpl : public IPersistStorage {
public:
    HRESULT GetClassID(CLSID* pClassID) override {
        if (!pClassID) return E_POINTER;
        *pClassID = T::GetObjectCLSID();
        return S_OK;
    }
    HRESULT IsDirty() override { return static_cast<T*>(this)->m_bRequiresSave ? S_OK : S_FALSE; }
    HRESULT InitNew(IStorage*) override {
        // Creating a new control is accepted even though storages are not, so a container that
        // initialises through this interface can still go on.
        static_cast<T*>(this)->m_bRequiresSave = 1;
        return S_OK;
    }
    HRESULT Load(IStorage* pStorage) override { return pStorage ? E_NOTIMPL : E_POINTER; }
    HRESULT Save(IStorage* pStorage, BOOL) override { return pStorage ? E_NOTIMPL : E_POINTER; }
    HRESULT SaveCompleted(IStorage*) override { return S_OK; }
    HRESULT HandsOffStorage() override { return S_OK; }
};

// No property map, so no property pages.
template <class T>
class ATL_NO_VTABLE ISpecifyPropertyPagesImpl : public ISpecifyPropertyPages {
public:
    HRESULT GetPages(CAUUID* pPages) override {
        if (!pPages) return E_POINTER;
        // An empty list with S_OK tells the container there is nothing to show, which it can
        // handle without treating it as an error. There is no array for the caller to free.
        pPages->cElems = 0;
        pPages->pElems = nullptr;
        return S_OK;
    }
};

template <class T>
class ATL_NO_VTABLE IQuickActivateImpl : public IQuickActivate {
public:
    // The client site and view sink in one call; the control's state back.
    HRESULT QuickActivate(QACONTAINER* pQACont, QACONTROL* pQACtrl) override {
        if (!pQACont || !pQACtrl) return E_POINTER;
        // The caller's size field is trusted only up to the record we know.
        ULONG cb = pQACtrl->cbSize;
        std::memset(pQACtrl, 0, std::min<std::size_t>(cb, sizeof(QACONTROL)));
        pQACtrl->cbSize = cb;
        T* pT = static_cast<T*>(this);
        CComPtr<IOleObject> pOO;
        pT->ControlQueryInterface(IID_IOleObject, reinterpret_cast<void**>(&pOO));
        CComPtr<IViewObjectEx> pVOEX;
        pT->ControlQueryInterface(IID_IViewObjectEx, reinterpret_cast<void**>(&pVOEX));
        if (!pOO || !pVOEX) return E_FAIL;
        // Set first, so that ambient properties can be read from here on. Only the site and the
        // two sinks are taken from the container's record; other ambient values have to be asked
        // for through the site.
        pOO->SetClientSite(pQACont->pClientSite);
        if (pQACont->pAdviseSink) pVOEX->SetAdvise(DVASPECT_CONTENT, 0, pQACont->pAdviseSink);
        if (pQACont->pUnkEventSink) {
            CComPtr<IProvideClassInfo2> pPCI;
            CComPtr<IConnectionPointContainer> pCPC;
            pT->ControlQueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&pPCI));
            pT->ControlQueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&pCPC));
            GUID source{};
            // The event sink is connected only if the control names a default source interface and
            // has a connection point for it. Failure here is not reported as an error: activation
            // continues.
            if (pPCI && pCPC && SUCCEEDED(pPCI->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source))) {
                CComPtr<IConnectionPoint> pCP;
                if (SUCCEEDED(pCPC->FindConnectionPoint(source, &pCP)) && pCP)
                    pCP->Advise(pQACont->pUnkEventSink, &pQACtrl->dwEventCookie);
            }
        }
        pOO->GetMiscStatus(DVASPECT_CONTENT, &pQACtrl->dwMiscStatus);
        pVOEX->GetViewStatus(&pQACtrl->dwViewStatus);
        return S_OK;
    }
    HRESULT SetContentExtent(LPSIZEL pSize) override {
        // Takes the same path as IOleObject::SetExtent, so the fixed-size rule and the change
        // notices apply here too.
        return static_cast<T*>(this)->IOleObject_SetExtent(DVASPECT_CONTENT, pSize);
    }
    HRESULT GetContentExtent(LPSIZEL pSize) override {
        if (!pSize) return E_POINTER;
        *pSize = static_cast<T*>(this)->m_sizeExtent;
        return S_OK;
    }
};

// The control renders no clipboard format (the framework's one rendering
// is an old-format metafile, which does not exist here); data advises are
// kept and told of data changes.
template <class T>
class ATL_NO_VTABLE IDataObjectImpl : public IDataObject {
public:
    HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override {
        if (!pformatetcIn || !pmedium) return E_POINTER;
        return DATA_E_FORMATETC;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** ppenum) override {
        if (ppenum) *ppenum = nullptr;
        return E_NOTIMPL;
    }
    HRESULT DAdvise(FORMATETC* /*pformatetc*/, DWORD /*advf*/, IAdviseSink* pAdvSink, DWORD* pdwConnection) override {
        // The format and flags are ignored: every sink gets each data change in the same form from
        // SendOnDataChange. Cookies belong to m_dataAdvise and mean nothing to
        // IOleObject::Unadvise, which uses another list.
        return static_cast<T*>(this)->m_dataAdvise.Advise(pAdvSink, pdwConnection);
    }
    HRESULT DUnadvise(DWORD dwConnection) override { return static_cast<T*>(this)->m_dataAdvise.Unadvise(dwConnection); }
    HRESULT EnumDAdvise(IEnumSTATDATA** ppenumAdvise) override {
        if (ppenumAdvise) *ppenumAdvise = nullptr;
        return E_NOTIMPL;
    }
};

// Describes the control's class and its default event interface. IQuickActivateImpl uses GetGUID
// to find the connection point for the container's event sink, so psrcid must name an interface
// for which the control has a connection point.
template <const CLSID* pcoclsid, const IID* psrcid, const GUID* plibid = &GUID_NULL, WORD wMajor = 1,
          WORD wMinor = 0, class tihclass = CComTypeInfoHolder>
class ATL_NO_VTABLE IProvideClassInfo2Impl : public IProvideClassInfo2 {
public:
    HRESULT GetClassInfo(ITypeInfo** pptinfo) override { return holder().GetTypeInfo(0, 0, pptinfo); }
    HRESULT GetGUID(DWORD dwGuidKind, GUID* pGUID) override {
        if (!pGUID) return E_POINTER;
        // A class without an event interface names no default source.
        if constexpr (psrcid != nullptr) {
            if (dwGuidKind == GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
                *pGUID = *psrcid;
                return S_OK;
            }
        }
        *pGUID = GUID_NULL;
        // Reached for other GUID kinds, and for a class whose psrcid is null. The output is set to
        // GUID_NULL so that the caller doesn't read an old value.
        return E_FAIL;
    }
    static tihclass& holder() {
        // Built on the first call and shared by all objects of the same instantiation. Being local
        // to the function, it does not depend on the order in which static objects in other files
        // are initialised.
        static tihclass tih(pcoclsid, plibid, wMajor, wMinor);
        return tih;
    }
};
