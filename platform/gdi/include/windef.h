// Geometry records shared by drawing and the window system, and the
// rectangle helpers. Rectangles are half-open: right and bottom lie outside.
#pragma once

#include "kvo/win/geometry_types.h"

struct tagPOINTS {
    SHORT x;
    SHORT y;
};
using POINTS = tagPOINTS;

static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8 && sizeof(SIZE) == 8 && sizeof(POINTS) == 4);

#define MAKEPOINTS(l) (*((POINTS*)&(l)))

extern "C" {
KVO_API BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
KVO_API BOOL SetRectEmpty(LPRECT lprc);
KVO_API BOOL CopyRect(LPRECT lprcDst, const RECT* lprcSrc);
KVO_API BOOL InflateRect(LPRECT lprc, int dx, int dy);
KVO_API BOOL OffsetRect(LPRECT lprc, int dx, int dy);
// Answer FALSE and leave an empty destination when the result is empty.
KVO_API BOOL IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
KVO_API BOOL UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
KVO_API BOOL SubtractRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
KVO_API BOOL PtInRect(const RECT* lprc, POINT pt);
KVO_API BOOL IsRectEmpty(const RECT* lprc);
KVO_API BOOL EqualRect(const RECT* lprc1, const RECT* lprc2);
}
