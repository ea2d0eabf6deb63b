// Connection points, enumerators, class information and the control
// interfaces (the OLE control extensions over the in-place interfaces).
#pragma once

#include "kvo/com/automation.h"
#include "oleidl.h"
#include "unknwn.h"

// Declares how a client hooks up to an object's outgoing events and how a control and its
// container negotiate activation, drawing and persistence. For events, a client asks
// IConnectionPointContainer for the point of one interface, calls Advise with its sink, and keeps
// the cookie for Unadvise; enumerating a point's connections yields CONNECTDATA records pairing
// sink and cookie. The control interfaces come in opposite pairs, with IOleControl called by the
// container and IOleControlSite by the control. IQuickActivate gathers much of that setup into one
// exchange of two records. Interface pointers returned through out parameters carry a reference
// that the receiver releases.
struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};
using LPCONNECTDATA = CONNECTDATA*;

struct IConnectionPoint;
struct IConnectionPointContainer;

extern "C++" {
KVO_API extern const IID IID_IEnumUnknown;
KVO_API extern const IID IID_IEnumString;
KVO_API extern const IID IID_IConnectionPointContainer;
KVO_API extern const IID IID_IConnectionPoint;
KVO_API extern const IID IID_IEnumConnections;
KVO_API extern const IID IID_IEnumConnectionPoints;
KVO_API extern const IID IID_IProvideClassInfo;
KVO_API extern const IID IID_IProvideClassInfo2;
}

struct IEnumUnknown : public IUnknown {
    // Each pointer stored in rgelt carries its own reference, so the caller releases as many as
    // were fetched, including those of a short last batch.
    virtual HRESULT Next(ULONG celt, IUnknown** rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumUnknown** ppenum) = 0;

protected:
    ~IEnumUnknown() = default;
};
KVO_INTERFACE_IID_OBJECT(IEnumUnknown, IID_IEnumUnknown);

struct IEnumString : public IUnknown {
    // The strings are task memory owned by the caller, who frees each one with CoTaskMemFree.
    virtual HRESULT Next(ULONG celt, LPOLESTR* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumString** ppenum) = 0;

protected:
    ~IEnumString() = default;
};
KVO_INTERFACE_IID_OBJECT(IEnumString, IID_IEnumString);

struct IEnumConnections : public IUnknown {
    // Each record's pUnk arrives with a reference that the caller releases; the cookie is a plain
    // number and needs no cleanup.
    virtual HRESULT Next(ULONG cConnections, LPCONNECTDATA rgcd, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;

protected:
    ~IEnumConnections() = default;
};
using LPENUMCONNECTIONS = IEnumConnections*;
KVO_INTERFACE_IID_OBJECT(IEnumConnections, IID_IEnumConnections);

struct IEnumConnectionPoints : public IUnknown {
    virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};
using LPENUMCONNECTIONPOINTS = IEnumConnectionPoints*;
KVO_INTERFACE_IID_OBJECT(IEnumConnectionPoints, IID_IEnumConnectionPoints);

struct IConnectionPoint : public IUnknown {
    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    // The point queries the sink for its own interface and keeps a reference to the result. If the
    // sink in turn holds the source, the two keep each other alive until Unadvise is called with
    // the cookie, so the cookie must not be lost.
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;

protected:
    ~IConnectionPoint() = default;
};
using LPCONNECTIONPOINT = IConnectionPoint*;
KVO_INTERFACE_IID_OBJECT(IConnectionPoint, IID_IConnectionPoint);

struct IConnectionPointContainer : public IUnknown {
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    // riid names the outgoing interface that the client implements, not one that the object itself
    // offers through QueryInterface.
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

protected:
    ~IConnectionPointContainer() = default;
};
using LPCONNECTIONPOINTCONTAINER = IConnectionPointContainer*;
KVO_INTERFACE_IID_OBJECT(IConnectionPointContainer, IID_IConnectionPointContainer);

struct IProvideClassInfo : public IUnknown {
    virtual HRESULT GetClassInfo(ITypeInfo** ppTI) = 0;

protected:
    ~IProvideClassInfo() = default;
};
KVO_INTERFACE_IID_OBJECT(IProvideClassInfo, IID_IProvideClassInfo);

// Kind to pass to GetGUID for the dispatch interface that is the object's default event source.
// The resulting IID can go straight to FindConnectionPoint, with no need to walk the type
// information.
#define GUIDKIND_DEFAULT_SOURCE_DISP_IID 1
struct IProvideClassInfo2 : public IProvideClassInfo {
    virtual HRESULT GetGUID(DWORD dwGuidKind, GUID* pGUID) = 0;

protected:
    ~IProvideClassInfo2() = default;
};
KVO_INTERFACE_IID_OBJECT(IProvideClassInfo2, IID_IProvideClassInfo2);

// ---- controls -------------------------------------------------------------------

struct IPropertyNotifySink;
struct IFont;
struct IOleUndoManager;
struct IBindHost;
struct IServiceProvider;
struct IDropTarget;

extern "C++" {
KVO_API extern const IID IID_IOleControl;
KVO_API extern const IID IID_IOleControlSite;
KVO_API extern const IID IID_IOleInPlaceObjectWindowless;
KVO_API extern const IID IID_IOleInPlaceSiteEx;
KVO_API extern const IID IID_IViewObjectEx;
KVO_API extern const IID IID_IPersistStreamInit;
KVO_API extern const IID IID_ISpecifyPropertyPages;
KVO_API extern const IID IID_IQuickActivate;
}

// Field order of Windows; the accelerator handle is pointer-wide here.
struct CONTROLINFO {
    // Size of the struct, set by the caller before GetControlInfo so that the control can tell
    // which layout it is filling.
    ULONG cb;
    HACCEL hAccel;
    USHORT cAccel;
    DWORD dwFlags;
};
using LPCONTROLINFO = CONTROLINFO*;
enum CTRLINFO : DWORD { CTRLINFO_EATS_RETURN = 1, CTRLINFO_EATS_ESCAPE = 2 };

// Floating-point so that container units finer than a whole pixel survive TransformCoords.
struct POINTF {
    float x;
    float y;
};

struct IOleControl : public IUnknown {
    // Containers may keep the result, so a control whose accelerators change calls
    // OnControlInfoChanged on its site to have them fetched again.
    virtual HRESULT GetControlInfo(CONTROLINFO* pCI) = 0;
    virtual HRESULT OnMnemonic(MSG* pMsg) = 0;
    // DISPID_UNKNOWN means that more than one ambient property may have changed, so the control
    // rereads the ones it uses.
    virtual HRESULT OnAmbientPropertyChange(DISPID dispID) = 0;
    // Calls nest: after two with TRUE it takes two with FALSE before events flow again. A plain
    // flag would thaw too early.
    virtual HRESULT FreezeEvents(BOOL bFreeze) = 0;

protected:
    ~IOleControl() = default;
};
using LPOLECONTROL = IOleControl*;
KVO_INTERFACE_IID_OBJECT(IOleControl, IID_IOleControl);

struct IOleControlSite : public IUnknown {
    virtual HRESULT OnControlInfoChanged() = 0;
    // A TRUE call must be balanced by a FALSE one, or the container stays unable to deactivate the
    // control.
    virtual HRESULT LockInPlaceActive(BOOL fLock) = 0;
    virtual HRESULT GetExtendedControl(IDispatch** ppDisp) = 0;
    // Converts either way depending on dwFlags, so each pointer can be input or output. HIMETRIC
    // is 0.01 mm, or 2540 units to the inch; a container working in pixels at 96 per inch
    // therefore maps a size of 2540 to 96.
    virtual HRESULT TransformCoords(POINTL* pPtlHimetric, POINTF* pPtfContainer, DWORD dwFlags) = 0;
    virtual HRESULT TranslateAccelerator(MSG* pMsg, DWORD grfModifiers) = 0;
    virtual HRESULT OnFocus(BOOL fGotFocus) = 0;
    virtual HRESULT ShowPropertyFrame() = 0;

protected:
    ~IOleControlSite() = default;
};
using LPOLECONTROLSITE = IOleControlSite*;
KVO_INTERFACE_IID_OBJECT(IOleControlSite, IID_IOleControlSite);

struct IOleInPlaceObjectWindowless : public IOleInPlaceObject {
    // A windowless control has no window procedure, so its container forwards messages here. S_OK
    // means handled, with the answer in plResult; S_FALSE leaves the message to default
    // processing.
    virtual HRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) = 0;
    virtual HRESULT GetDropTarget(IDropTarget** ppDropTarget) = 0;

protected:
    ~IOleInPlaceObjectWindowless() = default;
};
KVO_INTERFACE_IID_OBJECT(IOleInPlaceObjectWindowless, IID_IOleInPlaceObjectWindowless);

enum ACTIVATEFLAGS : DWORD { ACTIVATE_WINDOWLESS = 1 };

struct IOleInPlaceSiteEx : public IOleInPlaceSite {
    // Called in place of the base interface's OnInPlaceActivate, not in addition to it. dwFlags
    // can carry ACTIVATE_WINDOWLESS, and the site answers through pfNoRedraw whether the control
    // may skip repainting.
    virtual HRESULT OnInPlaceActivateEx(BOOL* pfNoRedraw, DWORD dwFlags) = 0;
    virtual HRESULT OnInPlaceDeactivateEx(BOOL fNoRedraw) = 0;
    // S_FALSE is a refusal although it counts as success, so the control must compare with S_OK
    // before it goes on to UI activation.
    virtual HRESULT RequestUIActivate() = 0;

protected:
    ~IOleInPlaceSiteEx() = default;
};
KVO_INTERFACE_IID_OBJECT(IOleInPlaceSiteEx, IID_IOleInPlaceSiteEx);

// Bits that GetViewStatus combines: an opaque view with a solid background reports 1 | 2 = 3.
enum VIEWSTATUS : DWORD {
    VIEWSTATUS_OPAQUE = 1,
    VIEWSTATUS_SOLIDBKGND = 2,
    VIEWSTATUS_DVASPECTOPAQUE = 4,
    VIEWSTATUS_DVASPECTTRANSPARENT = 8,
    VIEWSTATUS_SURFACE = 16,
    VIEWSTATUS_3DSURFACE = 32,
};
// Ordered from miss to full hit, and unlike VIEWSTATUS these are single answers, not bits: 3 is a
// hit, not transparent plus close.
enum HITRESULT : DWORD { HITRESULT_OUTSIDE = 0, HITRESULT_TRANSPARENT = 1, HITRESULT_CLOSE = 2, HITRESULT_HIT = 3 };

struct DVEXTENTINFO {
    ULONG cb;
    DWORD dwExtentMode;
    SIZEL sizelProposed;
};

struct IViewObjectEx : public IViewObject2 {
    virtual HRESULT GetRect(DWORD dwAspect, RECTL* pRect) = 0;
    virtual HRESULT GetViewStatus(DWORD* pdwStatus) = 0;
    // The bounds and the point must use the same coordinate system. lCloseHint is the distance
    // within which a near miss can count as HITRESULT_CLOSE.
    virtual HRESULT QueryHitPoint(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG lCloseHint,
                                  DWORD* pHitResult) = 0;
    virtual HRESULT QueryHitRect(DWORD dwAspect, LPCRECT pRectBounds, LPCRECT pRectLoc, LONG lCloseHint,
                                 DWORD* pHitResult) = 0;
    virtual HRESULT GetNaturalExtent(DWORD dwAspect, LONG lindex, DVTARGETDEVICE* ptd, HDC hicTargetDev,
                                     DVEXTENTINFO* pExtentInfo, LPSIZEL pSizel) = 0;

protected:
    ~IViewObjectEx() = default;
};
KVO_INTERFACE_IID_OBJECT(IViewObjectEx, IID_IViewObjectEx);

// Repeats the stream methods of IPersistStream and adds InitNew, but derives from IPersist
// directly. The two are unrelated types, so a pointer to one is obtained from the other with
// QueryInterface, not a cast.
struct IPersistStreamInit : public IPersist {
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(LPSTREAM pStm) = 0;
    virtual HRESULT Save(LPSTREAM pStm, BOOL fClearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* pCbSize) = 0;
    // Gives a fresh object its default state when there is no saved data. It is the alternative to
    // Load: an object is started by one of them, not both.
    virtual HRESULT InitNew() = 0;

protected:
    ~IPersistStreamInit() = default;
};
KVO_INTERFACE_IID_OBJECT(IPersistStreamInit, IID_IPersistStreamInit);

struct CAUUID {
    // Number of GUIDs in the array at pElems, not a byte count.
    ULONG cElems;
    GUID* pElems;  // CoTaskMemAlloc'd; the caller frees it
};

struct ISpecifyPropertyPages : public IUnknown {
    virtual HRESULT GetPages(CAUUID* pPages) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};
KVO_INTERFACE_IID_OBJECT(ISpecifyPropertyPages, IID_ISpecifyPropertyPages);

using OLE_COLOR = DWORD;

// Field order of Windows; pointers and handles are pointer-wide here.
struct QACONTAINER {
    ULONG cbSize;
    IOleClientSite* pClientSite;
    IAdviseSink* pAdviseSink;
    IPropertyNotifySink* pPropertyNotifySink;
    IUnknown* pUnkEventSink;
    DWORD dwAmbientFlags;
    OLE_COLOR colorFore;
    OLE_COLOR colorBack;
    IFont* pFont;
    IOleUndoManager* pUndoMgr;
    DWORD dwAppearance;
    LONG lcid;
    HPALETTE hpal;
    IBindHost* pBindHost;
    IOleControlSite* pOleControlSite;
    IServiceProvider* pServiceProvider;
};

struct QACONTROL {
    ULONG cbSize;
    DWORD dwMiscStatus;
    DWORD dwViewStatus;
    // Filled by the control, which connects the container's event sink itself during
    // QuickActivate. The container needs this cookie, and the next one for property notifications,
    // to Unadvise later.
    DWORD dwEventCookie;
    DWORD dwPropNotifyCookie;
    DWORD dwPointerActivationPolicy;
};

struct IQuickActivate : public IUnknown {
    // Comes before the control's state is loaded or initialized, so Load or InitNew still has to
    // follow. Both records carry a cbSize that the container sets first.
    virtual HRESULT QuickActivate(QACONTAINER* pQaContainer, QACONTROL* pQaControl) = 0;
    // Extents are in HIMETRIC units, so a width of one inch is 2540 whatever the screen
    // resolution.
    virtual HRESULT SetContentExtent(LPSIZEL pSizel) = 0;
    virtual HRESULT GetContentExtent(LPSIZEL pSizel) = 0;

protected:
    ~IQuickActivate() = default;
};
KVO_INTERFACE_IID_OBJECT(IQuickActivate, IID_IQuickActivate);
