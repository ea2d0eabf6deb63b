// 3-D edges and frame controls in the classic look, from the system colours.
#include <algorithm>

#include "gdi_internal.h"

namespace {

using namespace kvo::gdi::detail;

// System colour indices (the window system's COLOR_* values).
enum : int {
    kWindow = 5,
    kWindowFrame = 6,
    kWindowText = 8,
    kBtnFace = 15,
    kBtnShadow = 16,
    kGrayText = 17,
    kBtnText = 18,
    kBtnHighlight = 20,
    kDkShadow = 21,
    kLight = 22,
};

// Coordinates are logical and half-open, so a one-unit line needs right = left + 1. The brush
// lives on the stack and needs no handle.
void fill(HDC hdc, LONG l, LONG t, LONG r, LONG b, int sysIndex) {
    Brush brush;
    brush.color = sysColor(sysIndex);
    RECT rc{l, t, r, b};
    fillRectWith(hdc, &rc, brush);
}

// Builds the triangle from one-unit strips, each 2k+1 long so that it stays symmetric about the
// centre. A 13x13 rectangle gives size 4 and strips of 1, 3, 5 and 7. Up and left start at the tip
// and widen with i; right and down start at the base and narrow through half.
void arrow(HDC hdc, const RECT& r, int dir, int sysIndex) {
    // A filled triangle about a third of the button, centred.
    int w = r.right - r.left, h = r.bottom - r.top;
    int size = std::max(2, std::min(w, h) / 3);
    int cx = r.left + w / 2, cy = r.top + h / 2;
    for (int i = 0; i < size; ++i) {
        int half = size - 1 - i;
        switch (dir) {
        case DFCS_SCROLLUP: fill(hdc, cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1, sysIndex); break;
        case DFCS_SCROLLLEFT: fill(hdc, cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1, sysIndex); break;
        case DFCS_SCROLLRIGHT:
            fill(hdc, cx - size / 2 + i, cy - half, cx - size / 2 + i + 1, cy + half + 1, sysIndex);
            break;
        default:  // down, combo box
            fill(hdc, cx - half, cy - size / 2 + i, cx + half + 1, cy - size / 2 + i + 1, sysIndex);
            break;
        }
    }
}

}  // namespace

extern "C" {

// Paints up to two one-unit layers from the outside in, shrinking a local copy of the rectangle
// after each. Only the sides named in flags are painted and shrunk. With EDGE_RAISED and BF_RECT,
// 0,0,16,16 leaves 2,2,14,14 as the interior.
BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT flags) {
    KVO_GDI_LOCK();
    if (!qrc || !getDC(hdc)) return FALSE;
    RECT r = *qrc;
    struct Layer {
        UINT bits;
        int topLeft, bottomRight;
    };
    Layer layers[2] = {{edge & BDR_OUTER, 0, 0}, {edge & BDR_INNER, 0, 0}};
    // BF_MONO is tested first, so it wins when BF_FLAT is set too.
    if (flags & BF_MONO) {
        layers[0].topLeft = layers[0].bottomRight = kWindowFrame;
        layers[1].topLeft = layers[1].bottomRight = kWindow;
    } else if (flags & BF_FLAT) {
        layers[0].topLeft = layers[0].bottomRight = kBtnShadow;
        layers[1].topLeft = layers[1].bottomRight = kBtnFace;
    } else {
        // A layer counts as sunken unless its raised bit is set. The wrong guess for an absent
        // layer does no harm, because its zero bits keep it from being painted.
        bool outerRaised = edge & BDR_RAISEDOUTER;
        layers[0].topLeft = outerRaised ? kLight : kBtnShadow;
        layers[0].bottomRight = outerRaised ? kDkShadow : kBtnHighlight;
        bool innerRaised = edge & BDR_RAISEDINNER;
        layers[1].topLeft = innerRaised ? kBtnHighlight : kDkShadow;
        layers[1].bottomRight = innerRaised ? kBtnShadow : kLight;
    }
    if (!(flags & BF_DIAGONAL)) {
        for (const auto& layer : layers) {
            // The size is tested again for each layer because the first can use up the rectangle:
            // a width of 1 with both sides drawn ends with right one less than left.
            if (!layer.bits || r.right <= r.left || r.bottom <= r.top) continue;
            if (flags & BF_LEFT) fill(hdc, r.left, r.top, r.left + 1, r.bottom, layer.topLeft);
            if (flags & BF_TOP) fill(hdc, r.left, r.top, r.right, r.top + 1, layer.topLeft);
            // Right and bottom are painted after left and top, so they own the top-right and
            // bottom-left corners they share.
            if (flags & BF_RIGHT) fill(hdc, r.right - 1, r.top, r.right, r.bottom, layer.bottomRight);
            if (flags & BF_BOTTOM) fill(hdc, r.left, r.bottom - 1, r.right, r.bottom, layer.bottomRight);
            if (flags & BF_LEFT) ++r.left;
            if (flags & BF_TOP) ++r.top;
            if (flags & BF_RIGHT) --r.right;
            if (flags & BF_BOTTOM) --r.bottom;
        }
    }
    if ((flags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top)
        fill(hdc, r.left, r.top, r.right, r.bottom, (flags & BF_MONO) ? kWindow : kBtnFace);
    // The caller's rectangle changes only on request, and then receives the interior left inside
    // the painted sides.
    if (flags & BF_ADJUST) *qrc = r;
    return TRUE;
}

BOOL DrawFrameControl(HDC hdc, LPRECT rc, UINT type, UINT state) {
    // DrawEdge takes the same lock again further down, which works only because the mutex is
    // recursive.
    KVO_GDI_LOCK();
    if (!rc || !getDC(hdc)) return FALSE;
    bool pushed = state & DFCS_PUSHED, inactive = state & DFCS_INACTIVE, flat = state & DFCS_FLAT;
    // The low byte picks the shape within a type, so its meaning depends on type and must be read
    // together with it.
    UINT kind = state & 0xFF;
    if (type == DFC_SCROLL) {
        RECT r = *rc;
        DrawEdge(hdc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED,
                 BF_RECT | BF_MIDDLE | BF_ADJUST | (flat || pushed ? BF_FLAT : 0));
        // The shift follows DrawEdge, so only the arrow moves, not the border.
        if (pushed) OffsetRect(&r, 1, 1);
        arrow(hdc, r, int(kind), inactive ? kGrayText : kBtnText);
        return TRUE;
    }
    if (type == DFC_CAPTION && kind == DFCS_CAPTIONCLOSE) {
        RECT r = *rc;
        DrawEdge(hdc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
        // BF_ADJUST has already reduced r to the interior. A 12x10 interior gives n = 5, and the
        // two-unit strokes then make a cross 6 wide and 5 high.
        int n = std::min(r.right - r.left, r.bottom - r.top) / 2;
        int x0 = r.left + (r.right - r.left - n) / 2, y0 = r.top + (r.bottom - r.top - n) / 2;
        for (int i = 0; i < n; ++i) {
            fill(hdc, x0 + i, y0 + i, x0 + i + 2, y0 + i + 1, inactive ? kGrayText : kBtnText);
            fill(hdc, x0 + n - 1 - i, y0 + i, x0 + n + 1 - i, y0 + i + 1, inactive ? kGrayText : kBtnText);
        }
        return TRUE;
    }
    // Caption buttons other than close also end here, with nothing drawn.
    if (type != DFC_BUTTON) return FALSE;
    if (kind & DFCS_BUTTONPUSH) {
        RECT r = *rc;
        DrawEdge(hdc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | (flat ? BF_FLAT : 0));
        return TRUE;
    }
    // Check boxes and radio buttons fill a square at the left, vertically centred.
    int side = std::min(rc->right - rc->left, rc->bottom - rc->top);
    if (side <= 0) return TRUE;
    // A 13x21 rectangle gives a side of 13 and a box starting 4 below the top.
    RECT box{rc->left, rc->top + (rc->bottom - rc->top - side) / 2, 0, 0};
    box.right = box.left + side;
    box.bottom = box.top + side;
    bool checked = state & DFCS_CHECKED;
    int face = (pushed || inactive) ? kBtnFace : kWindow;
    int mark = (inactive || (kind & DFCS_BUTTON3STATE)) ? kGrayText : kWindowText;
    // The check box kind has no bit of its own, so it is what remains once push and radio are
    // ruled out.
    if (kind & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE | DFCS_BUTTONRADIOMASK)) {
        auto dc = getDC(hdc);
        // A sunken ring: shadow on the upper left, highlight on the lower right.
        Brush faceBrush;
        faceBrush.color = sysColor(face);
        Pen ring;
        ring.color = sysColor(kBtnShadow);
        // Ellipse draws with the pen and brush selected in the DC, so temporary ones are swapped
        // straight into its state. Any return added before the restore below would leave them
        // selected.
        auto savedPen = dc->st.pen;
        auto savedBrush = dc->st.brush;
        dc->st.pen = std::make_shared<Pen>(ring);
        dc->st.brush = std::make_shared<Brush>(faceBrush);
        Ellipse(hdc, box.left, box.top, box.right, box.bottom);
        if (checked) {
            // With a side of 13, d is 4 and the centre 6, so the dot's rectangle runs from 4 to 9.
            int d = std::max(2, side / 3);
            int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
            Pen none;
            none.style = PS_NULL;
            Brush dot;
            dot.color = sysColor(mark);
            dc->st.pen = std::make_shared<Pen>(none);
            dc->st.brush = std::make_shared<Brush>(dot);
            Ellipse(hdc, cx - d / 2, cy - d / 2, cx - d / 2 + d + 1, cy - d / 2 + d + 1);
        }
        dc->st.pen = savedPen;
        dc->st.brush = savedBrush;
        return TRUE;
    }
    RECT r = box;
    DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST | (flat ? BF_FLAT : 0));
    // The face is filled here rather than through BF_MIDDLE, which would use the button face even
    // where the window colour is wanted.
    fill(hdc, r.left, r.top, r.right, r.bottom, face);
    if (checked || (kind & DFCS_BUTTON3STATE && checked)) {
        // A tick three pixels thick: down to the lower third, then up to the right.
        int w = r.right - r.left, h = r.bottom - r.top;
        int x0 = r.left + w / 5, yMid = r.top + h / 2;
        // In a 9x9 interior low is 2: columns 1 to 3 step down, then columns 4 to 7 climb.
        int low = std::max(1, w / 4);
        for (int i = 0; i <= low; ++i) fill(hdc, x0 + i, yMid - 1 + i, x0 + i + 1, yMid + 2 + i, mark);
        int x1 = x0 + low, y1 = yMid - 1 + low;
        // Starts at 1 because column x1 was already painted as the last step of the downstroke; y1
        // is that column's top, so the strokes join.
        for (int i = 1; x1 + i < r.right - w / 6; ++i) fill(hdc, x1 + i, y1 - i, x1 + i + 1, y1 - i + 3, mark);
    }
    return TRUE;
}

}  // extern "C"
