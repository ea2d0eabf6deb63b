// Device contexts and drawing objects of the framework: thin owners of the
// drawing library's handles. An object owns what it created or attached
// and deletes it when destroyed; FromHandle answers temporary objects owned
// by the calling thread's map (swept once the handle is gone).
#pragma once

#include <windows.h>

#include "afx.h"
#include "kvo/mfc/geometry.h"

// Wraps the handles of the drawing library in C++ objects, one family for drawing objects and one
// for device contexts. CGdiObject holds the single handle which the pen, brush, font, bitmap and
// region classes fill through their Create methods and hand out under their own handle types. CDC
// draws with whatever is currently selected into it, so the usual order is to create an object,
// select it, draw, select the previous one back and only then delete it. The last three classes
// tie a device context to a window for the length of a C++ scope.
class CWnd;
class CPen;
class CBrush;
class CFont;
class CBitmap;
class CRgn;

class KVO_API CGdiObject : public CObject {
    // Run-time creation needs a default constructor that leaves the object empty; a Create method
    // or Attach fills it afterwards.
    DECLARE_DYNCREATE(CGdiObject)
public:
    CGdiObject() = default;
    ~CGdiObject() override;
    // Two copies would own one handle and delete it twice, so objects are passed by pointer or
    // reference.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    // Null means that the object holds nothing. Writing a new handle here directly loses the old
    // one without deleting it.
    HGDIOBJ m_hObject = nullptr;
    // Lets the object stand wherever the library expects a handle. Ownership stays with the
    // object, so the handle is valid no longer than the object keeps it.
    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const;

    // Do not keep the pointer beyond the current piece of work: the object is temporary and does
    // not belong to the caller.
    static CGdiObject* PASCAL FromHandle(HGDIOBJ hObject);
    static void PASCAL DeleteTempMap();
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    // Select the object out of its device context first; the library does not properly delete a
    // pen, brush or bitmap that is still in use there.
    BOOL DeleteObject();
    int GetObject(int nCount, LPVOID lpObject) const;
    UINT GetObjectType() const;
    BOOL CreateStockObject(int nIndex);
    // Tells whether a handle is held and does nothing to the object.
    BOOL UnrealizeObject() { return m_hObject != nullptr; }
};

class KVO_API CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    CPen(int nPenStyle, int nWidth, COLORREF crColor);
    static CPen* PASCAL FromHandle(HPEN hPen);
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
    BOOL CreatePenIndirect(LPLOGPEN lpLogPen);
    int GetLogPen(LOGPEN* pLogPen) const;
    // The cast is unchecked: m_hObject is the same untyped handle in each derived class, so
    // attaching a handle of the wrong kind shows up only when the library uses it.
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class KVO_API CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    // COLORREF is a plain integer type; without explicit, a number could silently turn into a
    // brush wherever one is expected.
    explicit CBrush(COLORREF crColor);
    CBrush(int nIndex, COLORREF crColor);
    static CBrush* PASCAL FromHandle(HBRUSH hBrush);
    BOOL CreateSolidBrush(COLORREF crColor);
    BOOL CreateHatchBrush(int nIndex, COLORREF crColor);
    BOOL CreatePatternBrush(CBitmap* pBitmap);
    BOOL CreateBrushIndirect(const LOGBRUSH* lpLogBrush);
    BOOL CreateSysColorBrush(int nIndex);
    int GetLogBrush(LOGBRUSH* pLogBrush) const;
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class KVO_API CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    CFont() = default;
    static CFont* PASCAL FromHandle(HFONT hFont);
    BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename);
    // nPointSize in tenths of a point, at the screen's (or pDC's) resolution.
    BOOL CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, class CDC* pDC = nullptr);
    // Here lfHeight is given in tenths of a point and converted to device units: 120, or 12
    // points, at 96 dots per inch is 120 * 96 / 720 = 16 pixels.
    BOOL CreatePointFontIndirect(const LOGFONT* lpLogFont, class CDC* pDC = nullptr);
    int GetLogFont(LOGFONT* pLogFont) const;
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class KVO_API CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    CBitmap() = default;
    static CBitmap* PASCAL FromHandle(HBITMAP hBitmap);
    // From the resources of the module chain (AfxFindResourceHandle).
    BOOL LoadBitmap(LPCTSTR lpszResourceName);
    BOOL LoadBitmap(UINT nIDResource);
    // The rows in lpBits are padded to 16 bits: 17 pixels at one bit each take 3 bytes, stored as
    // 4.
    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits);
    BOOL CreateBitmapIndirect(LPBITMAP lpBitmap);
    // Pass the window's or screen's context, not a fresh memory context: that one holds a
    // monochrome bitmap, and the result would be monochrome too. CDC is written with class because
    // it is defined further down.
    BOOL CreateCompatibleBitmap(class CDC* pDC, int nWidth, int nHeight);
    int GetBitmap(BITMAP* pBitMap) const;
    DWORD GetBitmapBits(DWORD dwCount, LPVOID lpBits) const;
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class KVO_API CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    CRgn() = default;
    static CRgn* PASCAL FromHandle(HRGN hRgn);
    // The right and bottom edges lie outside: a region from 0,0 to 10,10 contains the point 9,9
    // but not 10,10.
    BOOL CreateRectRgn(int x1, int y1, int x2, int y2);
    BOOL CreateRectRgnIndirect(LPCRECT lpRect);
    void SetRectRgn(int x1, int y1, int x2, int y2);
    void SetRectRgn(LPCRECT lpRect);
    // Stores the result in this object, which must already hold a region, for instance an empty
    // one from CreateRectRgn. The answer is the kind of region that resulted, with ERROR (0) for
    // failure.
    int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode);
    int CopyRgn(const CRgn* pRgnSrc);
    BOOL EqualRgn(const CRgn* pRgn) const;
    int OffsetRgn(int x, int y);
    int OffsetRgn(POINT point) { return OffsetRgn(point.x, point.y); }
    int GetRgnBox(LPRECT lpRect) const;
    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(POINT point) const { return PtInRegion(point.x, point.y); }
    BOOL RectInRegion(LPCRECT lpRect) const;
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
};

class KVO_API CDC : public CObject {
    DECLARE_DYNCREATE(CDC)
public:
    CDC() = default;
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // The context that is drawn on, and the one the HDC conversion hands out; m_hAttribDC beside
    // it is, as in MFC, the one asked for attributes.
    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const;

    static CDC* PASCAL FromHandle(HDC hDC);
    static void PASCAL DeleteTempMap();
    BOOL Attach(HDC hDC);
    HDC Detach();
    // A new memory context starts with a bitmap of one pixel, so select a bitmap of the needed
    // size before drawing into it.
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();
    CWnd* GetWindow() const;

    int SaveDC();
    // Takes a level from SaveDC or, if negative, counts back from the latest. After three saves,
    // RestoreDC(1) also discards levels 2 and 3, while RestoreDC(-1) undoes just the third.
    BOOL RestoreDC(int nSavedDC);
    int GetDeviceCaps(int nIndex) const;

    // Selection answers a temporary object for the handle selected before.
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    CFont* SelectObject(CFont* pFont);
    // Bitmaps can be selected into memory contexts only, and into one at a time.
    CBitmap* SelectObject(CBitmap* pBitmap);
    // Differs from the other overloads: the region is copied as the clipping region, so there is
    // no earlier object to select back and the int tells the kind of region.
    int SelectObject(CRgn* pRgn);
    CGdiObject* SelectObject(CGdiObject* pObject);
    HGDIOBJ SelectObject(HGDIOBJ hObject);
    CGdiObject* SelectStockObject(int nIndex);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    COLORREF SetTextColor(COLORREF crColor);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF crColor);
    COLORREF GetBkColor() const;
    int SetBkMode(int nBkMode);
    int GetBkMode() const;
    UINT SetTextAlign(UINT nFlags);
    UINT GetTextAlign() const;
    int SetROP2(int nDrawMode);
    int SetMapMode(int nMapMode);
    int GetMapMode() const;
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT point) { return SetViewportOrg(point.x, point.y); }
    CPoint GetViewportOrg() const;
    // Moves relative to the present origin and answers the old one: from 10,20 an offset of 5,-5
    // leads to 15,15.
    CPoint OffsetViewportOrg(int nWidth, int nHeight);
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT point) { return SetWindowOrg(point.x, point.y); }
    CPoint GetWindowOrg() const;
    // Extents take effect in the isotropic and anisotropic mapping modes; the other modes fix
    // their scale and ignore them.
    CSize SetViewportExt(int cx, int cy);
    CSize SetWindowExt(int cx, int cy);
    // Converts in place. With a viewport origin of 10,20 in MM_TEXT, the logical point 5,5 becomes
    // the device point 15,25; DPtoLP goes the other way.
    void LPtoDP(LPPOINT lpPoints, int nCount = 1) const;
    void LPtoDP(LPRECT lpRect) const;
    void DPtoLP(LPPOINT lpPoints, int nCount = 1) const;
    void DPtoLP(LPRECT lpRect) const;

    // Clipping.
    int SelectClipRgn(CRgn* pRgn);
    // Can only make the clipping region smaller. Bracket it with SaveDC and RestoreDC to get the
    // wider region back.
    int IntersectClipRect(int x1, int y1, int x2, int y2);
    int IntersectClipRect(LPCRECT lpRect);
    int ExcludeClipRect(int x1, int y1, int x2, int y2);
    int ExcludeClipRect(LPCRECT lpRect);
    int GetClipBox(LPRECT lpRect) const;
    BOOL PtVisible(int x, int y) const;
    BOOL RectVisible(LPCRECT lpRect) const;

    // Lines and shapes.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    // Draws from the current position up to but not including the end point, which then becomes
    // the current position.
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
    CPoint GetCurrentPosition() const;
    BOOL Polyline(const POINT* lpPoints, int nCount);
    // Closes the figure and fills it with the current brush; Polyline does neither.
    BOOL Polygon(const POINT* lpPoints, int nCount);
    // lpPolyPoints holds the number of points of each line and nCount the number of lines: counts
    // 3 and 2 with nCount 2 consume five points.
    BOOL PolyPolyline(const POINT* lpPoints, const DWORD* lpPolyPoints, int nCount);
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(LPCRECT lpRect);
    BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
    BOOL RoundRect(LPCRECT lpRect, POINT point);
    BOOL Ellipse(int x1, int y1, int x2, int y2);
    BOOL Ellipse(LPCRECT lpRect);
    BOOL Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    BOOL Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    COLORREF SetPixel(int x, int y, COLORREF crColor);
    COLORREF SetPixel(POINT point, COLORREF crColor) { return SetPixel(point.x, point.y, crColor); }
    BOOL SetPixelV(int x, int y, COLORREF crColor);
    COLORREF GetPixel(int x, int y) const;
    COLORREF GetPixel(POINT point) const { return GetPixel(point.x, point.y); }

    // Filling and frames.
    void FillRect(LPCRECT lpRect, CBrush* pBrush);
    void FrameRect(LPCRECT lpRect, CBrush* pBrush);
    void InvertRect(LPCRECT lpRect);
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    // Takes a width and a height, not a second corner: 10, 10, 5, 5 covers pixels 10 to 14 both
    // ways.
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
    // Drawn by exclusive or, so a second call with the same rectangle removes it.
    void DrawFocusRect(LPCRECT lpRect);
    // The rectangle is not const because BF_ADJUST shrinks it to the area inside the edge.
    BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags);
    BOOL DrawFrameControl(LPRECT lpRect, UINT nType, UINT nState);
    BOOL FillRgn(CRgn* pRgn, CBrush* pBrush);
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop);

    // Text.
    BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount);
    BOOL TextOut(int x, int y, const CString& str);
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount, LPINT lpDxWidths);
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str, LPINT lpDxWidths);
    // With DT_CALCRECT nothing is drawn and lpRect receives the size needed. A count of -1 stands
    // for a terminated string.
    int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat);
    // Measures with the font selected at the time, so select the font before measuring, not just
    // before drawing.
    CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const;
    CSize GetOutputTextExtent(const CString& str) const { return GetTextExtent(str); }
    BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const;
    int GetTextFace(CString& rString) const;

    // Bitmaps and icons.
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop);
    int SetStretchBltMode(int nStretchMode);
    BOOL DrawIcon(int x, int y, HICON hIcon);
    BOOL DrawIcon(POINT point, HICON hIcon) { return DrawIcon(point.x, point.y, hIcon); }
};

// The client area's paint context of WM_PAINT (BeginPaint/EndPaint).
class KVO_API CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    // BeginPaint also marks the update region as painted. Create this object only while handling
    // WM_PAINT, and one per message, as a second one would find nothing left to paint.
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

protected:
    // Kept because EndPaint needs the window again when the object is destroyed.
    HWND m_hWnd = nullptr;
};

// The client area of a window (GetDC/ReleaseDC).
class KVO_API CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    explicit CClientDC(CWnd* pWnd);
    // A context from GetDC is given back with ReleaseDC rather than deleted, which is why the
    // window is remembered in m_hWnd.
    ~CClientDC() override;

protected:
    HWND m_hWnd = nullptr;
};

// The whole window, frame included (GetWindowDC/ReleaseDC).
class KVO_API CWindowDC : public CDC {
    DECLARE_DYNAMIC(CWindowDC)
public:
    // Coordinates count from the corner of the window, not of the client area, so 0,0 falls on the
    // frame if there is one.
    explicit CWindowDC(CWnd* pWnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd = nullptr;
};
