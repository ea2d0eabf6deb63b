// CDC, its paint/client/window forms, and the drawing objects.
#include <afxwin.h>

#include "handle_map.h"

namespace {

using kvo::mfc::detail::HandleMap;

// A temporary drawing object of the class that matches the handle's kind.
CGdiObject* makeTempObject(HGDIOBJ h) {
    // The class chosen here matters because CPen::FromHandle and its siblings cast the map's
    // result down without checking it. A handle of another type, including one GDI does not know
    // (type 0), gets a plain CGdiObject.
    CGdiObject* o = nullptr;
    switch (::GetObjectType(h)) {
    case OBJ_PEN:
    case OBJ_EXTPEN: o = new CPen; break;
    case OBJ_BRUSH: o = new CBrush; break;
    case OBJ_FONT: o = new CFont; break;
    case OBJ_BITMAP: o = new CBitmap; break;
    case OBJ_REGION: o = new CRgn; break;
    default: o = new CGdiObject; break;
    }
    // The handle is stored directly, since Attach would lead back into objectMap(), which was
    // given this function as its maker.
    o->m_hObject = h;
    return o;
}

HandleMap<HGDIOBJ, CGdiObject>& objectMap() {
    // Built on the first call, so no other static object can reach it too early. The three
    // callbacks wrap a handle, discard a wrapper and tell whether GDI still knows a handle.
    static HandleMap<HGDIOBJ, CGdiObject> map({&makeTempObject,
                                               [](CGdiObject* o) {
                                                   // The wrapper only borrowed the handle. Without this
                                                   // line ~CGdiObject would call DeleteObject and
                                                   // destroy a GDI object that belongs to someone else.
                                                   o->m_hObject = nullptr;
                                                   delete o;
                                               },
                                               [](HGDIOBJ h) { return ::GetObjectType(h) != 0; }});
    return map;
}

HandleMap<HDC, CDC>& dcMap() {
    // The counterpart of objectMap() for device contexts, kept apart because CDC is not a
    // CGdiObject and carries two handles.
    static HandleMap<HDC, CDC> map({[](HDC h) {
                                        auto* dc = new CDC;
                                        // Both handles name the same DC, as they do after
                                        // CDC::Attach, so drawing and queries agree.
                                        dc->m_hDC = dc->m_hAttribDC = h;
                                        return dc;
                                    },
                                    [](CDC* dc) {
                                        // A null m_hDC makes ~CDC skip DeleteDC, so the borrowed
                                        // DC outlives its wrapper.
                                        dc->m_hDC = dc->m_hAttribDC = nullptr;
                                        delete dc;
                                    },
                                    [](HDC h) { return ::GetObjectType(h) != 0; }});
    return map;
}

// Lets callers pass a null object pointer on to GDI as a null handle, which has a meaning of its
// own in some calls: SelectClipRgn, for one, then removes the clip region.
HGDIOBJ handleOf(const CGdiObject* o) { return o ? o->m_hObject : nullptr; }

// Selects an object and wraps the one it replaced. The unchecked cast to T holds because GDI hands
// back an object of the same kind as the one selected. A failed selection gives nullptr. The
// result may be a temporary wrapper, so it must not be kept past CGdiObject::DeleteTempMap.
template <class T>
T* selectAs(HDC dc, const CGdiObject* o) {
    HGDIOBJ old = ::SelectObject(dc, handleOf(o));
    return old && old != HGDI_ERROR ? static_cast<T*>(CGdiObject::FromHandle(old)) : nullptr;
}

}  // namespace

// ---- CGdiObject and its kinds ---------------------------------------------------------

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

CGdiObject::~CGdiObject() { DeleteObject(); }

HGDIOBJ CGdiObject::GetSafeHandle() const {
    // A compiler may assume that "this" is never null and drop the test below. The empty asm
    // claims to change self, so nothing can be assumed about it and the test stays in the program.
    const CGdiObject* self = this;
    asm("" : "+r"(self));  // callers may ask through a null pointer
    return self ? self->m_hObject : nullptr;
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject) { return objectMap().fromHandle(hObject); }
void CGdiObject::DeleteTempMap() { objectMap().deleteTemps(); }

// The map receives the member itself as well as the new handle, so handle and map entry are
// handled in one place. The Create methods below pass GDI's result straight in and return the
// answer as their own.
BOOL CGdiObject::Attach(HGDIOBJ hObject) { return objectMap().attach(m_hObject, hObject, this); }

HGDIOBJ CGdiObject::Detach() { return objectMap().detach(m_hObject, this); }

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    // Detach runs before the GDI call, so the map has let go of the handle by the time it dies.
    // GDI can reuse handle values, and an entry left behind would tie a later object to this
    // wrapper.
    return ::DeleteObject(Detach());
}

// Returns the number of bytes stored, or zero on failure. The GetLog methods and GetBitmap below
// follow the same convention with a fixed structure size.
int CGdiObject::GetObject(int nCount, LPVOID lpObject) const { return ::GetObjectW(m_hObject, nCount, lpObject); }
UINT CGdiObject::GetObjectType() const { return static_cast<UINT>(::GetObjectType(m_hObject)); }
BOOL CGdiObject::CreateStockObject(int nIndex) {
    // Stock objects are shared: wrap without owning (deleting one is a no-op).
    return Attach(::GetStockObject(nIndex));
}

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor) {
    // A constructor has no return value, so failure becomes an exception. This relies on Attach
    // answering FALSE to the null handle of a failed creation. Callers who want a result to test
    // use the default constructor and then CreatePen.
    if (!CreatePen(nPenStyle, nWidth, crColor)) AfxThrowResourceException();
}
CPen* CPen::FromHandle(HPEN hPen) { return static_cast<CPen*>(CGdiObject::FromHandle(hPen)); }
BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    return Attach(::CreatePen(nPenStyle, nWidth, crColor));
}
BOOL CPen::CreatePenIndirect(LPLOGPEN lpLogPen) { return Attach(::CreatePenIndirect(lpLogPen)); }
int CPen::GetLogPen(LOGPEN* pLogPen) const { return ::GetObjectW(m_hObject, sizeof(LOGPEN), pLogPen); }

CBrush::CBrush(COLORREF crColor) {
    if (!CreateSolidBrush(crColor)) AfxThrowResourceException();
}
CBrush::CBrush(int nIndex, COLORREF crColor) {
    if (!CreateHatchBrush(nIndex, crColor)) AfxThrowResourceException();
}
CBrush* CBrush::FromHandle(HBRUSH hBrush) { return static_cast<CBrush*>(CGdiObject::FromHandle(hBrush)); }
BOOL CBrush::CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
BOOL CBrush::CreateHatchBrush(int nIndex, COLORREF crColor) { return Attach(::CreateHatchBrush(nIndex, crColor)); }
BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap) {
    // A null bitmap pointer is refused here, before GDI is asked.
    return pBitmap ? Attach(::CreatePatternBrush(static_cast<HBITMAP>(pBitmap->m_hObject))) : FALSE;
}
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lpLogBrush) { return Attach(::CreateBrushIndirect(lpLogBrush)); }
// Makes a brush of its own from the present colour value, so it may be deleted like any other. It
// does not follow a later change of the system colours; it has to be created again.
BOOL CBrush::CreateSysColorBrush(int nIndex) { return Attach(::CreateSolidBrush(::GetSysColor(nIndex))); }
int CBrush::GetLogBrush(LOGBRUSH* pLogBrush) const { return ::GetObjectW(m_hObject, sizeof(LOGBRUSH), pLogBrush); }

CFont* CFont::FromHandle(HFONT hFont) { return static_cast<CFont*>(CGdiObject::FromHandle(hFont)); }
BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont) { return Attach(::CreateFontIndirectW(lpLogFont)); }
BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename) {
    return Attach(::CreateFontW(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, cStrikeOut,
                                nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, lpszFacename));
}
BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC) {
    // Zeroing the structure also provides the terminator for the face name, since at most
    // LF_FACESIZE - 1 characters are copied below.
    LOGFONT lf{};
    // Needed because the zeroed field would mean ANSI_CHARSET.
    lf.lfCharSet = DEFAULT_CHARSET;
    // Still in tenths of a point here; CreatePointFontIndirect converts it. A 9 point font is
    // passed as 90.
    lf.lfHeight = nPointSize;
    if (lpszFaceName) wcsncpy(lf.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
    return CreatePointFontIndirect(&lf, pDC);
}
BOOL CFont::CreatePointFontIndirect(const LOGFONT* lpLogFont, CDC* pDC) {
    // Works on a copy, because the height is rewritten and the caller's structure must keep its
    // value in points.
    LOGFONT lf = *lpLogFont;
    HDC dc = pDC ? pDC->m_hAttribDC : nullptr;
    // The screen DC stands in only when the caller gave no usable one, and is released as soon as
    // the resolution is read.
    HDC screen = dc ? nullptr : ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(dc ? dc : screen, LOGPIXELSY);
    if (screen) ::ReleaseDC(nullptr, screen);
    // Keeps the height from becoming zero when the resolution cannot be read. The divisor 720 is
    // 72 points per inch times ten: 90 tenths at 96 dpi give 90 * 96 / 720 = 12, stored as -12.
    if (dpi <= 0) dpi = 96;
    // Tenths of a point to pixels: negative for a character height.
    lf.lfHeight = -::MulDiv(lf.lfHeight, dpi, 720);
    return CreateFontIndirect(&lf);
}
int CFont::GetLogFont(LOGFONT* pLogFont) const { return ::GetObjectW(m_hObject, sizeof(LOGFONT), pLogFont); }

CBitmap* CBitmap::FromHandle(HBITMAP hBitmap) { return static_cast<CBitmap*>(CGdiObject::FromHandle(hBitmap)); }
BOOL CBitmap::LoadBitmap(LPCTSTR lpszResourceName) {
    // The module that holds the resource is looked up first, so the bitmap need not be in the main
    // program.
    return Attach(::LoadBitmapW(AfxFindResourceHandle(lpszResourceName, RT_BITMAP), lpszResourceName));
}
// MAKEINTRESOURCE packs the number into a pointer value, so the overload above may pass its
// argument on but must not read it as text.
BOOL CBitmap::LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCE(nIDResource)); }
BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits) {
    return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}
BOOL CBitmap::CreateBitmapIndirect(LPBITMAP lpBitmap) { return Attach(::CreateBitmapIndirect(lpBitmap)); }
BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
    // The format follows the bitmap selected in pDC. A new memory DC holds a monochrome one, so
    // pass the window's DC to get a colour bitmap.
    return Attach(::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}
int CBitmap::GetBitmap(BITMAP* pBitMap) const { return ::GetObjectW(m_hObject, sizeof(BITMAP), pBitMap); }
DWORD CBitmap::GetBitmapBits(DWORD dwCount, LPVOID lpBits) const {
    return static_cast<DWORD>(::GetBitmapBits(static_cast<HBITMAP>(m_hObject), static_cast<LONG>(dwCount), lpBits));
}

CRgn* CRgn::FromHandle(HRGN hRgn) { return static_cast<CRgn*>(CGdiObject::FromHandle(hRgn)); }
// The right and bottom edges lie outside the region: (0, 0, 10, 10) contains the point (9, 9) but
// not (10, 10).
BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateRectRgn(x1, y1, x2, y2)); }
BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect) { return Attach(::CreateRectRgnIndirect(lpRect)); }
// Reshapes the region already held, keeping its handle, so one of the Create methods must have
// succeeded before.
void CRgn::SetRectRgn(int x1, int y1, int x2, int y2) { ::SetRectRgn(static_cast<HRGN>(m_hObject), x1, y1, x2, y2); }
void CRgn::SetRectRgn(LPCRECT r) { SetRectRgn(r->left, r->top, r->right, r->bottom); }
int CRgn::CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode) {
    // This object is the destination and must already hold a region, whose old shape is replaced.
    // The result tells the kind of region produced, with ERROR for failure.
    return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(handleOf(pRgn1)),
                        static_cast<HRGN>(handleOf(pRgn2)), nCombineMode);
}
int CRgn::CopyRgn(const CRgn* pRgnSrc) {
    // RGN_COPY reads only the first source, so the second may be null. Here too the destination
    // region must exist beforehand.
    return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(handleOf(pRgnSrc)), nullptr, RGN_COPY);
}
BOOL CRgn::EqualRgn(const CRgn* pRgn) const {
    return ::EqualRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(handleOf(pRgn)));
}
int CRgn::OffsetRgn(int x, int y) { return ::OffsetRgn(static_cast<HRGN>(m_hObject), x, y); }
int CRgn::GetRgnBox(LPRECT lpRect) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), lpRect); }
BOOL CRgn::PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
BOOL CRgn::RectInRegion(LPCRECT lpRect) const { return ::RectInRegion(static_cast<HRGN>(m_hObject), lpRect); }

// ---- CDC ------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

CDC::~CDC() {
    // Reached with a handle only when this object owns the DC. The paint, client and window forms
    // detach in their own destructors, which run first, so their DCs never get to DeleteDC.
    if (m_hDC) ::DeleteDC(Detach());
}

HDC CDC::GetSafeHdc() const {
    // The same guard as in CGdiObject::GetSafeHandle: the asm keeps the null test from being
    // optimised away.
    const CDC* self = this;
    asm("" : "+r"(self));  // callers may ask through a null pointer
    return self ? self->m_hDC : nullptr;
}

CDC* CDC::FromHandle(HDC hDC) { return dcMap().fromHandle(hDC); }
void CDC::DeleteTempMap() { dcMap().deleteTemps(); }

BOOL CDC::Attach(HDC hDC) {
    if (!dcMap().attach(m_hDC, hDC, this)) return FALSE;
    // Set only once the map has accepted the DC, so a refused Attach leaves the attribute handle
    // as it was. Drawing and setters use m_hDC, while most getters and the coordinate conversions
    // read m_hAttribDC.
    m_hAttribDC = hDC;
    return TRUE;
}

HDC CDC::Detach() {
    // Both handles must go, or later queries would still reach a DC this object no longer holds.
    m_hAttribDC = nullptr;
    return dcMap().detach(m_hDC, this);
}

// With no source DC, GDI makes a memory DC that matches the screen. The new DC belongs to this
// object and is deleted by DeleteDC or the destructor.
BOOL CDC::CreateCompatibleDC(CDC* pDC) { return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr)); }
BOOL CDC::DeleteDC() { return m_hDC ? ::DeleteDC(Detach()) : FALSE; }
CWnd* CDC::GetWindow() const { return nullptr; }

int CDC::SaveDC() { return ::SaveDC(m_hDC); }
// Takes a level returned by SaveDC, or a negative number counted from the latest save: -1 undoes
// the most recent one. Levels saved after the restored one are dropped.
BOOL CDC::RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }
int CDC::GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hAttribDC, nIndex); }

// Keep the returned object and select it back before the new one is destroyed, because GDI will
// not delete a pen, brush or font that is still selected in a DC.
CPen* CDC::SelectObject(CPen* pPen) { return selectAs<CPen>(m_hDC, pPen); }
CBrush* CDC::SelectObject(CBrush* pBrush) { return selectAs<CBrush>(m_hDC, pBrush); }
CFont* CDC::SelectObject(CFont* pFont) { return selectAs<CFont>(m_hDC, pFont); }
// GDI accepts a bitmap only in a memory DC, and in one DC at a time.
CBitmap* CDC::SelectObject(CBitmap* pBitmap) { return selectAs<CBitmap>(m_hDC, pBitmap); }
// A region becomes the clip region, so the result is its complexity and not a previous object. GDI
// keeps a copy, which leaves the caller free to delete pRgn at once.
int CDC::SelectObject(CRgn* pRgn) { return ::SelectClipRgn(m_hDC, static_cast<HRGN>(handleOf(pRgn))); }
CGdiObject* CDC::SelectObject(CGdiObject* pObject) { return selectAs<CGdiObject>(m_hDC, pObject); }
HGDIOBJ CDC::SelectObject(HGDIOBJ hObject) { return ::SelectObject(m_hDC, hObject); }
CGdiObject* CDC::SelectStockObject(int nIndex) {
    // An invalid index gives a null handle, the selection then fails, and the caller gets nullptr.
    HGDIOBJ old = ::SelectObject(m_hDC, ::GetStockObject(nIndex));
    return old && old != HGDI_ERROR ? CGdiObject::FromHandle(old) : nullptr;
}
CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
CBrush* CDC::GetCurrentBrush() const {
    return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}
CFont* CDC::GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
CBitmap* CDC::GetCurrentBitmap() const {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}

COLORREF CDC::SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
COLORREF CDC::GetTextColor() const { return ::GetTextColor(m_hAttribDC); }
COLORREF CDC::SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
COLORREF CDC::GetBkColor() const { return ::GetBkColor(m_hAttribDC); }
int CDC::SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
int CDC::GetBkMode() const { return ::GetBkMode(m_hAttribDC); }
UINT CDC::SetTextAlign(UINT nFlags) { return ::SetTextAlign(m_hDC, nFlags); }
UINT CDC::GetTextAlign() const { return ::GetTextAlign(m_hAttribDC); }
int CDC::SetROP2(int nDrawMode) { return ::SetROP2(m_hDC, nDrawMode); }
int CDC::SetMapMode(int nMapMode) { return ::SetMapMode(m_hDC, nMapMode); }
int CDC::GetMapMode() const { return ::GetMapMode(m_hAttribDC); }
CPoint CDC::SetViewportOrg(int x, int y) {
    // Starts at zero so that a failed call returns (0, 0) and not stray memory. The other origin,
    // extent, position and text size methods do the same.
    POINT old{};
    ::SetViewportOrgEx(m_hDC, x, y, &old);
    return old;
}
CPoint CDC::GetViewportOrg() const {
    POINT p{};
    ::GetViewportOrgEx(m_hAttribDC, &p);
    return p;
}
CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight) {
    POINT old{};
    ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, &old);
    return old;
}
CPoint CDC::SetWindowOrg(int x, int y) {
    POINT old{};
    ::SetWindowOrgEx(m_hDC, x, y, &old);
    return old;
}
CPoint CDC::GetWindowOrg() const {
    POINT p{};
    ::GetWindowOrgEx(m_hAttribDC, &p);
    return p;
}
// Extents take effect only in the MM_ISOTROPIC and MM_ANISOTROPIC mapping modes. In the isotropic
// mode set the window extent first, because GDI fits the viewport to it.
CSize CDC::SetViewportExt(int cx, int cy) {
    SIZE old{};
    ::SetViewportExtEx(m_hDC, cx, cy, &old);
    return old;
}
CSize CDC::SetWindowExt(int cx, int cy) {
    SIZE old{};
    ::SetWindowExtEx(m_hDC, cx, cy, &old);
    return old;
}
void CDC::LPtoDP(LPPOINT lpPoints, int nCount) const { ::LPtoDP(m_hAttribDC, lpPoints, nCount); }
// A RECT is laid out like two POINTs, top left and then bottom right, hence the cast and the count
// of 2. The edges are not reordered, so a mapping mode with an upward y axis can leave top greater
// than bottom.
void CDC::LPtoDP(LPRECT lpRect) const { ::LPtoDP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2); }
void CDC::DPtoLP(LPPOINT lpPoints, int nCount) const { ::DPtoLP(m_hAttribDC, lpPoints, nCount); }
void CDC::DPtoLP(LPRECT lpRect) const { ::DPtoLP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2); }

// The region is in device coordinates, while the clip rectangles below are in logical ones.
int CDC::SelectClipRgn(CRgn* pRgn) { return ::SelectClipRgn(m_hDC, static_cast<HRGN>(handleOf(pRgn))); }
// This call and ExcludeClipRect can only shrink the clip region. To widen it again, use
// SelectClipRgn or return to a saved state.
int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) { return ::IntersectClipRect(m_hDC, x1, y1, x2, y2); }
int CDC::IntersectClipRect(LPCRECT r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2) { return ::ExcludeClipRect(m_hDC, x1, y1, x2, y2); }
int CDC::ExcludeClipRect(LPCRECT r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
int CDC::GetClipBox(LPRECT lpRect) const { return ::GetClipBox(m_hDC, lpRect); }
BOOL CDC::PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
BOOL CDC::RectVisible(LPCRECT lpRect) const { return ::RectVisible(m_hDC, lpRect); }

CPoint CDC::MoveTo(int x, int y) {
    POINT old{};
    ::MoveToEx(m_hDC, x, y, &old);
    return old;
}
// Draws up to the end point without painting it, and moves the current position there.
BOOL CDC::LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
CPoint CDC::GetCurrentPosition() const {
    POINT p{};
    ::GetCurrentPositionEx(m_hAttribDC, &p);
    return p;
}
BOOL CDC::Polyline(const POINT* lpPoints, int nCount) { return ::Polyline(m_hDC, lpPoints, nCount); }
BOOL CDC::Polygon(const POINT* lpPoints, int nCount) { return ::Polygon(m_hDC, lpPoints, nCount); }
BOOL CDC::PolyPolyline(const POINT* lpPoints, const DWORD* lpPolyPoints, int nCount) {
    // nCount is the number of separate lines; lpPolyPoints holds the number of points in each.
    return ::PolyPolyline(m_hDC, lpPoints, lpPolyPoints, static_cast<DWORD>(nCount));
}
BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
BOOL CDC::Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
BOOL CDC::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) { return ::RoundRect(m_hDC, x1, y1, x2, y2, x3, y3); }
// p is the width and height of the ellipse that rounds the corners, not a position.
BOOL CDC::RoundRect(LPCRECT r, POINT p) { return RoundRect(r->left, r->top, r->right, r->bottom, p.x, p.y); }
BOOL CDC::Ellipse(int x1, int y1, int x2, int y2) { return ::Ellipse(m_hDC, x1, y1, x2, y2); }
BOOL CDC::Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
BOOL CDC::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    // The first four numbers bound the ellipse. The last two pairs only give the directions from
    // its centre where the arc starts and ends, so they need not lie on the curve.
    return ::Arc(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
}
BOOL CDC::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return ::Pie(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
}
COLORREF CDC::SetPixel(int x, int y, COLORREF crColor) { return ::SetPixel(m_hDC, x, y, crColor); }
// Reports only success, whereas SetPixel returns the colour really set, which may be an
// approximation.
BOOL CDC::SetPixelV(int x, int y, COLORREF crColor) { return ::SetPixelV(m_hDC, x, y, crColor); }
COLORREF CDC::GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) { ::FillRect(m_hDC, lpRect, static_cast<HBRUSH>(handleOf(pBrush))); }
void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush) { ::FrameRect(m_hDC, lpRect, static_cast<HBRUSH>(handleOf(pBrush))); }
// A second call on the same rectangle restores the pixels.
void CDC::InvertRect(LPCRECT lpRect) { ::InvertRect(m_hDC, lpRect); }
// Needs no brush. The DC's background colour is borrowed for the fill and put back, so later text
// output is not affected.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
    // As the framework does it: an opaque text output of nothing.
    COLORREF old = ::SetBkColor(m_hDC, clr);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
    // Turns position and size into edges: (10, 20, 30, 5) becomes left 10, top 20, right 40,
    // bottom 25. A negative size puts right before left or bottom before top, which Draw3dRect
    // makes use of.
    RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, clr);
}
void CDC::Draw3dRect(LPCRECT r, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, clrTopLeft, clrBottomRight);
}
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    // The lengths stop one short to leave two corners to the other colour. For a 10 by 10 box at
    // (0, 0), this line covers columns 0 to 8 of row 0, and the next covers rows 0 to 8 of column
    // 0.
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    // The size of -1 reaches back from the outer edge: in the same box the edges are 10 and 9,
    // meaning column 9. This and the next line depend on the opaque fill taking edges in either
    // order.
    FillSolidRect(x + cx, y, -1, cy, clrBottomRight);
    FillSolidRect(x, y + cy, cx, -1, clrBottomRight);
}
// Drawn by XOR, so a second call with the same rectangle erases it.
void CDC::DrawFocusRect(LPCRECT lpRect) { ::DrawFocusRect(m_hDC, lpRect); }
// The rectangle is not const because BF_ADJUST shrinks it to the space inside the edge.
BOOL CDC::DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags) { return ::DrawEdge(m_hDC, lpRect, nEdge, nFlags); }
BOOL CDC::DrawFrameControl(LPRECT lpRect, UINT nType, UINT nState) {
    return ::DrawFrameControl(m_hDC, lpRect, nType, nState);
}
BOOL CDC::FillRgn(CRgn* pRgn, CBrush* pBrush) {
    return ::FillRgn(m_hDC, static_cast<HRGN>(handleOf(pRgn)), static_cast<HBRUSH>(handleOf(pBrush)));
}
BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) {
    // Paints with the brush now selected; only raster operations that need no source are possible.
    return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop);
}

BOOL CDC::TextOut(int x, int y, LPCTSTR lpszString, int nCount) { return ::TextOutW(m_hDC, x, y, lpszString, nCount); }
// Passes the stored length, so the text is not cut at an embedded null character.
BOOL CDC::TextOut(int x, int y, const CString& str) { return TextOut(x, y, str.GetString(), str.GetLength()); }
BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount, LPINT lpDxWidths) {
    return ::ExtTextOutW(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
}
BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str, LPINT lpDxWidths) {
    return ExtTextOut(x, y, nOptions, lpRect, str.GetString(), static_cast<UINT>(str.GetLength()), lpDxWidths);
}
int CDC::DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
    // A count of -1 means null-terminated text. With DT_CALCRECT nothing is drawn and lpRect
    // receives the size needed.
    return ::DrawTextW(m_hDC, lpszString, nCount, lpRect, nFormat);
}
int CDC::DrawText(const CString& str, LPRECT lpRect, UINT nFormat) {
    return DrawText(str.GetString(), str.GetLength(), lpRect, nFormat);
}
CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const {
    // Measured with the font of m_hAttribDC, while SelectObject changes only m_hDC. The result
    // fits the drawn text as long as both name the same DC, as Attach sets them.
    SIZE s{};
    ::GetTextExtentPoint32W(m_hAttribDC, lpszString, nCount, &s);
    return s;
}
CSize CDC::GetTextExtent(const CString& str) const { return GetTextExtent(str.GetString(), str.GetLength()); }
BOOL CDC::GetTextMetrics(LPTEXTMETRIC lpMetrics) const { return ::GetTextMetricsW(m_hAttribDC, lpMetrics); }
int CDC::GetTextFace(CString& rString) const {
    // Zeroed, so a failed call leaves rString empty.
    wchar_t face[LF_FACESIZE] = {};
    int n = ::GetTextFaceW(m_hAttribDC, LF_FACESIZE, face);
    rString = face;
    return n;
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
    // The source may be missing for raster operations that use none, such as PATCOPY or BLACKNESS.
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
}
BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop) {
    // Opposite signs in the source and destination sizes mirror the image. The scaling method is
    // the one set on this destination DC by SetStretchBltMode.
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, nSrcWidth,
                        nSrcHeight, dwRop);
}
int CDC::SetStretchBltMode(int nStretchMode) { return ::SetStretchBltMode(m_hDC, nStretchMode); }
BOOL CDC::DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }

// ---- window DCs -------------------------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd) {
    if (!Attach(::BeginPaint(m_hWnd, &m_ps))) AfxThrowResourceException();
}
CPaintDC::~CPaintDC() {
    ::EndPaint(m_hWnd, &m_ps);
    // EndPaint has already given the DC back; clearing the handle stops ~CDC from passing it to
    // DeleteDC.
    Detach();
}

// Without a window, GetDC receives null and supplies the DC of the whole screen.
CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    if (!Attach(::GetDC(m_hWnd))) AfxThrowResourceException();
}
// ReleaseDC must get the window that GetDC was given, which is why m_hWnd is stored. Detach
// returns the handle and leaves nothing for ~CDC to delete.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    // Covers the whole window with its frame and caption, so (0, 0) is the window's corner and not
    // that of the client area.
    if (!Attach(::GetWindowDC(m_hWnd))) AfxThrowResourceException();
}
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
