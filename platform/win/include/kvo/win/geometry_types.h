// POINT, SIZE and RECT: the geometry records that drawing, the window
// system and the framework's CPoint/CSize/CRect all build on.
#pragma once

#include "kvo/win/types.h"

struct tagPOINT {
    LONG x;
    LONG y;
};
using POINT = tagPOINT;
using PPOINT = POINT*;
using LPPOINT = POINT*;

struct tagSIZE {
    LONG cx;
    LONG cy;
};
using SIZE = tagSIZE;
using PSIZE = SIZE*;
using LPSIZE = SIZE*;
using SIZEL = SIZE;

struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using RECT = tagRECT;
using PRECT = RECT*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using RECTL = RECT;
using POINTL = POINT;
