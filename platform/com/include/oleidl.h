// In-place activation and embedding: the interfaces by which a container
// hosts a control in its own window (client and in-place sites, the
// control's object, in-place and view interfaces).
//
// Window-system records (MSG) are passed by pointer only. The Windows
// header comes first so that, where the window system is in reach, its
// name macros (TranslateAccelerator) apply to these declarations and to the
// code calling them alike.
#pragma once

#include <windows.h>

#include "objidl.h"

// Declares the contracts between a container and an embedded control as abstract classes, together
// with the verbs, flags and records they exchange. The container hands its IOleClientSite to the
// control through IOleObject and starts activation with DoVerb. The control then reports its
// progress through IOleInPlaceSite, whose GetWindowContext gives it the frame and document
// windows, while the container moves or deactivates it through IOleInPlaceObject. IViewObject
// covers drawing without activation. The order and signatures of the virtual functions are the
// binary contract, so both sides must agree on them.
struct MSG;
struct IOleContainer;  // opaque: controls here never walk their container
struct IEnumOLEVERB;

#ifndef DV_E_DVASPECT
#define DV_E_DVASPECT KVO_HR(0x8004006B)
#endif
#ifndef DATA_E_FORMATETC
// Expanded where it is used, so DV_E_FORMATETC has to be defined there rather than here.
#define DATA_E_FORMATETC DV_E_FORMATETC
#endif
#ifndef INPLACE_E_NOTOOLSPACE
#define INPLACE_E_NOTOOLSPACE KVO_HR(0x800401A1)
#endif

extern "C++" {
// A const at namespace scope has internal linkage by default; extern makes each name refer to one
// shared object. The C++ linkage holds even when a client includes this header inside an extern
// "C" block.
KVO_API extern const IID IID_IOleWindow;
KVO_API extern const IID IID_IOleInPlaceObject;
KVO_API extern const IID IID_IOleInPlaceActiveObject;
KVO_API extern const IID IID_IOleInPlaceUIWindow;
KVO_API extern const IID IID_IOleInPlaceFrame;
KVO_API extern const IID IID_IOleInPlaceSite;
KVO_API extern const IID IID_IOleClientSite;
KVO_API extern const IID IID_IOleObject;
KVO_API extern const IID IID_IViewObject;
KVO_API extern const IID IID_IViewObject2;
}

// Verbs of IOleObject::DoVerb.
#define OLEIVERB_PRIMARY (0L)
// Standard verbs are zero or negative, which leaves the positive numbers to verbs a control
// defines for itself.
#define OLEIVERB_SHOW (-1L)
#define OLEIVERB_OPEN (-2L)
#define OLEIVERB_HIDE (-3L)
#define OLEIVERB_UIACTIVATE (-4L)
#define OLEIVERB_INPLACEACTIVATE (-5L)
#define OLEIVERB_DISCARDUNDOSTATE (-6L)
#define OLEIVERB_PROPERTIES (-7L)

// An unscoped enum with a DWORD base converts implicitly to the DWORD parameter of Close; the way
// back needs a cast.
enum OLECLOSE : DWORD { OLECLOSE_SAVEIFDIRTY = 0, OLECLOSE_NOSAVE = 1, OLECLOSE_PROMPTSAVE = 2 };

// Single-bit flags that GetMiscStatus reports combined in a DWORD: inside-out,
// activate-when-visible and set-client-site-first make 0x80 + 0x100 + 0x20000 = 0x20180.
enum OLEMISC : DWORD {
    OLEMISC_RECOMPOSEONRESIZE = 0x1,
    OLEMISC_ONLYICONIC = 0x2,
    OLEMISC_INSERTNOTREPLACE = 0x4,
    OLEMISC_STATIC = 0x8,
    OLEMISC_CANTLINKINSIDE = 0x10,
    OLEMISC_CANLINKBYOLE1 = 0x20,
    OLEMISC_ISLINKOBJECT = 0x40,
    OLEMISC_INSIDEOUT = 0x80,
    OLEMISC_ACTIVATEWHENVISIBLE = 0x100,
    OLEMISC_RENDERINGISDEVICEINDEPENDENT = 0x200,
    OLEMISC_INVISIBLEATRUNTIME = 0x400,
    OLEMISC_ALWAYSRUN = 0x800,
    OLEMISC_ACTSLIKEBUTTON = 0x1000,
    OLEMISC_ACTSLIKELABEL = 0x2000,
    OLEMISC_NOUIACTIVATE = 0x4000,
    OLEMISC_ALIGNABLE = 0x8000,
    OLEMISC_SIMPLEFRAME = 0x10000,
    // Asks the container to call SetClientSite before it loads the control's state, so that
    // ambient properties can be read during the load.
    OLEMISC_SETCLIENTSITEFIRST = 0x20000,
    OLEMISC_IMEMODE = 0x40000,
    OLEMISC_IGNOREACTIVATEWHENVISIBLE = 0x80000,
    OLEMISC_WANTSTOMENUMERGE = 0x100000,
    OLEMISC_SUPPORTSMULTILEVELUNDO = 0x200000,
};

enum OLEGETMONIKER : DWORD { OLEGETMONIKER_ONLYIFTHERE = 1, OLEGETMONIKER_FORCEASSIGN = 2 };
enum OLEWHICHMK : DWORD { OLEWHICHMK_CONTAINER = 1, OLEWHICHMK_OBJREL = 2, OLEWHICHMK_OBJFULL = 3 };
enum USERCLASSTYPE : DWORD { USERCLASSTYPE_FULL = 1, USERCLASSTYPE_SHORT = 2, USERCLASSTYPE_APPNAME = 3 };

using HOLEMENU = HGLOBAL;
using BORDERWIDTHS = RECT;
using LPBORDERWIDTHS = RECT*;
using LPCBORDERWIDTHS = const RECT*;

struct OLEMENUGROUPWIDTHS {
    // Item counts of the six groups in a shared menu: the container fills 0, 2 and 4, the object
    // 1, 3 and 5. The counts before a group give its position, so with one item in each of groups
    // 0 to 2, group 3 starts at position 3.
    LONG width[6];
};
using LPOLEMENUGROUPWIDTHS = OLEMENUGROUPWIDTHS*;
using LPSIZEL = SIZEL*;

// Field order of Windows; the handles are pointer-wide here.
struct OLEINPLACEFRAMEINFO {
    // The caller sets this to sizeof the record before GetWindowContext. Don't add up the fields
    // by hand: with 4-byte UINT and BOOL and 8-byte handles they total 28 bytes, but tail padding
    // makes the size 32.
    UINT cb;
    BOOL fMDIApp;
    HWND hwndFrame;
    HACCEL haccel;
    UINT cAccelEntries;
};
using LPOLEINPLACEFRAMEINFO = OLEINPLACEFRAMEINFO*;

struct IOleWindow : public IUnknown {
    virtual HRESULT GetWindow(HWND* phwnd) = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL fEnterMode) = 0;

protected:
    // Being protected, it makes delete through an interface pointer fail to compile; being
    // non-virtual, it adds no slot that would shift those of derived interfaces.
    ~IOleWindow() = default;
};
using LPOLEWINDOW = IOleWindow*;
KVO_INTERFACE_IID_OBJECT(IOleWindow, IID_IOleWindow);

struct IOleInPlaceObject : public IOleWindow {
    virtual HRESULT InPlaceDeactivate() = 0;
    virtual HRESULT UIDeactivate() = 0;
    // The first rectangle is the control's full area, the second the part that may show. With
    // widths of 200 and 150 from the same left edge, the control still lays out for 200 but shows
    // 150.
    virtual HRESULT SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) = 0;
    virtual HRESULT ReactivateAndUndo() = 0;

protected:
    ~IOleInPlaceObject() = default;
};
using LPOLEINPLACEOBJECT = IOleInPlaceObject*;
KVO_INTERFACE_IID_OBJECT(IOleInPlaceObject, IID_IOleInPlaceObject);

// Declared early because the active object and the UI window name each other in their signatures.
struct IOleInPlaceUIWindow;

struct IOleInPlaceActiveObject : public IOleWindow {
    // S_OK means the key was consumed; S_FALSE hands it back to the caller's own message handling.
    virtual HRESULT TranslateAccelerator(MSG* lpmsg) = 0;
    virtual HRESULT OnFrameWindowActivate(BOOL fActivate) = 0;
    virtual HRESULT OnDocWindowActivate(BOOL fActivate) = 0;
    virtual HRESULT ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fFrameWindow) = 0;
    virtual HRESULT EnableModeless(BOOL fEnable) = 0;

protected:
    ~IOleInPlaceActiveObject() = default;
};
using LPOLEINPLACEACTIVEOBJECT = IOleInPlaceActiveObject*;
KVO_INTERFACE_IID_OBJECT(IOleInPlaceActiveObject, IID_IOleInPlaceActiveObject);

struct IOleInPlaceUIWindow : public IOleWindow {
    virtual HRESULT GetBorder(LPRECT lprectBorder) = 0;
    // The RECT members here are thicknesses, not coordinates: top = 30 with the rest 0 asks for a
    // strip 30 pixels high along the top edge. A request reserves nothing until SetBorderSpace is
    // called.
    virtual HRESULT RequestBorderSpace(LPCBORDERWIDTHS pborderwidths) = 0;
    virtual HRESULT SetBorderSpace(LPCBORDERWIDTHS pborderwidths) = 0;
    virtual HRESULT SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR pszObjName) = 0;

protected:
    ~IOleInPlaceUIWindow() = default;
};
using LPOLEINPLACEUIWINDOW = IOleInPlaceUIWindow*;
KVO_INTERFACE_IID_OBJECT(IOleInPlaceUIWindow, IID_IOleInPlaceUIWindow);

struct IOleInPlaceFrame : public IOleInPlaceUIWindow {
    // The object passes an empty menu for the container to fill, inserts its own groups and then
    // calls SetMenu. RemoveMenus takes the container's items out again before the object destroys
    // the menu.
    virtual HRESULT InsertMenus(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths) = 0;
    virtual HRESULT SetMenu(HMENU hmenuShared, HOLEMENU holemenu, HWND hwndActiveObject) = 0;
    virtual HRESULT RemoveMenus(HMENU hmenuShared) = 0;
    virtual HRESULT SetStatusText(LPCOLESTR pszStatusText) = 0;
    virtual HRESULT EnableModeless(BOOL fEnable) = 0;
    virtual HRESULT TranslateAccelerator(MSG* lpmsg, WORD wID) = 0;

protected:
    ~IOleInPlaceFrame() = default;
};
using LPOLEINPLACEFRAME = IOleInPlaceFrame*;
KVO_INTERFACE_IID_OBJECT(IOleInPlaceFrame, IID_IOleInPlaceFrame);

struct IOleInPlaceSite : public IOleWindow {
    // S_FALSE is the refusal, and SUCCEEDED accepts it, so compare the result with S_OK. On
    // consent the control calls OnInPlaceActivate, and OnUIActivate only if it also takes the user
    // interface.
    virtual HRESULT CanInPlaceActivate() = 0;
    virtual HRESULT OnInPlaceActivate() = 0;
    virtual HRESULT OnUIActivate() = 0;
    virtual HRESULT GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                     LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo) = 0;
    virtual HRESULT Scroll(SIZE scrollExtant) = 0;
    virtual HRESULT OnUIDeactivate(BOOL fUndoable) = 0;
    virtual HRESULT OnInPlaceDeactivate() = 0;
    virtual HRESULT DiscardUndoState() = 0;
    virtual HRESULT DeactivateAndUndo() = 0;
    // The control asks for a new position here and waits for the container to answer with
    // SetObjectRects.
    virtual HRESULT OnPosRectChange(LPCRECT lprcPosRect) = 0;

protected:
    ~IOleInPlaceSite() = default;
};
using LPOLEINPLACESITE = IOleInPlaceSite*;
KVO_INTERFACE_IID_OBJECT(IOleInPlaceSite, IID_IOleInPlaceSite);

struct IOleClientSite : public IUnknown {
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
    virtual HRESULT GetContainer(IOleContainer** ppContainer) = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(BOOL fShow) = 0;
    virtual HRESULT RequestNewObjectLayout() = 0;

protected:
    ~IOleClientSite() = default;
};
using LPOLECLIENTSITE = IOleClientSite*;
KVO_INTERFACE_IID_OBJECT(IOleClientSite, IID_IOleClientSite);

struct IOleObject : public IUnknown {
    // A null site detaches the control, which must then release the one it held.
    virtual HRESULT SetClientSite(IOleClientSite* pClientSite) = 0;
    virtual HRESULT GetClientSite(IOleClientSite** ppClientSite) = 0;
    virtual HRESULT SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) = 0;
    virtual HRESULT Close(DWORD dwSaveOption) = 0;
    virtual HRESULT SetMoniker(DWORD dwWhichMoniker, IMoniker* pmk) = 0;
    virtual HRESULT GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
    virtual HRESULT InitFromData(IDataObject* pDataObject, BOOL fCreation, DWORD dwReserved) = 0;
    virtual HRESULT GetClipboardData(DWORD dwReserved, IDataObject** ppDataObject) = 0;
    virtual HRESULT DoVerb(LONG iVerb, MSG* lpmsg, IOleClientSite* pActiveSite, LONG lindex, HWND hwndParent,
                           LPCRECT lprcPosRect) = 0;
    virtual HRESULT EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) = 0;
    virtual HRESULT Update() = 0;
    virtual HRESULT IsUpToDate() = 0;
    virtual HRESULT GetUserClassID(CLSID* pClsid) = 0;
    virtual HRESULT GetUserType(DWORD dwFormOfType, LPOLESTR* pszUserType) = 0;
    // Extents are in units of 0.01 mm, 2540 to the inch: 96 pixels at 96 dpi are 2540 units.
    virtual HRESULT SetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
    virtual HRESULT GetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
    virtual HRESULT Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
    virtual HRESULT Unadvise(DWORD dwConnection) = 0;
    virtual HRESULT EnumAdvise(IEnumSTATDATA** ppenumAdvise) = 0;
    virtual HRESULT GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) = 0;
    virtual HRESULT SetColorScheme(LOGPALETTE* pLogpal) = 0;

protected:
    ~IOleObject() = default;
};
using LPOLEOBJECT = IOleObject*;
KVO_INTERFACE_IID_OBJECT(IOleObject, IID_IOleObject);

struct IViewObject : public IUnknown {
    virtual HRESULT Draw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcTargetDev,
                         HDC hdcDraw, const RECTL* lprcBounds, const RECTL* lprcWBounds,
                         BOOL (*pfnContinue)(ULONG_PTR dwContinue), ULONG_PTR dwContinue) = 0;
    virtual HRESULT GetColorSet(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd,
                                HDC hicTargetDev, LOGPALETTE** ppColorSet) = 0;
    virtual HRESULT Freeze(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DWORD* pdwFreeze) = 0;
    virtual HRESULT Unfreeze(DWORD dwFreeze) = 0;
    virtual HRESULT SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) = 0;
    virtual HRESULT GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) = 0;

protected:
    ~IViewObject() = default;
};
using LPVIEWOBJECT = IViewObject*;
KVO_INTERFACE_IID_OBJECT(IViewObject, IID_IViewObject);

struct IViewObject2 : public IViewObject {
    // Follows three slots of IUnknown and six of IViewObject, so its zero-based index is 9.
    virtual HRESULT GetExtent(DWORD dwDrawAspect, LONG lindex, DVTARGETDEVICE* ptd, LPSIZEL lpsizel) = 0;

protected:
    ~IViewObject2() = default;
};
using LPVIEWOBJECT2 = IViewObject2*;
KVO_INTERFACE_IID_OBJECT(IViewObject2, IID_IViewObject2);
