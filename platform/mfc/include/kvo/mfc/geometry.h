// CPoint, CSize and CRect over the POINT/SIZE/RECT records. Everything is
// inline: the framework library stays free of the drawing library, which
// pulls cairo and fontconfig into every module that loads it; the records
// themselves come from the platform core.
#pragma once

#include "kvo/win/geometry_types.h"

// Gives the plain POINT, SIZE and RECT records value-style arithmetic without adding fields of
// their own. A point or size combined with a rectangle shifts it, while a RECT pointer combined
// with a CRect changes its margins. The rectangle code treats right and bottom as exclusive edges,
// so width is right minus left. Nothing reorders edges unless NormalizeRect is called, so an
// inverted rectangle keeps its negative width and counts as empty. Most CRect operators forward to
// the named methods, so a change to OffsetRect or InflateRect reaches them as well.
class CSize;
class CRect;

class CPoint : public POINT {
public:
    CPoint() noexcept { x = 0; y = 0; }
    CPoint(int initX, int initY) noexcept { x = initX; y = initY; }
    CPoint(POINT pt) noexcept { x = pt.x; y = pt.y; }
    inline CPoint(SIZE sz) noexcept;
    // Unpacks two signed 16-bit coordinates, x from the low word and y from the high word. The
    // cast to short keeps negative positions: 0xFFFF0005 gives x = 5 and y = -1, not 65535.
    explicit CPoint(DWORD dw) noexcept {
        x = static_cast<short>(dw & 0xFFFF);
        y = static_cast<short>((dw >> 16) & 0xFFFF);
    }

    void Offset(int dx, int dy) noexcept { x += dx; y += dy; }
    void Offset(POINT pt) noexcept { x += pt.x; y += pt.y; }
    inline void Offset(SIZE sz) noexcept;
    void SetPoint(int X, int Y) noexcept { x = X; y = Y; }

    BOOL operator==(POINT pt) const noexcept { return x == pt.x && y == pt.y; }
    BOOL operator!=(POINT pt) const noexcept { return !(*this == pt); }
    // Exact-type overloads keep C++20's reversed comparisons unambiguous.
    BOOL operator==(const CPoint& pt) const noexcept { return x == pt.x && y == pt.y; }
    BOOL operator!=(const CPoint& pt) const noexcept { return !(*this == pt); }
    inline void operator+=(SIZE sz) noexcept;
    inline void operator-=(SIZE sz) noexcept;
    void operator+=(POINT pt) noexcept { x += pt.x; y += pt.y; }
    void operator-=(POINT pt) noexcept { x -= pt.x; y -= pt.y; }
    inline CPoint operator+(SIZE sz) const noexcept;
    inline CPoint operator-(SIZE sz) const noexcept;
    CPoint operator-() const noexcept { return CPoint(-x, -y); }
    CPoint operator+(POINT pt) const noexcept { return CPoint(x + pt.x, y + pt.y); }
    // The difference of two points is a distance, hence a CSize; subtracting a SIZE gives another
    // point.
    inline CSize operator-(POINT pt) const noexcept;
    inline CRect operator+(const RECT* r) const noexcept;
    inline CRect operator-(const RECT* r) const noexcept;
};

class CSize : public SIZE {
public:
    CSize() noexcept { cx = 0; cy = 0; }
    CSize(int initCX, int initCY) noexcept { cx = initCX; cy = initCY; }
    CSize(SIZE sz) noexcept { cx = sz.cx; cy = sz.cy; }
    CSize(POINT pt) noexcept { cx = pt.x; cy = pt.y; }
    // Same packing as the CPoint constructor: cx is the low word and cy the high word, both
    // sign-extended.
    explicit CSize(DWORD dw) noexcept {
        cx = static_cast<short>(dw & 0xFFFF);
        cy = static_cast<short>((dw >> 16) & 0xFFFF);
    }

    BOOL operator==(SIZE sz) const noexcept { return cx == sz.cx && cy == sz.cy; }
    BOOL operator!=(SIZE sz) const noexcept { return !(*this == sz); }
    BOOL operator==(const CSize& sz) const noexcept { return cx == sz.cx && cy == sz.cy; }
    BOOL operator!=(const CSize& sz) const noexcept { return !(*this == sz); }
    void operator+=(SIZE sz) noexcept { cx += sz.cx; cy += sz.cy; }
    void operator-=(SIZE sz) noexcept { cx -= sz.cx; cy -= sz.cy; }
    void SetSize(int CX, int CY) noexcept { cx = CX; cy = CY; }
    CSize operator+(SIZE sz) const noexcept { return CSize(cx + sz.cx, cy + sz.cy); }
    CSize operator-(SIZE sz) const noexcept { return CSize(cx - sz.cx, cy - sz.cy); }
    CSize operator-() const noexcept { return CSize(-cx, -cy); }
    CPoint operator+(POINT pt) const noexcept { return CPoint(cx + pt.x, cy + pt.y); }
    CPoint operator-(POINT pt) const noexcept { return CPoint(cx - pt.x, cy - pt.y); }
    inline CRect operator+(const RECT* r) const noexcept;
    inline CRect operator-(const RECT* r) const noexcept;
};

class CRect : public RECT {
public:
    CRect() noexcept { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) noexcept { left = l; top = t; right = r; bottom = b; }
    CRect(const RECT& src) noexcept { CopyRect(&src); }
    // The pointer is dereferenced at once by CopyRect, so it must not be null.
    CRect(const RECT* src) noexcept { CopyRect(src); }
    CRect(POINT pt, SIZE sz) noexcept {
        left = pt.x; top = pt.y; right = pt.x + sz.cx; bottom = pt.y + sz.cy;
    }
    // The corners are stored as given; if they may arrive swapped, call NormalizeRect before
    // testing or intersecting.
    CRect(POINT topLeft, POINT bottomRight) noexcept {
        left = topLeft.x; top = topLeft.y; right = bottomRight.x; bottom = bottomRight.y;
    }

    int Width() const noexcept { return right - left; }
    int Height() const noexcept { return bottom - top; }
    CSize Size() const noexcept { return CSize(Width(), Height()); }
    // The two corners alias the rectangle's own fields, as callers assign through them.
    CPoint& TopLeft() noexcept { return *reinterpret_cast<CPoint*>(&left); }
    // Relies on right and bottom lying next to each other in the order of x and y, and on CPoint
    // adding no field or virtual function to POINT.
    CPoint& BottomRight() noexcept { return *reinterpret_cast<CPoint*>(&right); }
    const CPoint& TopLeft() const noexcept { return *reinterpret_cast<const CPoint*>(&left); }
    const CPoint& BottomRight() const noexcept { return *reinterpret_cast<const CPoint*>(&right); }
    // Integer division rounds toward zero, so the centre of 0..5 is 2 and that of -5..0 is -2.
    CPoint CenterPoint() const noexcept { return CPoint((left + right) / 2, (top + bottom) / 2); }

    // Lets a CRect be passed where a RECT pointer is expected; the callee then writes straight
    // into this object.
    operator LPRECT() noexcept { return this; }
    operator LPCRECT() const noexcept { return this; }

    // Zero or negative extent on either axis is enough. (5,5,5,9) is empty here, yet IsRectNull
    // answers FALSE for it because its fields are not all zero.
    BOOL IsRectEmpty() const noexcept { return left >= right || top >= bottom; }
    BOOL IsRectNull() const noexcept { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // Left and top edges are inside, right and bottom are outside: (0,0,10,10) holds (9,9) but not
    // (10,9). An inverted rectangle holds no point.
    BOOL PtInRect(POINT pt) const noexcept {
        return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom;
    }
    BOOL EqualRect(const RECT* r) const noexcept {
        return left == r->left && top == r->top && right == r->right && bottom == r->bottom;
    }

    void SetRect(int l, int t, int r, int b) noexcept { left = l; top = t; right = r; bottom = b; }
    void SetRect(POINT topLeft, POINT bottomRight) noexcept {
        SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
    void SetRectEmpty() noexcept { left = top = right = bottom = 0; }
    void CopyRect(const RECT* src) noexcept {
        left = src->left; top = src->top; right = src->right; bottom = src->bottom;
    }

    void OffsetRect(int dx, int dy) noexcept { left += dx; right += dx; top += dy; bottom += dy; }
    void OffsetRect(POINT pt) noexcept { OffsetRect(pt.x, pt.y); }
    void OffsetRect(SIZE sz) noexcept { OffsetRect(sz.cx, sz.cy); }
    // The right edge must be set first, because Width() still needs the old left. Moving 10..30 to
    // x = 5 sets right to 20 + 5 = 25, then left to 5.
    void MoveToX(int x) noexcept { right = Width() + x; left = x; }
    void MoveToY(int y) noexcept { bottom = Height() + y; top = y; }
    void MoveToXY(int x, int y) noexcept { MoveToX(x); MoveToY(y); }
    void MoveToXY(POINT pt) noexcept { MoveToXY(pt.x, pt.y); }

    // Each side moves outward, so the width grows by twice dx and the height by twice dy. Negative
    // values shrink.
    void InflateRect(int dx, int dy) noexcept { left -= dx; top -= dy; right += dx; bottom += dy; }
    void InflateRect(SIZE sz) noexcept { InflateRect(sz.cx, sz.cy); }
    // Here the four fields of r are separate margins for the four sides, not a position.
    void InflateRect(const RECT* r) noexcept {
        left -= r->left; top -= r->top; right += r->right; bottom += r->bottom;
    }
    void InflateRect(int l, int t, int r, int b) noexcept {
        left -= l; top -= t; right += r; bottom += b;
    }
    // There is no lower limit: deflating 0..10 by 6 gives 6..4, a width of -2, which IsRectEmpty
    // reports as empty.
    void DeflateRect(int dx, int dy) noexcept { InflateRect(-dx, -dy); }
    void DeflateRect(SIZE sz) noexcept { InflateRect(-sz.cx, -sz.cy); }
    void DeflateRect(const RECT* r) noexcept {
        left += r->left; top += r->top; right -= r->right; bottom -= r->bottom;
    }
    void DeflateRect(int l, int t, int r, int b) noexcept {
        left += l; top += t; right -= r; bottom -= b;
    }

    // Swaps each axis independently, so (30,5,10,20) becomes (10,5,30,20).
    void NormalizeRect() noexcept {
        if (left > right) { LONG t = left; left = right; right = t; }
        if (top > bottom) { LONG t = top; top = bottom; bottom = t; }
    }

    // An empty result is stored as the null rectangle and reported FALSE.
    BOOL IntersectRect(const RECT* a, const RECT* b) noexcept {
        // Takes the larger left and top and the smaller right and bottom: (0,0,10,10) with
        // (5,5,20,20) gives (5,5,10,10). Rectangles that only share an edge come out empty. The
        // result is built in a local because a or b may be this very object, as in operator&=.
        CRect r(a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
                a->right < b->right ? a->right : b->right, a->bottom < b->bottom ? a->bottom : b->bottom);
        if (r.IsRectEmpty()) { SetRectEmpty(); return FALSE; }
        *this = r;
        return TRUE;
    }
    // Empty inputs do not contribute to a union.
    BOOL UnionRect(const RECT* a, const RECT* b) noexcept {
        // Both inputs are copied before anything is written, since operator|= passes this object
        // as a.
        const CRect ra(a), rb(b);
        if (ra.IsRectEmpty() && rb.IsRectEmpty()) { SetRectEmpty(); return FALSE; }
        if (ra.IsRectEmpty()) { *this = rb; return TRUE; }
        if (rb.IsRectEmpty()) { *this = ra; return TRUE; }
        // The result is the bounding box, which may cover area in neither input: (0,0,2,2) and
        // (8,8,10,10) give (0,0,10,10).
        SetRect(ra.left < rb.left ? ra.left : rb.left, ra.top < rb.top ? ra.top : rb.top,
                ra.right > rb.right ? ra.right : rb.right, ra.bottom > rb.bottom ? ra.bottom : rb.bottom);
        return TRUE;
    }

    CRect& operator=(const RECT& src) noexcept { CopyRect(&src); return *this; }
    BOOL operator==(const RECT& r) const noexcept { return EqualRect(&r); }
    BOOL operator!=(const RECT& r) const noexcept { return !EqualRect(&r); }
    BOOL operator==(const CRect& r) const noexcept { return EqualRect(&r); }
    BOOL operator!=(const CRect& r) const noexcept { return !EqualRect(&r); }
    void operator+=(POINT pt) noexcept { OffsetRect(pt); }
    void operator+=(SIZE sz) noexcept { OffsetRect(sz); }
    // Unlike the point and size overloads, which move the rectangle, a RECT pointer pushes each
    // side outward by the matching field.
    void operator+=(const RECT* r) noexcept { InflateRect(r); }
    void operator-=(POINT pt) noexcept { OffsetRect(-pt.x, -pt.y); }
    void operator-=(SIZE sz) noexcept { OffsetRect(-sz.cx, -sz.cy); }
    void operator-=(const RECT* r) noexcept { DeflateRect(r); }
    // The BOOL result is dropped; without overlap this rectangle becomes (0,0,0,0), so test it
    // with IsRectEmpty afterwards.
    void operator&=(const RECT& r) noexcept { IntersectRect(this, &r); }
    void operator|=(const RECT& r) noexcept { UnionRect(this, &r); }
    CRect operator+(POINT pt) const noexcept { CRect c(*this); c.OffsetRect(pt); return c; }
    CRect operator-(POINT pt) const noexcept { CRect c(*this); c.OffsetRect(-pt.x, -pt.y); return c; }
    CRect operator+(SIZE sz) const noexcept { CRect c(*this); c.OffsetRect(sz); return c; }
    CRect operator-(SIZE sz) const noexcept { CRect c(*this); c.OffsetRect(-sz.cx, -sz.cy); return c; }
    CRect operator+(const RECT* r) const noexcept { CRect c(*this); c.InflateRect(r); return c; }
    CRect operator-(const RECT* r) const noexcept { CRect c(*this); c.DeflateRect(r); return c; }
    CRect operator&(const RECT& r) const noexcept { CRect c; c.IntersectRect(this, &r); return c; }
    CRect operator|(const RECT& r) const noexcept { CRect c; c.UnionRect(this, &r); return c; }
};

inline CPoint::CPoint(SIZE sz) noexcept { x = sz.cx; y = sz.cy; }
inline void CPoint::Offset(SIZE sz) noexcept { x += sz.cx; y += sz.cy; }
inline void CPoint::operator+=(SIZE sz) noexcept { x += sz.cx; y += sz.cy; }
inline void CPoint::operator-=(SIZE sz) noexcept { x -= sz.cx; y -= sz.cy; }
inline CPoint CPoint::operator+(SIZE sz) const noexcept { return CPoint(x + sz.cx, y + sz.cy); }
inline CPoint CPoint::operator-(SIZE sz) const noexcept { return CPoint(x - sz.cx, y - sz.cy); }
// This body and those below build a CSize or CRect by value, so they must come after the full
// class definitions; CPoint itself sees only forward declarations.
inline CSize CPoint::operator-(POINT pt) const noexcept { return CSize(x - pt.x, y - pt.y); }
inline CRect CPoint::operator+(const RECT* r) const noexcept { CRect c(r); c.OffsetRect(x, y); return c; }
// Shifts the rectangle by the negated point, which expresses it relative to that point:
// (10,10,30,30) with point (10,10) gives (0,0,20,20).
inline CRect CPoint::operator-(const RECT* r) const noexcept { CRect c(r); c.OffsetRect(-x, -y); return c; }
inline CRect CSize::operator+(const RECT* r) const noexcept { CRect c(r); c.OffsetRect(cx, cy); return c; }
inline CRect CSize::operator-(const RECT* r) const noexcept { CRect c(r); c.OffsetRect(-cx, -cy); return c; }
