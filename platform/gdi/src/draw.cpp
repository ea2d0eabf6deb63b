// Lines, shapes, pixels and block transfers, with the pixel conventions of
// the Windows drawing calls: thin lines leave out their end point, filled
// figures leave out their right and bottom edges, thin lines land on pixel
// centres, and shapes are not antialiased.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "emf_internal.h"

namespace kvo::gdi::detail {
namespace {

// cairo keeps path coordinates in 24.8 fixed point: past about +-8.3 million
// device pixels they wrap, and its stroker then follows edges that are not
// there (a null dereference inside cairo_stroke). Like GDI's own coordinate
// space ours is bounded: a figure or wide line reaching past +-2^22 device
// pixels is not drawn (and the call fails where it can), pens are at most half
// as wide, so an outline stays inside too. A fill of a rectangle is cut to the
// bound instead, which leaves the same pixels.
constexpr double kMaxDeviceCoord = double(1 << 22);

// The test runs in double, so taking the absolute value of the most negative integer cannot
// overflow. The bound itself still counts as inside.
bool withinCairo(long x, long y) {
    return std::fabs(double(x)) <= kMaxDeviceCoord && std::fabs(double(y)) <= kMaxDeviceCoord;
}
// Two opposite corners are enough, since the rest of the rectangle lies between them.
bool withinCairo(const RECT& r) { return withinCairo(r.left, r.top) && withinCairo(r.right, r.bottom); }
bool withinCairo(const std::vector<POINT>& pts) {
    return std::all_of(pts.begin(), pts.end(), [](const POINT& p) { return withinCairo(p.x, p.y); });
}

// A rectangle wholly past the bound collapses: left 5,000,000 and right 6,000,000 both become
// 4,194,304, and the empty test in fillDeviceRect then drops it.
RECT cutToCairo(const RECT& r) {
    auto cut = [](LONG v) { return LONG(std::clamp(double(v), -kMaxDeviceCoord, kMaxDeviceCoord)); };
    return {cut(r.left), cut(r.top), cut(r.right), cut(r.bottom)};
}

// A pen marked dcPen takes its colour from the DC at drawing time, so a changed dcPenColor shows
// in the next stroke without another pen being selected.
COLORREF penColor(const DC& dc) { return dc.st.pen->dcPen ? dc.st.dcPenColor : dc.st.pen->color; }

bool nullPen(const DC& dc) { return dc.st.pen->dash() == PS_NULL; }

// Widths 0 and 1 mean one device pixel at any scale. Wider pens follow the horizontal scale only,
// rounded and kept at 1 or more: width 3 at scale 2.5 gives 8, and at scale 0.1 gives 1, which
// sends strokePoints down its thin-line branch.
int penDeviceWidth(const DC& dc) {
    int w = dc.st.pen->width;
    if (w <= 1) return 1;
    return int(std::clamp(std::round(w * std::fabs(dc.scaleX())), 1.0, kMaxDeviceCoord / 2));
}

// Cosmetic dash patterns (pixels on, off, ...).
std::vector<int> dashPattern(int dash) {
    // Each list has an even number of entries, so on and off keep alternating when the pattern
    // repeats. An empty list means a solid line, which is also what PS_INSIDEFRAME gets.
    switch (dash) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE: return {1, 1};
    default: return {};
    }
}

// Draws one-pixel lines straight onto the surface pixels. One object serves a whole polyline,
// because step carries the position in the dash pattern from one segment to the next and so keeps
// the dashes running round corners.
struct ThinLine {
    DC& dc;
    Pixels px;
    std::vector<int> dashes;
    long long step = 0;
    explicit ThinLine(DC& d) : dc(d), px(d), dashes(dashPattern(d.st.pen->dash())) {}

    bool on() {
        if (dashes.empty()) return true;
        long long period = 0;
        for (int v : dashes) period += v;
        // Traced for PS_DASHDOT {9, 6, 3, 6}, with period 24: step 40 gives pos 16, which drops to
        // 7 and then 1, and 1 < 3 at index 2. That index is even, so the pixel is on.
        long long pos = step % period;
        for (std::size_t i = 0; i < dashes.size(); ++i) {
            if (pos < dashes[i]) return i % 2 == 0;
            pos -= dashes[i];
        }
        return true;
    }
    void plot(int x, int y) {
        // Dash gaps are painted only in OPAQUE background mode, and then with a plain copy
        // whatever the DC's rop2 is. In the other mode the gap pixels stay as they are.
        if (on()) px.plotRop2(x, y, penColor(dc), dc.st.rop2);
        else if (dc.st.bkMode == OPAQUE) px.plotRop2(x, y, dc.st.bkColor, R2_COPYPEN);
        // Gap pixels advance the pattern too; without that a line would stay stuck in its first
        // gap.
        ++step;
    }
    // Bresenham from a up to, not including, b.
    void segment(POINT a, POINT b) {
        // dy is held negative so that a single error term serves both axes. From (0,0) to (3,1),
        // dx is 3, dy is -1 and err starts at 2; the pixels plotted are (0,0), (1,0) and (2,1).
        // The sums are 64-bit because the difference of two 32-bit coordinates may not fit in an
        // int.
        long long dx = std::llabs((long long)b.x - a.x), dy = -std::llabs((long long)b.y - a.y);
        int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
        long long err = dx + dy;
        long long x = a.x, y = a.y;
        // Segments far outside any surface are cut short: nothing there to draw.
        for (long long n = 0; n < (1LL << 16); ++n) {
            // Testing before plotting leaves out b, so the joint of two segments is plotted once,
            // by the second one. Under an XOR-like rop2 a second plot would undo the first. A
            // segment of zero length draws nothing.
            if (x == b.x && y == b.y) break;
            plot(int(x), int(y));
            long long e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }
};

void widePath(cairo_t* cr, const std::vector<POINT>& pts, bool closed) {
    cairo_new_path(cr);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // Half a pixel moves the line onto pixel centres: a vertical line of width 3 at x = 10
        // runs from 9 to 12 and covers exactly the pixels 9, 10 and 11.
        double x = pts[i].x + 0.5, y = pts[i].y + 0.5;
        if (i == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    // Closing the path gives the last corner a join; a line drawn back to the start would leave
    // two caps there.
    if (closed) cairo_close_path(cr);
}

// Puts the pen's colour, width, caps and joins on the canvas. figure and arcLike use one canvas
// for both brush and pen, so they call this after the brush fill is finished. No cairo dash is set
// here; the patterns of dashPattern serve ThinLine alone.
void setupWidePen(DC& dc, Canvas& c) {
    cairo_t* cr = c.cr();
    c.setColor(penColor(dc));
    cairo_set_line_width(cr, penDeviceWidth(dc));
    UINT s = dc.st.pen->style;
    // Cap and join bits are read only from geometric pens. Other pens get round caps and joins,
    // whatever those bits hold.
    bool geometric = (s & PS_TYPE_MASK) == PS_GEOMETRIC;
    UINT cap = geometric ? (s & PS_ENDCAP_MASK) : PS_ENDCAP_ROUND;
    UINT join = geometric ? (s & PS_JOIN_MASK) : PS_JOIN_ROUND;
    cairo_set_line_cap(cr, cap == PS_ENDCAP_FLAT     ? CAIRO_LINE_CAP_BUTT
                           : cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, join == PS_JOIN_BEVEL   ? CAIRO_LINE_JOIN_BEVEL
                            : join == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                                                    : CAIRO_LINE_JOIN_ROUND);
}

// Strokes device points with the DC's pen.
void strokePoints(DC& dc, const std::vector<POINT>& pts, bool closed) {
    // The single place where an open or closed run of points is outlined. The pen's device width
    // picks the method: one pixel goes through ThinLine, which honours dashes and rop2, and
    // anything wider goes through a cairo stroke.
    if (pts.size() < 2 || nullPen(dc)) return;
    if (penDeviceWidth(dc) <= 1) {
        ThinLine line(dc);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) line.segment(pts[i], pts[i + 1]);
        // This segment leaves out pts.front(), which the first segment has already plotted.
        if (closed) line.segment(pts.back(), pts.front());
        return;
    }
    // Only the cairo branch needs the bound; ThinLine works in 64-bit integers and limits its own
    // steps. There is no result to return, so a figure too large is dropped silently and callers
    // that must report it test the points first.
    if (!withinCairo(pts)) return;
    Canvas c(dc);
    if (!c.valid()) return;
    setupWidePen(dc, c);
    widePath(c.cr(), pts, closed);
    cairo_stroke(c.cr());
}

// The callers' points are in logical units, and everything from here on works in device pixels. A
// count of zero or less gives an empty list.
std::vector<POINT> toDevicePoints(const DC& dc, const POINT* pts, int n) {
    std::vector<POINT> out;
    out.reserve(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) out.push_back(dc.toDevice(pts[i].x, pts[i].y));
    return out;
}

// Fills device pixels from left and top up to, not including, right and bottom. The edges lie on
// whole coordinates, that is on pixel boundaries, so no pixel is partly covered.
void fillDeviceRect(DC& dc, const RECT& whole, const Brush& brush) {
    const RECT r = cutToCairo(whole);
    if (r.right <= r.left || r.bottom <= r.top) return;
    Canvas c(dc);
    if (!c.valid() || !c.setBrush(brush)) return;
    cairo_rectangle(c.cr(), r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(c.cr());
}

// Windows lets a caller pass a system colour index plus one in place of a brush handle: the value
// 6 means colour 5. Such small values get a temporary brush that lives as long as the returned
// pointer. Other values, zero included, are looked up as handles, so real handles must lie above
// 31.
std::shared_ptr<Brush> brushFromHandle(HBRUSH h) {
    auto v = reinterpret_cast<std::uintptr_t>(h);
    if (v > 0 && v <= 31) {
        auto b = std::make_shared<Brush>();
        b->color = sysColor(int(v) - 1);
        return b;
    }
    return get<Brush>(h, Kind::Brush);
}

void ellipsePath(cairo_t* cr, double l, double t, double r, double b) {
    double w = r - l, h = b - t;
    if (w <= 0 || h <= 0) return;
    // The unit circle is stretched to the box only while the path is built. With the old matrix
    // back before the caller strokes, the pen keeps an even width; under the stretched matrix it
    // would be thicker along one axis.
    cairo_save(cr);
    cairo_translate(cr, l + w / 2, t + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void roundRectPath(cairo_t* cr, double l, double t, double r, double b, double ew, double eh) {
    // ew and eh are full diameters, hence the halving. Each radius is limited to half the box so
    // that opposite corners cannot overlap: in a box 20 wide, ew = 30 gives a radius of 10, not
    // 15. If either radius is zero the figure is a plain rectangle.
    double rx = std::min(ew / 2, (r - l) / 2), ry = std::min(eh / 2, (b - t) / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_new_path(cr);
        cairo_rectangle(cr, l, t, r - l, b - t);
        return;
    }
    cairo_new_path(cr);
    auto corner = [&](double cx, double cy, double a0, double a1) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a0, a1);
        cairo_restore(cr);
    };
    const double pi = std::numbers::pi;
    // The corners run clockwise on the screen, starting at the top right. cairo_arc joins the
    // current point to the start of each new arc with a straight line, which forms three of the
    // sides, and closing the path adds the top one. Another order of corners would cross the
    // figure.
    corner(r - rx, t + ry, -pi / 2, 0);
    corner(r - rx, b - ry, 0, pi / 2);
    corner(l + rx, b - ry, pi / 2, pi);
    corner(l + rx, t + ry, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

// Fills and outlines a closed figure given as a path builder over the
// device bounding box [l, r) x [t, b); false when the box reaches past what
// cairo can hold.
template <class PathFn>
bool figure(DC& dc, RECT d, PathFn path) {
    // An empty box counts as success with nothing drawn. Only a box past the bound or an unusable
    // canvas makes the call fail.
    if (d.right <= d.left || d.bottom <= d.top) return true;
    if (!withinCairo(d)) return false;
    bool pen = !nullPen(dc);
    // Without a pen the figure loses its right and bottom pixel too.
    double fr = pen ? d.right : d.right - 1, fb = pen ? d.bottom : d.bottom - 1;
    {
        Canvas c(dc);
        if (!c.valid()) return false;
        // The brush comes first so that the outline lies on top of the fill's edge. If setBrush
        // declines, the outline is still drawn.
        if (c.setBrush(*dc.st.brush)) {
            path(c.cr(), double(d.left), double(d.top), fr, fb);
            cairo_fill(c.cr());
        }
        if (pen) {
            int w = penDeviceWidth(dc);
            setupWidePen(dc, c);
            // With PS_INSIDEFRAME the path moves in by half the pen width, so the whole stroke
            // stays in the box. For a box from 0 to 20 and width 4 the path runs from 2 to 18 and
            // the ink from 0 to 20. Other pens are centred on the edge pixels: path 0.5 to 19.5,
            // ink -1.5 to 21.5.
            double inset = (dc.st.pen->dash() == PS_INSIDEFRAME) ? w / 2.0 : 0.5;
            if (w <= 1) inset = 0.5;
            path(c.cr(), d.left + inset, d.top + inset, d.right - inset, d.bottom - inset);
            cairo_set_line_width(c.cr(), w);
            cairo_stroke(c.cr());
        }
    }
    return true;
}

// Bit i of the code is the result for one combination of inputs: pattern is bit 2 of i, source bit
// 1, destination bit 0. Each set bit adds its combination, for all pixel bits at once. SRCCOPY has
// code 0xCC, bits 2, 3, 6 and 7, which are just those with the source set, so the result is s.
std::uint32_t rop3(std::uint8_t code, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t out = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(code & (1 << i))) continue;
        out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return out & 0x00FFFFFF;
}

// The source matters if two entries of the code that differ only in the source bit disagree.
// Shifting by 2 lines such entries up, and the mask keeps one of each pair. For PATCOPY, 0xF0,
// 0x3C ^ 0xF0 is 0xCC, and masked with 0x33 that is 0: no source needed.
bool ropUsesSource(DWORD rop) { return (((rop >> 2) ^ rop) & 0x330000) != 0; }
// The same test for the pattern, whose paired entries lie 4 bits apart. SRCCOPY gives 0x0C ^ 0xCC
// = 0xC0, masked with 0x0F to 0.
bool ropUsesPattern(DWORD rop) { return (((rop >> 4) ^ rop) & 0x0F0000) != 0; }

// The brush's colour at device pixel (x, y).
struct PatternSampler {
    const DC& dc;
    const Brush& brush;
    std::uint32_t solid = 0;
    const std::uint8_t* data = nullptr;
    int stride = 0, w = 0, h = 0;
    PatternSampler(const DC& d, const Brush& b) : dc(d), brush(b) {
        // Serves solid brushes, the lines of a hatch, and pattern brushes that have no usable
        // picture.
        solid = toPixel(deviceColor(dc, b.dcBrush ? dc.st.dcBrushColor : b.color)) & 0xFFFFFF;
        if (b.style == BS_PATTERN && b.pattern) {
            // cairo may still hold drawing back, so the surface must be flushed before its memory
            // is read directly.
            cairo_surface_flush(b.pattern->surface);
            data = cairo_image_surface_get_data(b.pattern->surface);
            stride = cairo_image_surface_get_stride(b.pattern->surface);
            w = b.pattern->width;
            h = b.pattern->height;
        }
    }
    std::uint32_t at(int x, int y) const {
        // Patterns are anchored at the brush origin and not at the figure, so areas filled
        // separately line up with each other.
        int bx = x - dc.st.brushOrg.x, by = y - dc.st.brushOrg.y;
        if (brush.style == BS_HATCHED) {
            // The % operator keeps the sign of its left side, so 8 is added before a second %: bx
            // = -3 gives -3, then 5. Without it, pixels left of or above the origin would get
            // negative cell positions.
            int hx = ((bx % 8) + 8) % 8, hy = ((by % 8) + 8) % 8;
            bool on = false;
            switch (brush.hatch) {
            case HS_HORIZONTAL: on = hy == 7; break;
            case HS_VERTICAL: on = hx == 7; break;
            case HS_FDIAGONAL: on = hx == hy; break;
            case HS_BDIAGONAL: on = hx == 7 - hy; break;
            case HS_CROSS: on = hx == 7 || hy == 7; break;
            case HS_DIAGCROSS: on = hx == hy || hx == 7 - hy; break;
            }
            return on ? solid : toPixel(deviceColor(dc, dc.st.bkColor)) & 0xFFFFFF;
        }
        if (data && w > 0 && h > 0) {
            int px = ((bx % w) + w) % w, py = ((by % h) + h) % h;
            // stride counts bytes, so the row offset is added before the cast to 32-bit pixels.
            return reinterpret_cast<const std::uint32_t*>(data + std::size_t(py) * std::size_t(stride))[px] &
                   0xFFFFFF;
        }
        return solid;
    }
};

// A copy of the source pixels, taken before the destination is touched. That lets a DC be copied
// onto an overlapping part of itself without reading pixels it has just written.
struct BlitSource {
    RECT rect{};    // the source rectangle the destination maps onto (device)
    RECT copied{};  // the part of it read into pixels
    std::vector<std::uint32_t> pixels;  // `copied`, row-major
    bool mono = false;
    COLORREF bkColor = 0;
    // Device coordinates; off the surface a source reads 0.
    std::uint32_t at(int x, int y) const {
        if (x < copied.left || y < copied.top || x >= copied.right || y >= copied.bottom) return 0;
        const std::size_t row = std::size_t(y - copied.top) * std::size_t(copied.right - copied.left);
        return pixels[row + std::size_t(x - copied.left)];
    }
};

// The common path of the block transfers: copy the source pixels, then either hand them to the
// metafile recorder or combine them pixel by pixel with the brush and the destination. When a
// transparent colour is given, the raster operation is ignored on a surface and matching source
// pixels are skipped. Empty rectangles succeed without drawing.
BOOL blit(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, DWORD rop,
          std::optional<COLORREF> transparent) {
    auto dst = getDC(hdst);
    if (!dst) return FALSE;
    bool useSrc = transparent || ropUsesSource(rop);
    bool usePat = !transparent && ropUsesPattern(rop);
    std::optional<BlitSource> src;
    if (useSrc) {
        auto sdc = getDC(hsrc);
        if (!sdc) return FALSE;
        RECT sr = sdc->toDevice(RECT{sx, sy, sx + sw, sy + sh});
        if (sr.right <= sr.left || sr.bottom <= sr.top) return TRUE;
        // Limits the copy to 2^26 pixels, for example 8192 x 8192. The product is taken in 64
        // bits, since 32 could overflow before the comparison.
        if ((long long)(sr.right - sr.left) * (sr.bottom - sr.top) > (1LL << 26)) return FALSE;
        src.emplace();
        src->rect = src->copied = sr;
        src->mono = sdc->memory && sdc->st.bitmap && sdc->st.bitmap->bitsPixel == 1;
        src->bkColor = sdc->st.bkColor;
        Pixels sp(*sdc);
        if (!sp.valid()) return FALSE;
        // A metafile records the whole rectangle; drawing needs only what lies on
        // the source's surface (a metafile record may name a rectangle of
        // millions of pixels around a small picture).
        const RECT surface{-sp.origin().x, -sp.origin().y, sp.width() - sp.origin().x, sp.height() - sp.origin().y};
        // For a surface, copied shrinks to the overlap while rect keeps the full size, as the
        // scaling below is worked out from rect. Without any overlap copied is empty and every
        // read gives 0.
        if (!dst->emf && !IntersectRect(&src->copied, &sr, &surface)) src->copied = RECT{};
        const RECT& c = src->copied;
        src->pixels.reserve(std::size_t(c.right - c.left) * std::size_t(c.bottom - c.top));
        for (int yy = c.top; yy < c.bottom; ++yy)
            for (int xx = c.left; xx < c.right; ++xx) src->pixels.push_back(sp.get(xx, yy) & 0xFFFFFF);
    }
    RECT dr = dst->toDevice(RECT{x, y, x + w, y + h});
    int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    if (dw <= 0 || dh <= 0) return TRUE;
    if (dst->emf) {
        if (!src) {
            dst->emf->patBlt(*dst, dr, rop);
        } else {
            POINT a = dst->toDevice(x, y), b = dst->toDevice(x + w, y + h);  // keeps mirroring
            dst->emf->stretchBits(*dst, RECT{a.x, a.y, b.x, b.y}, src->rect.right - src->rect.left,
                                  src->rect.bottom - src->rect.top, src->pixels, transparent ? SRCCOPY : rop);
        }
        return TRUE;
    }
    Pixels px(*dst);
    if (!px.valid()) return FALSE;
    // Only the part of the destination that can be visible is visited.
    RECT vis = boundsOf(px.clip());
    // The clip bounds are relative to the surface; taking off the origin brings them into the
    // device coordinates that dr uses.
    OffsetRect(&vis, -px.origin().x, -px.origin().y);
    RECT todo;
    if (!IntersectRect(&todo, &dr, &vis)) return TRUE;
    bool dstMono = dst->memory && dst->st.bitmap && dst->st.bitmap->bitsPixel == 1;
    PatternSampler pat(*dst, *dst->st.brush);
    // Clearing usePat while ropUsesPattern(rop) stays true is how the loop below recognises a null
    // brush and leaves the pixel alone.
    if (usePat && dst->st.brush->style == BS_NULL) usePat = false;
    std::uint8_t code = std::uint8_t(rop >> 16);
    // From monochrome to colour, a set source pixel becomes the destination's background colour
    // and a clear one its text colour. In the other direction, pixels equal to the source DC's
    // background colour become white and the others black.
    std::uint32_t fgMono = toPixel(dst->st.textColor) & 0xFFFFFF, bgMono = toPixel(dst->st.bkColor) & 0xFFFFFF;
    std::uint32_t transparentPx = transparent ? (toPixel(*transparent) & 0xFFFFFF) : 0;
    for (int yy = todo.top; yy < todo.bottom; ++yy) {
        for (int xx = todo.left; xx < todo.right; ++xx) {
            if (!px.visible(xx, yy)) continue;
            std::uint32_t s = 0;
            if (src) {
                int swid = src->rect.right - src->rect.left, shgt = src->rect.bottom - src->rect.top;
                int ix = int((long long)(xx - dr.left) * swid / dw), iy = int((long long)(yy - dr.top) * shgt / dh);
                s = src->at(src->rect.left + ix, src->rect.top + iy);
                // Compared before the monochrome conversion, so the transparent colour refers to
                // the pixel as it is stored in the source.
                if (transparent && s == transparentPx) continue;
                // Monochrome sources take the destination's text and background colours.
                if (src->mono && !dstMono) s = s ? bgMono : fgMono;
                else if (dstMono && !src->mono) s = s == (toPixel(src->bkColor) & 0xFFFFFF) ? 0xFFFFFF : 0;
            }
            if (transparent) {
                px.put(xx, yy, s);
                continue;
            }
            std::uint32_t p = usePat ? pat.at(xx, yy) : 0;
            if (!usePat && ropUsesPattern(rop)) continue;  // a null brush paints nothing
            std::uint32_t d = px.get(xx, yy) & 0xFFFFFF;
            px.put(xx, yy, rop3(code, p, s, d));
        }
    }
    return TRUE;
}

}  // namespace

// Takes a logical rectangle and sends it to the recorder or the surface. It takes no lock of its
// own; FillRect, FrameRect and FillRgn hold it while calling.
BOOL fillRectWith(HDC hdc, const RECT* rc, const Brush& brush) {
    auto dc = getDC(hdc);
    if (!dc || !rc) return FALSE;
    if (dc->emf) dc->emf->fillRect(*dc, dc->toDevice(*rc), brush);
    else fillDeviceRect(*dc, dc->toDevice(*rc), brush);
    return TRUE;
}

}  // namespace kvo::gdi::detail

using namespace kvo::gdi::detail;

extern "C" {

// The position is stored in logical units and converted only when a line is drawn, so a change of
// mapping in between also moves the starting point.
BOOL MoveToEx(HDC h, int x, int y, LPPOINT old) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return FALSE;
    if (old) *old = dc->st.pos;
    dc->st.pos = {x, y};
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC h, LPPOINT p) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || !p) return FALSE;
    *p = dc->st.pos;
    return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return FALSE;
    // The recorder is called before the position changes, so st.pos still holds the start of the
    // line.
    if (dc->emf) dc->emf->lineTo(*dc, dc->toDevice(x, y));
    else strokePoints(*dc, {dc->toDevice(dc->st.pos.x, dc->st.pos.y), dc->toDevice(x, y)}, false);
    dc->st.pos = {x, y};
    return TRUE;
}

BOOL Polyline(HDC h, const POINT* pts, int n) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || !pts || n < 2) return FALSE;
    if (dc->emf) dc->emf->poly(*dc, EMR_POLYLINE16, EMR_POLYLINE, toDevicePoints(*dc, pts, n), EmfRecorder::UsesPen);
    else strokePoints(*dc, toDevicePoints(*dc, pts, n), false);
    return TRUE;
}

BOOL PolylineTo(HDC h, const POINT* pts, int n) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || !pts || n < 1) return FALSE;
    if (dc->emf) {
        dc->emf->poly(*dc, EMR_POLYLINETO16, EMR_POLYLINETO, toDevicePoints(*dc, pts, n),
                      EmfRecorder::UsesPen | EmfRecorder::UsesPos);
        // Taken from the caller's points, not the converted ones, because st.pos is kept in
        // logical units.
        dc->st.pos = pts[n - 1];
        return TRUE;
    }
    // The current position becomes the first point of the same polyline, which is why a single
    // point is enough here and why dashes run on through the joint.
    std::vector<POINT> all{dc->toDevice(dc->st.pos.x, dc->st.pos.y)};
    for (auto& p : toDevicePoints(*dc, pts, n)) all.push_back(p);
    strokePoints(*dc, all, false);
    dc->st.pos = pts[n - 1];
    return TRUE;
}

BOOL PolyPolyline(HDC h, const POINT* pts, const DWORD* counts, DWORD n) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || !pts || !counts) return FALSE;
    if (dc->emf) {
        std::vector<DWORD> sizes(counts, counts + n);
        // When recording, the counts are checked up front, so a bad one leaves no record behind.
        // The drawing loop below checks as it goes, so lines before a bad count are already on the
        // surface when the call fails.
        if (std::any_of(sizes.begin(), sizes.end(), [](DWORD c) { return c < 2; })) return FALSE;
        std::size_t total = 0;
        for (DWORD c : sizes) total += c;
        // Keeps the total small enough for the conversion to int below.
        if (total > (std::size_t(1) << 24)) return FALSE;
        dc->emf->polyPolyline(*dc, toDevicePoints(*dc, pts, int(total)), sizes);
        return TRUE;
    }
    std::size_t at = 0;
    for (DWORD i = 0; i < n; ++i) {
        if (counts[i] < 2) return FALSE;
        // Each line is stroked by a call of its own, so the dash pattern starts afresh with each
        // one.
        strokePoints(*dc, toDevicePoints(*dc, pts + at, int(counts[i])), false);
        at += counts[i];
    }
    return TRUE;
}

BOOL Polygon(HDC h, const POINT* pts, int n) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || !pts || n < 2) return FALSE;
    auto dev = toDevicePoints(*dc, pts, n);
    if (dc->emf) {
        dc->emf->poly(*dc, EMR_POLYGON16, EMR_POLYGON, dev, EmfRecorder::UsesPen | EmfRecorder::UsesBrush);
        return TRUE;
    }
    // Tested before the fill, so a polygon that is too large fails with nothing drawn;
    // strokePoints alone would drop a wide outline without telling.
    if (!withinCairo(dev)) return FALSE;
    {
        // The block ends this canvas before strokePoints opens another one or writes to the pixels
        // directly.
        Canvas c(*dc);
        if (c.valid() && c.setBrush(*dc->st.brush)) {
            cairo_new_path(c.cr());
            for (std::size_t i = 0; i < dev.size(); ++i)
                (i ? cairo_line_to : cairo_move_to)(c.cr(), dev[i].x, dev[i].y);
            cairo_close_path(c.cr());
            cairo_set_fill_rule(c.cr(),
                                dc->st.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(c.cr());
        }
    }
    strokePoints(*dc, dev, true);
    return TRUE;
}

BOOL Rectangle(HDC h, int l, int t, int r, int b) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return FALSE;
    RECT d = dc->toDevice(RECT{l, t, r, b});
    if (d.right <= d.left || d.bottom <= d.top) return TRUE;
    if (dc->emf) {
        dc->emf->box(*dc, EMR_RECTANGLE, d);
        return TRUE;
    }
    if (!withinCairo(d)) return FALSE;
    bool pen = !nullPen(*dc);
    // A thin frame is drawn by ThinLine, giving exact pixels, dashes and rop2. The fill stops one
    // pixel short on each side so that frame and fill never share a pixel: for a box from 0 to 10
    // the frame takes columns 0 and 9 and the fill 1 to 8.
    if (pen && penDeviceWidth(*dc) <= 1) {
        fillDeviceRect(*dc, RECT{d.left + 1, d.top + 1, d.right - 1, d.bottom - 1}, *dc->st.brush);
        strokePoints(*dc, {{d.left, d.top}, {d.right - 1, d.top}, {d.right - 1, d.bottom - 1}, {d.left, d.bottom - 1}},
                     true);
        return TRUE;
    }
    if (!pen) {
        fillDeviceRect(*dc, RECT{d.left, d.top, d.right - 1, d.bottom - 1}, *dc->st.brush);
        return TRUE;
    }
    return figure(*dc, d, [](cairo_t* cr, double l, double t, double r, double b) {
        cairo_new_path(cr);
        cairo_rectangle(cr, l, t, r - l, b - t);
    });
}

BOOL RoundRect(HDC h, int l, int t, int r, int b, int ew, int eh) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return FALSE;
    double sx = std::fabs(dc->scaleX()), sy = std::fabs(dc->scaleY());
    if (dc->emf) {
        dc->emf->roundRect(*dc, dc->toDevice(RECT{l, t, r, b}), SIZE{LONG(std::lround(ew * sx)), LONG(std::lround(eh * sy))});
        return TRUE;
    }
    // figure hands the builder a box that is already inset for the pen, and the inner l, t, r and
    // b hide the logical ones outside. The corner sizes are still logical, so they are scaled
    // here.
    return figure(*dc, dc->toDevice(RECT{l, t, r, b}), [&](cairo_t* cr, double l, double t, double r, double b) {
        roundRectPath(cr, l, t, r, b, ew * sx, eh * sy);
    });
}

BOOL Ellipse(HDC h, int l, int t, int r, int b) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return FALSE;
    if (!dc->emf) return figure(*dc, dc->toDevice(RECT{l, t, r, b}), ellipsePath);
    dc->emf->box(*dc, EMR_ELLIPSE, dc->toDevice(RECT{l, t, r, b}));
    return TRUE;
}

namespace {
// The shared body of Arc and Pie. The two extra points need not lie on the ellipse; they only give
// the directions in which the arc starts and ends.
BOOL arcLike(HDC h, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, bool pie) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return FALSE;
    RECT d = dc->toDevice(RECT{x1, y1, x2, y2});
    POINT s = dc->toDevice(x3, y3), e = dc->toDevice(x4, y4);
    if (dc->emf) {
        dc->emf->arc(*dc, pie ? EMR_PIE : EMR_ARC, d, s, e);
        return TRUE;
    }
    if (d.right <= d.left || d.bottom <= d.top) return TRUE;
    if (!withinCairo(d)) return FALSE;
    double cx = (d.left + d.right) / 2.0, cy = (d.top + d.bottom) / 2.0;
    double rx = (d.right - d.left) / 2.0, ry = (d.bottom - d.top) / 2.0;
    // Dividing by the radii first turns the ellipse into the unit circle that path draws, so the
    // angles match after scaling. For a box of 200 x 100 with centre (100,50), the corner
    // (200,100) becomes (1,1), an angle of pi/4, and the arc ends on the line to that corner.
    double a0 = std::atan2((s.y - cy) / ry, (s.x - cx) / rx), a1 = std::atan2((e.y - cy) / ry, (e.x - cx) / rx);
    // Arcs run counter-clockwise on the screen: decreasing angles with y down.
    auto path = [&](cairo_t* cr, double inset, bool closeToCentre) {
        cairo_new_path(cr);
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        // In a box one pixel wide the radius 0.5 less the inset 0.5 is zero, and cairo goes into
        // an error state on a scale of zero. The floor of 0.1 prevents that.
        cairo_scale(cr, std::max(0.1, rx - inset), std::max(0.1, ry - inset));
        if (closeToCentre) cairo_move_to(cr, 0, 0);
        // The end angle must lie below the start. With a0 = 0 and a1 = pi/2 the end becomes
        // -3pi/2, three quarters of a turn. Equal angles give the full ellipse and not an empty
        // arc.
        cairo_arc_negative(cr, 0, 0, 1, a0, a1 >= a0 ? a1 - 2 * std::numbers::pi : a1);
        if (closeToCentre) cairo_close_path(cr);
        cairo_restore(cr);
    };
    Canvas c(*dc);
    if (!c.valid()) return FALSE;
    if (pie && c.setBrush(*dc->st.brush)) {
        path(c.cr(), 0, true);
        cairo_fill(c.cr());
    }
    if (!nullPen(*dc)) {
        setupWidePen(*dc, c);
        path(c.cr(), 0.5, pie);
        cairo_stroke(c.cr());
    }
    return TRUE;
}
}  // namespace

BOOL Arc(HDC h, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return arcLike(h, x1, y1, x2, y2, x3, y3, x4, y4, false);
}
BOOL Pie(HDC h, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return arcLike(h, x1, y1, x2, y2, x3, y3, x4, y4, true);
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF color) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return CLR_INVALID;
    POINT d = dc->toDevice(x, y);
    if (dc->emf) {
        dc->emf->pixel(*dc, d, color & 0xFFFFFF);
        // With the top byte cleared the result cannot equal CLR_INVALID, which SetPixelV relies on
        // to tell success from failure.
        return color & 0xFFFFFF;
    }
    Pixels px(*dc);
    if (!px.valid() || !px.visible(d.x, d.y)) return CLR_INVALID;
    // The caller gets back the colour that was really stored, which may differ from the one asked
    // for.
    COLORREF c = deviceColor(*dc, color);
    px.put(d.x, d.y, toPixel(c));
    return c;
}

BOOL SetPixelV(HDC h, int x, int y, COLORREF color) { return SetPixel(h, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC h, int x, int y) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return CLR_INVALID;
    POINT d = dc->toDevice(x, y);
    Pixels px(*dc);
    // Clipping limits reading as well: a pixel outside the clip gives CLR_INVALID even if it is on
    // the surface.
    if (!px.valid() || !px.visible(d.x, d.y)) return CLR_INVALID;
    return fromPixel(px.get(d.x, d.y));
}

BOOL PatBlt(HDC h, int x, int y, int w, int hgt, DWORD rop) {
    KVO_GDI_LOCK();
    // No source DC is passed on, so an operation that needs one is refused here.
    if (ropUsesSource(rop)) return FALSE;
    // A negative size extends to the left or upwards: x = 10 with w = -4 becomes x = 6 with w = 4.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (hgt < 0) {
        y += hgt;
        hgt = -hgt;
    }
    return blit(h, x, y, w, hgt, nullptr, 0, 0, 0, 0, rop, std::nullopt);
}

BOOL BitBlt(HDC h, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop) {
    KVO_GDI_LOCK();
    // Both rectangles have the same logical size, but blit works on their device sizes, so DCs
    // with different mappings still stretch the picture.
    return blit(h, x, y, cx, cy, src, x1, y1, cx, cy, rop, std::nullopt);
}

BOOL StretchBlt(HDC h, int xd, int yd, int wd, int hd, HDC src, int xs, int ys, int ws, int hs, DWORD rop) {
    KVO_GDI_LOCK();
    return blit(h, xd, yd, wd, hd, src, xs, ys, ws, hs, rop, std::nullopt);
}

BOOL TransparentBlt(HDC h, int xd, int yd, int wd, int hd, HDC src, int xs, int ys, int ws, int hs, UINT cr) {
    KVO_GDI_LOCK();
    return blit(h, xd, yd, wd, hd, src, xs, ys, ws, hs, SRCCOPY, COLORREF(cr));
}

int FillRect(HDC h, const RECT* rc, HBRUSH hbr) {
    KVO_GDI_LOCK();
    auto b = brushFromHandle(hbr);
    if (!b) return 0;
    return fillRectWith(h, rc, *b);
}

int FrameRect(HDC h, const RECT* rc, HBRUSH hbr) {
    KVO_GDI_LOCK();
    auto b = brushFromHandle(hbr);
    if (!b || !rc || !getDC(h)) return 0;
    if (rc->right <= rc->left || rc->bottom <= rc->top) return 1;
    // Four strips one logical unit thick, drawn inside the rectangle. The corners belong to two
    // strips and are painted twice.
    RECT sides[] = {{rc->left, rc->top, rc->right, rc->top + 1},
                    {rc->left, rc->bottom - 1, rc->right, rc->bottom},
                    {rc->left, rc->top, rc->left + 1, rc->bottom},
                    {rc->right - 1, rc->top, rc->right, rc->bottom}};
    for (auto& s : sides) fillRectWith(h, &s, *b);
    return 1;
}

BOOL InvertRect(HDC h, const RECT* rc) {
    if (!rc) return FALSE;
    // DSTINVERT needs neither source nor brush, so a second call on the same rectangle restores
    // it. PatBlt takes the lock and turns reversed rectangles round.
    return PatBlt(h, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, DSTINVERT);
}

BOOL DrawFocusRect(HDC h, const RECT* rc) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || !rc) return FALSE;
    // Focus frames are screen feedback, not part of a recorded picture.
    if (dc->emf) return TRUE;
    RECT d = dc->toDevice(*rc);
    if (d.right <= d.left || d.bottom <= d.top) return TRUE;
    // A dotted frame drawn with XOR: drawing it twice restores the pixels.
    Pixels px(*dc);
    auto flip = [&](int x, int y) {
        // Every second pixel is flipped, chosen by its device position and not by its distance
        // along the frame, so the dots carry on round the corners and a repeated call hits the
        // same pixels.
        if ((x + y) % 2 == 0 && px.visible(x, y)) px.put(x, y, (px.get(x, y) ^ 0xFFFFFF) & 0xFFFFFF);
    };
    for (int x = d.left; x < d.right; ++x) {
        flip(x, d.top);
        // In a frame one pixel high the top and bottom rows are the same; flipping that row twice
        // would erase it.
        if (d.bottom - 1 != d.top) flip(x, d.bottom - 1);
    }
    // The corners were flipped with the rows above, so the columns leave them out.
    for (int y = d.top + 1; y < d.bottom - 1; ++y) {
        flip(d.left, y);
        if (d.right - 1 != d.left) flip(d.right - 1, y);
    }
    return TRUE;
}

BOOL FillRgn(HDC h, HRGN rgn, HBRUSH hbr) {
    KVO_GDI_LOCK();
    auto r = get<Region>(rgn, Kind::Region);
    auto b = brushFromHandle(hbr);
    if (!r || !b || !getDC(h)) return FALSE;
    // The region's rectangles are treated as logical coordinates and converted one at a time.
    for (auto& rc : r->rects) fillRectWith(h, &rc, *b);
    return TRUE;
}

}  // extern "C"
