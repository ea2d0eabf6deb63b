// Device contexts: memory and surface DCs, their state stack, mapping
// modes, clipping, attributes, bitmaps and snapshots.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "emf_internal.h"
#include "kvo/win/atomic_file.h"

namespace kvo::gdi::detail {

namespace {
// Far beyond the 32767 pixel limit of a bitmap, yet 1/16 of the 32-bit range, so shifting such a
// rectangle by a DC origin of ordinary size does not overflow.
constexpr LONG kHuge = 1 << 27;
const RECT kEverywhere{-kHuge, -kHuge, kHuge, kHuge};

// Held in a function so that it is built on first use, even if that happens during static
// start-up. The reference lets setSysColorResolver replace the stored function.
SysColorResolver& resolver() {
    static SysColorResolver r;
    return r;
}
}  // namespace

// The installed resolver decides first and gets the index unchecked; without one the table below
// answers.
COLORREF sysColor(int index) {
    if (auto& r = resolver()) return r(index);
    // The classic scheme, for use before the window system installs its own.
    static const COLORREF classic[] = {
        RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
        RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(49, 106, 197),
        RGB(236, 233, 216)};
    // The table covers indexes 0 to 30; anything else comes out as 0, which is black.
    if (index < 0 || index >= int(std::size(classic))) return 0;
    return classic[index];
}

// On a monochrome memory bitmap a colour becomes black or white by its brightness. Pure green
// gives 255 * 59 / 100 = 150 and turns white; pure red gives 76 and turns black. The drawing
// helpers send colours through here so that a 1-bit bitmap holds no other values.
COLORREF deviceColor(const DC& dc, COLORREF c) {
    if (dc.memory && dc.st.bitmap && dc.st.bitmap->bitsPixel == 1) {
        int lum = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
        return lum >= 128 ? RGB(255, 255, 255) : RGB(0, 0, 0);
    }
    // Drops the top byte, which is not part of the RGB value.
    return c & 0x00FFFFFF;
}

// ---- bitmaps -------------------------------------------------------------------------

Bitmap::~Bitmap() {
    // A bitmap without DIB rows has null dibBits, which free accepts. For DIB sections this ends
    // the life of the pointer that CreateDIBSection gave out.
    if (surface) cairo_surface_destroy(surface);
    std::free(dibBits);
}

// A DIB section exists twice: as rows the program can write at any moment and as the cairo surface
// that drawing uses. Whoever reads or draws on the surface has to call this first, or direct
// writes by the program are missed; pushToDib brings drawing back the other way. Other bitmaps
// return at once.
void Bitmap::pullFromDib() {
    if (!dibBits) return;
    // cairo requires a flush before its pixel memory is touched directly and a mark_dirty after it
    // was changed.
    cairo_surface_flush(surface);
    auto* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    int bpp = dibHeader.biBitCount;
    for (int y = 0; y < height; ++y) {
        // A bottom-up DIB stores the last scan line first: with height 10, surface row 0 comes
        // from DIB row 9.
        const std::uint8_t* src = dibBits + std::size_t(dibTopDown ? y : height - 1 - y) * std::size_t(dibStride);
        auto* dst = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = src + x * (bpp / 8);
            // DIB bytes run blue, green, red. The top byte is forced to 0xFF, so a fourth byte
            // written by the program does not reach the surface.
            dst[x] = 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
        }
    }
    cairo_surface_mark_dirty(surface);
}

// Copies the whole surface back into the program's rows. It reads the surface without changing it,
// so no mark_dirty follows.
void Bitmap::pushToDib() {
    if (!dibBits) return;
    cairo_surface_flush(surface);
    auto* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    int bpp = dibHeader.biBitCount;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* dst = dibBits + std::size_t(dibTopDown ? y : height - 1 - y) * std::size_t(dibStride);
        auto* src = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = dst + x * (bpp / 8);
            p[0] = BYTE(src[x]);
            p[1] = BYTE(src[x] >> 8);
            p[2] = BYTE(src[x] >> 16);
            // The fourth byte is cleared, so whatever the program kept there is gone after any
            // drawing on the bitmap.
            if (bpp == 32) p[3] = 0;
        }
    }
}

// Common maker of bitmap storage; null when a side is not in 1 to 32767, when there are more than
// 2^28 pixels, or when cairo fails. At 4 bytes a pixel that limit is 1 GiB.
std::shared_ptr<Bitmap> makeBitmap(int w, int h, int bitsPixel) {
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767 || (long long)w * h > (1LL << 28)) return nullptr;
    auto b = std::make_shared<Bitmap>();
    // Pixels take 32 bits here whatever depth was asked for. bitsPixel records the depth, which
    // deviceColor and the calls that copy bits out go by.
    b->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(b->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    b->width = w;
    b->height = h;
    b->bitsPixel = bitsPixel;
    cairo_t* cr = cairo_create(b->surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return b;
}

// ---- device contexts -------------------------------------------------------------------

DC::~DC() {
    // Gives back the reference taken in createSurfaceDC; a memory DC draws on its bitmap's surface
    // and holds none of its own.
    if (surface) cairo_surface_destroy(surface);
}

// A borrowed pointer: no reference is added. For a memory DC it changes whenever another bitmap is
// selected.
cairo_surface_t* DC::target() const {
    if (!memory) return surface;
    return st.bitmap ? st.bitmap->surface : nullptr;
}

double DC::scaleX() const {
    // A window extent of 0 would divide by zero, so it counts as a scale of 1.
    return st.windowExt.cx ? double(st.viewportExt.cx) / double(st.windowExt.cx) : 1.0;
}
double DC::scaleY() const {
    return st.windowExt.cy ? double(st.viewportExt.cy) / double(st.windowExt.cy) : 1.0;
}

POINT DC::toDevice(int x, int y) const {
    // Coordinates and origins may come from a played record: computed wide
    // and held to the coordinate range.
    auto device = [](double v) {
        // Rounds halves upwards (2.5 to 3, -2.5 to -2), so a shape keeps its size when it is moved
        // across zero. The clamp is needed because converting a double outside the range of LONG
        // is undefined.
        return LONG(std::clamp(std::floor(v + 0.5), double(INT32_MIN), double(INT32_MAX)));
    };
    // In MM_TEXT a unit is a pixel, so only the origins count. With window origin 10 and viewport
    // origin 50, x = 15 becomes 55.
    if (st.mapMode == MM_TEXT)
        return {device(double(x) - st.windowOrg.x + st.viewportOrg.x),
                device(double(y) - st.windowOrg.y + st.viewportOrg.y)};
    // The window origin is taken off before scaling and the viewport origin added after it, so the
    // latter is in pixels. MM_LOMETRIC at 96 dpi scales y by -96 / 254, which puts y = -254 on row
    // 96.
    return {device((double(x) - st.windowOrg.x) * scaleX() + st.viewportOrg.x),
            device((double(y) - st.windowOrg.y) * scaleY() + st.viewportOrg.y)};
}

RECT DC::toDevice(const RECT& r) const {
    // When an axis runs backwards, as y does in the fixed modes, the corners change places. Taking
    // minimum and maximum keeps left <= right and top <= bottom, which the clip code needs.
    POINT a = toDevice(r.left, r.top), b = toDevice(r.right, r.bottom);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

POINT DC::toLogical(int x, int y) const {
    if (st.mapMode == MM_TEXT)
        return {x - st.viewportOrg.x + st.windowOrg.x, y - st.viewportOrg.y + st.windowOrg.y};
    // The scale can be 0, because fixIsotropic may round a very small viewport extent down to
    // nothing; the answer is then 0 instead of a division by zero.
    double lx = scaleX() ? double(x - st.viewportOrg.x) / scaleX() + st.windowOrg.x : 0;
    double ly = scaleY() ? double(y - st.viewportOrg.y) / scaleY() + st.windowOrg.y : 0;
    return {LONG(std::floor(lx + 0.5)), LONG(std::floor(ly + 0.5))};
}

// The area that may be drawn on, in surface coordinates: surface edges, then the clip given with
// the surface, then the program's own clip. An empty list means that nothing is visible. Pixels,
// Canvas and the visibility calls rely on these rectangles staying inside the surface.
std::vector<RECT> DC::surfaceClipRects() const {
    cairo_surface_t* s = target();
    RECT bounds{};
    if (s) {
        bounds = {0, 0, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
    } else if (emf) {
        // A recording DC has no pixels; its surface is the reference device.
        const DeviceProfile& p = device ? *device : screenProfile();
        bounds = {0, 0, p.horzRes, p.vertRes};
    } else {
        return {};
    }
    std::vector<RECT> out{bounds};
    if (surfaceClip) out = rectsIntersect(out, {*surfaceClip});
    if (st.clip) {
        std::vector<RECT> c = *st.clip;
        // The program's clip is stored in device units of the DC, so a copy is moved by the
        // origin. With origin (100, 50), a clip of 0, 0, 10, 10 becomes 100, 50, 110, 60.
        for (auto& r : c) OffsetRect(&r, origin.x, origin.y);
        out = rectsIntersect(out, c);
    }
    return out;
}

// ---- pixel access ------------------------------------------------------------------------

Pixels::Pixels(DC& dc) : dc_(dc) {
    // Must come before the pixels are used, so that direct writes to a DIB are seen. While a
    // Pixels or Canvas is open on a DIB section, no second one may be built: its pull would put
    // the old rows back over drawing that has not been pushed yet.
    if (dc.memory && dc.st.bitmap) dc.st.bitmap->pullFromDib();
    surf_ = dc.target();
    // On a return here or just below data_ stays null, which turns get, put and plotRop2 into
    // harmless calls and makes the destructor skip its work.
    if (!surf_ || cairo_surface_get_type(surf_) != CAIRO_SURFACE_TYPE_IMAGE) return;
    auto fmt = cairo_image_surface_get_format(surf_);
    if (fmt != CAIRO_FORMAT_RGB24 && fmt != CAIRO_FORMAT_ARGB32) return;
    cairo_surface_flush(surf_);
    data_ = cairo_image_surface_get_data(surf_);
    stride_ = cairo_image_surface_get_stride(surf_);
    w_ = cairo_image_surface_get_width(surf_);
    h_ = cairo_image_surface_get_height(surf_);
    ox_ = dc.origin.x;
    oy_ = dc.origin.y;
    // Taken once, so a change to the clip or origin during the life of this object has no effect
    // on it.
    clip_ = dc.surfaceClipRects();
}

Pixels::~Pixels() {
    // Drawing reaches the rows of a DIB section only when this object ends. The same bitmap must
    // still be selected then, or the wrong one is pushed.
    if (!data_) return;
    cairo_surface_mark_dirty(surf_);
    if (dc_.memory && dc_.st.bitmap) dc_.st.bitmap->pushToDib();
}

// Takes DC coordinates. Right and bottom edges are outside, so a clip of 0 to 10 covers pixels 0
// to 9.
bool Pixels::visible(int x, int y) const {
    x += ox_;
    y += oy_;
    for (auto& r : clip_)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

// Tests the surface edges but not the clip: the clip limits writing, not reading. Outside the
// surface the answer is 0.
std::uint32_t Pixels::get(int x, int y) const {
    x += ox_;
    y += oy_;
    if (!data_ || x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    return reinterpret_cast<const std::uint32_t*>(data_ + std::size_t(y) * std::size_t(stride_))[x];
}

void Pixels::put(int x, int y, std::uint32_t p) {
    // The test against the clip also keeps the write inside the memory, since surfaceClipRects
    // never reaches past the surface.
    if (!data_ || !visible(x, y)) return;
    x += ox_;
    y += oy_;
    reinterpret_cast<std::uint32_t*>(data_ + std::size_t(y) * std::size_t(stride_))[x] = p | 0xFF000000u;
}

void Pixels::plotRop2(int x, int y, COLORREF c, int rop2) {
    if (!data_ || !visible(x, y)) return;
    std::uint32_t pen = toPixel(deviceColor(dc_, c)) & 0xFFFFFF;
    std::uint32_t dst = get(x, y) & 0xFFFFFF;
    std::uint32_t out = 0;
    // Maps R2_BLACK (1) to table 0 and R2_WHITE (16) to table 15. R2_XORPEN gives 6, so steps 1
    // and 2 below run and build (~pen & dst) | (pen & ~dst).
    int table = (rop2 - 1) & 0xF;
    // Bit (P << 1 | D) of the table gives the result for each bit pair.
    for (int i = 0; i < 4; ++i) {
        if (!(table & (1 << i))) continue;
        std::uint32_t p = (i & 2) ? pen : ~pen;
        std::uint32_t d = (i & 1) ? dst : ~dst;
        out |= p & d;
    }
    // The complements above also set the top byte, which is cleared here before put makes it 0xFF.
    put(x, y, out & 0xFFFFFF);
}

// ---- cairo canvas -----------------------------------------------------------------------

Canvas::Canvas(DC& dc) : dc_(dc) {
    // Brings in direct writes to a DIB before drawing starts; the destructor sends the result
    // back.
    if (dc.memory && dc.st.bitmap) dc.st.bitmap->pullFromDib();
    cairo_surface_t* s = dc.target();
    if (!s) return;
    cr_ = cairo_create(s);
    cairo_new_path(cr_);
    // The rectangles form one path that becomes the clip. With an empty list the path is empty,
    // and cairo then clips everything away, as intended for a DC with nothing visible.
    for (auto& r : dc.surfaceClipRects()) cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr_);
    // Comes after the clip because those rectangles are already in surface coordinates; from here
    // on, drawing uses device units of the DC.
    cairo_translate(cr_, dc.origin.x, dc.origin.y);
    // Without smoothing a pixel is either painted or left alone, so no in-between shades appear,
    // which a monochrome bitmap could not hold.
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
}

Canvas::~Canvas() {
    if (!cr_) return;
    // The context goes first, then the flush completes the pixels that pushToDib reads. The DC
    // must still have the bitmap selected that the constructor saw.
    cairo_destroy(cr_);
    cairo_surface_flush(dc_.target());
    if (dc_.memory && dc_.st.bitmap) dc_.st.bitmap->pushToDib();
}

void Canvas::setColor(COLORREF c) {
    c = deviceColor(dc_, c);
    cairo_set_source_rgb(cr_, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Makes the brush the cairo source. False means there is nothing to paint with, and callers must
// then skip the fill, because the previous source is still set.
bool Canvas::setBrush(const Brush& b) {
    switch (b.style) {
    case BS_NULL: return false;
    case BS_SOLID: setColor(b.dcBrush ? dc_.st.dcBrushColor : b.color); return true;
    case BS_HATCHED: {
        // An 8x8 tile: hatch lines in the brush colour over the background
        // colour (or over what is there in transparent mode).
        cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
        cairo_surface_flush(tile);
        auto* d = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(tile));
        // cairo gives the stride in bytes; dividing by 4 makes it count 32-bit pixels, the unit of
        // d.
        int stride = cairo_image_surface_get_stride(tile) / 4;
        std::uint32_t fg = toPixel(deviceColor(dc_, b.color));
        // In transparent mode the gaps get the value 0, fully transparent in ARGB32, so what lies
        // beneath shows through.
        std::uint32_t bg = dc_.st.bkMode == OPAQUE ? toPixel(deviceColor(dc_, dc_.st.bkColor)) : 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool on = false;
                switch (b.hatch) {
                case HS_HORIZONTAL: on = y == 7; break;
                case HS_VERTICAL: on = x == 7; break;
                case HS_FDIAGONAL: on = x == y; break;
                case HS_BDIAGONAL: on = x == 7 - y; break;
                case HS_CROSS: on = x == 7 || y == 7; break;
                case HS_DIAGCROSS: on = x == y || x == 7 - y; break;
                }
                d[y * stride + x] = on ? fg : bg;
            }
        cairo_surface_mark_dirty(tile);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t m;
        // The matrix leads from drawing coordinates to tile coordinates, hence the minus signs:
        // with a brush origin of 3, drawing at x = 3 picks up tile column 0.
        cairo_matrix_init_translate(&m, -dc_.st.brushOrg.x, -dc_.st.brushOrg.y);
        cairo_pattern_set_matrix(p, &m);
        cairo_set_source(cr_, p);
        // The context keeps its own reference to the pattern, and the pattern one to the tile, so
        // both can be let go here.
        cairo_pattern_destroy(p);
        cairo_surface_destroy(tile);
        return true;
    }
    case BS_PATTERN:
        if (!b.pattern) return false;
        {
            cairo_pattern_t* p = cairo_pattern_create_for_surface(b.pattern->surface);
            cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
            // Keeps the pattern's pixels as they are instead of blending neighbours.
            cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
            cairo_matrix_t m;
            cairo_matrix_init_translate(&m, -dc_.st.brushOrg.x, -dc_.st.brushOrg.y);
            cairo_pattern_set_matrix(p, &m);
            cairo_set_source(cr_, p);
            cairo_pattern_destroy(p);
        }
        return true;
    default: return false;
    }
}

namespace {

// Gives a new DC its pen, brush and font, and a memory DC its bitmap. Code such as SelectObject
// uses these pointers without a null check, so a live DC must have them set. Surface DCs have no
// bitmap.
std::shared_ptr<DC> newDC(bool memory) {
    auto dc = std::make_shared<DC>();
    dc->memory = memory;
    dc->st.pen = std::static_pointer_cast<Pen>(stockObject(BLACK_PEN));
    dc->st.brush = std::static_pointer_cast<Brush>(stockObject(WHITE_BRUSH));
    dc->st.font = std::static_pointer_cast<Font>(stockObject(SYSTEM_FONT));
    if (memory) dc->st.bitmap = defaultBitmap();
    return dc;
}

void setFixedExtents(DcState& st, int mode, int dpiX, int dpiY) {
    // Fixed modes measure in real units at the device's pixels per inch; y grows upwards.
    int perInch = 0;
    switch (mode) {
    // Units per inch of the mode: an inch is 25.4 mm, so 254 tenths or 2540 hundredths of a
    // millimetre.
    case MM_LOMETRIC: perInch = 254; break;
    case MM_HIMETRIC: perInch = 2540; break;
    case MM_LOENGLISH: perInch = 100; break;
    case MM_HIENGLISH: perInch = 1000; break;
    case MM_TWIPS: perInch = 1440; break;
    default: break;
    }
    if (mode == MM_TEXT) {
        st.windowExt = {1, 1};
        st.viewportExt = {1, 1};
    } else if (perInch) {
        st.windowExt = {perInch, perInch};
        // A window of perInch units maps onto one inch of pixels, so 200 units of MM_LOENGLISH at
        // 96 dpi are 192 pixels. The minus makes y grow upwards. MM_ISOTROPIC and MM_ANISOTROPIC
        // match neither branch and keep the extents they find.
        st.viewportExt = {dpiX, -dpiY};
    }
}

// Shrinks the viewport axis with the larger scale until both scales are equal in size, and keeps
// its direction. Window 100 x 100 with viewport 300 x -200 has scales 3 and -2, so the viewport
// becomes 200 x -200. Zero extents are left alone, since they have no scale.
void fixIsotropic(DcState& st) {
    if (st.mapMode != MM_ISOTROPIC || !st.windowExt.cx || !st.windowExt.cy || !st.viewportExt.cx ||
        !st.viewportExt.cy)
        return;
    double sx = double(st.viewportExt.cx) / st.windowExt.cx;
    double sy = double(st.viewportExt.cy) / st.windowExt.cy;
    if (std::fabs(sx) < std::fabs(sy)) {
        double s = std::fabs(sx) * (sy < 0 ? -1 : 1);
        st.viewportExt.cy = LONG(std::lround(s * st.windowExt.cy));
    } else {
        double s = std::fabs(sy) * (sx < 0 ? -1 : 1);
        st.viewportExt.cx = LONG(std::lround(s * st.windowExt.cx));
    }
}

// Turns "no clip" into a very large rectangle, so that the set operations have something to cut
// from.
std::vector<RECT> currentClipOrEverywhere(const DC& dc) {
    return dc.st.clip ? *dc.st.clip : std::vector<RECT>{kEverywhere};
}

int clipResult(const DC& dc) {
    // Judges the program's clip alone, not the surface edges: a clip that lies wholly beside the
    // surface still counts as SIMPLEREGION. GetClipBox does take the edges into account.
    return dc.st.clip ? regionKind(rectsIntersect(*dc.st.clip, {RECT{-kHuge, -kHuge, kHuge, kHuge}}))
                      : SIMPLEREGION;
}

// Only the current state needs this. A bitmap held by a saved state lost its mark when another one
// was selected, which is why RestoreDC has to check and set it again.
void releaseBitmapSelection(DC& dc) {
    auto clear = [&](DcState& s) {
        if (s.bitmap && s.bitmap->selectedInto == dc.handle) s.bitmap->selectedInto = nullptr;
    };
    clear(dc.st);
}

}  // namespace

}  // namespace kvo::gdi::detail

using namespace kvo::gdi::detail;

extern "C" {

// The argument is not used: a new memory DC is the same whatever DC it is asked for.
HDC CreateCompatibleDC(HDC) {
    KVO_GDI_LOCK();
    return static_cast<HDC>(insert(newDC(true)));
}

BOOL DeleteDC(HDC h) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return FALSE;
    // Has to run before the state is cleared, while the DC still knows its bitmap; otherwise that
    // bitmap would stay marked as in use and no other DC could take it.
    releaseBitmapSelection(*dc);
    erase(h);
    // Drops the references of the current and saved states before collectPending, so that objects
    // whose deletion waited for this DC can go now.
    dc->st = DcState{};
    dc->saved.clear();
    collectPending();
    return TRUE;
}

int SaveDC(HDC h) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return 0;
    if (dc->emf) dc->emf->saveDC();
    // The copy shares ownership of the selected objects, so they outlive a DeleteObject until the
    // state is dropped.
    dc->saved.push_back(dc->st);
    return int(dc->saved.size());
}

BOOL RestoreDC(HDC h, int n) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return FALSE;
    // Turns n into an index. With three saved states, 1 gives 0, -1 gives 2 and -3 gives 0, while
    // -4 gives -1 and is refused. The wide type keeps extreme values of n from overflowing.
    long long idx = n > 0 ? (long long)n - 1 : (long long)dc->saved.size() + n;
    if (n == 0 || idx < 0 || idx >= (long long)dc->saved.size()) return FALSE;
    // The recording gets the relative form whichever form the caller used: index 0 of three states
    // is written as -3.
    if (dc->emf) dc->emf->restoreDC(int(idx - (long long)dc->saved.size()));
    // A copy, because the saved entry has to stay in place if the bitmap check below refuses.
    DcState restored = dc->saved[std::size_t(idx)];
    if (dc->memory && restored.bitmap != dc->st.bitmap) {
        // The saved bitmap must not have moved into another DC meanwhile.
        if (restored.bitmap && restored.bitmap->selectedInto && restored.bitmap->selectedInto != h &&
            !restored.bitmap->stock)
            return FALSE;
        // The mark moves from the bitmap that leaves to the one that comes back, which keeps the
        // rule of one DC per bitmap.
        releaseBitmapSelection(*dc);
        if (restored.bitmap && !restored.bitmap->stock) restored.bitmap->selectedInto = h;
    }
    dc->st = std::move(restored);
    // Drops the restored state and those saved after it; going back to index 0 empties the stack.
    dc->saved.resize(std::size_t(idx));
    collectPending();
    return TRUE;
}

// Swaps the object of the matching kind and returns the handle it replaces. Null means a bad
// handle or an object that cannot go into this DC.
HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    auto o = find(obj);
    if (!dc || !o) return nullptr;
    HGDIOBJ prev = nullptr;
    switch (o->kind) {
    case Kind::Pen:
        prev = dc->st.pen->handle;
        dc->st.pen = std::static_pointer_cast<Pen>(o);
        break;
    case Kind::Brush:
        prev = dc->st.brush->handle;
        dc->st.brush = std::static_pointer_cast<Brush>(o);
        break;
    case Kind::Font:
        prev = dc->st.font->handle;
        dc->st.font = std::static_pointer_cast<Font>(o);
        break;
    case Kind::Bitmap: {
        // A surface DC draws on the surface it was made for, so there is no bitmap to exchange.
        if (!dc->memory) return nullptr;
        auto b = std::static_pointer_cast<Bitmap>(o);
        if (b->selectedInto && b->selectedInto != h) return nullptr;  // one DC at a time
        prev = dc->st.bitmap->handle;
        // Selecting the bitmap that is already there changes nothing and returns its own handle.
        if (dc->st.bitmap != b) {
            if (dc->st.bitmap->selectedInto == h) dc->st.bitmap->selectedInto = nullptr;
            // Stock bitmaps are not marked, so one of them can sit in several memory DCs at once.
            if (!b->stock) b->selectedInto = h;
            dc->st.bitmap = b;
        }
        break;
    }
    case Kind::Region: {
        // Enters ExtSelectClipRgn with the lock already held, so KVO_GDI_LOCK must allow the same
        // thread in again. The region is copied into the clip, not kept selected, and the answer
        // is the clip kind dressed as a handle.
        int r = SelectClipRgn(h, static_cast<HRGN>(obj));
        return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(r));
    }
    default: return nullptr;
    }
    // The replaced object may have been waiting for deletion until this DC let go of it.
    collectPending();
    return prev;
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_PEN: return dc->st.pen->handle;
    case OBJ_BRUSH: return dc->st.brush->handle;
    case OBJ_FONT: return dc->st.font->handle;
    case OBJ_BITMAP: return dc->memory ? dc->st.bitmap->handle : nullptr;
    default: return nullptr;
    }
}

int GetDeviceCaps(HDC h, int index) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return 0;
    if (dc->device)
        if (auto v = profileCaps(*dc->device, index)) return *v;
    using kvo::gdi::kScreenDpi;
    using kvo::gdi::kScreenHeight;
    using kvo::gdi::kScreenWidth;
    switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Millimetres from pixels: 1920 pixels at 96 dpi would be 1920 * 25.4 / 96 = 508.
    case HORZSIZE: return int(std::lround(kScreenWidth * 25.4 / kScreenDpi));
    case VERTSIZE: return int(std::lround(kScreenHeight * 25.4 / kScreenDpi));
    case HORZRES:
    case DESKTOPHORZRES: return kScreenWidth;
    case VERTRES:
    case DESKTOPVERTRES: return kScreenHeight;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    // -1 is the Windows answer for a count that is too large to give or has no limit.
    case NUMCOLORS: return -1;
    case NUMMARKERS: return 0;
    case NUMFONTS: return 0;
    case PDEVICESIZE: return 0;
    case CURVECAPS: return 0xFF;
    case LINECAPS: return 0xFE;
    case POLYGONALCAPS: return 0xFF;
    case TEXTCAPS: return 0x7E07;
    case CLIPCAPS: return 1;
    case RASTERCAPS:
        // Comes to 0x2A99. Palette, banding and flood fill are not claimed, so programs that ask
        // first will not try them.
        return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
               RC_STRETCHDIB;
    case ASPECTX:
    case ASPECTY: return 36;
    // The diagonal of the two values above: the square root of 36² + 36² is 50.9.
    case ASPECTXY: return 51;
    case LOGPIXELSX:
    case LOGPIXELSY: return kScreenDpi;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case VREFRESH: return 60;
    default: return 0;  // physical page values belong to printers
    }
}

int SetMapMode(HDC h, int mode) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    int old = dc->st.mapMode;
    dc->st.mapMode = mode;
    const DeviceProfile& device = dc->device ? *dc->device : screenProfile();
    // Text and fixed modes get new extents here. The two free modes start from those of the
    // previous mode, so going from MM_LOMETRIC to MM_ANISOTROPIC keeps the metric scale and the
    // upward y axis. The origins are not touched.
    setFixedExtents(dc->st, mode, device.dpiX, device.dpiY);
    fixIsotropic(dc->st);
    return old;
}

int GetMapMode(HDC h) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    return dc ? dc->st.mapMode : 0;
}

namespace {
// Shared body of SetWindowExtEx and SetViewportExtEx; window picks which of the two extents is
// meant.
BOOL setExt(HDC h, int x, int y, LPSIZE old, bool window) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return FALSE;
    SIZE& ext = window ? dc->st.windowExt : dc->st.viewportExt;
    // Comes before the tests below, so the caller learns the current extent even when it cannot be
    // changed.
    if (old) *old = ext;
    if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) return TRUE;
    // An extent of 0 has no usable scale and is refused.
    if (x == 0 || y == 0) return FALSE;
    ext = {x, y};
    // Works on the extents as they are now, so order matters. Starting from 1 x 1 extents, window
    // 300 x 200 and then viewport 300 x 200 stays 300 x 200. The other way round, the viewport is
    // first cut to 200 x 200 and then to 200 x 133.
    fixIsotropic(dc->st);
    return TRUE;
}
BOOL getSize(HDC h, LPSIZE out, bool window) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || !out) return FALSE;
    *out = window ? dc->st.windowExt : dc->st.viewportExt;
    return TRUE;
}
// Shared body of the four calls that set or move an origin; offset adds x and y to the current
// one. Origins can be changed in every mapping mode.
BOOL setOrg(HDC h, int x, int y, LPPOINT old, bool window, bool offset) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return FALSE;
    POINT& org = window ? dc->st.windowOrg : dc->st.viewportOrg;
    // Stored before the change, so old gets the previous origin.
    if (old) *old = org;
    org = offset ? POINT{org.x + x, org.y + y} : POINT{x, y};
    return TRUE;
}
BOOL getOrg(HDC h, LPPOINT out, bool window) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || !out) return FALSE;
    *out = window ? dc->st.windowOrg : dc->st.viewportOrg;
    return TRUE;
}
}  // namespace

BOOL SetWindowExtEx(HDC h, int x, int y, LPSIZE old) { return setExt(h, x, y, old, true); }
BOOL SetViewportExtEx(HDC h, int x, int y, LPSIZE old) { return setExt(h, x, y, old, false); }
BOOL GetWindowExtEx(HDC h, LPSIZE s) { return getSize(h, s, true); }
BOOL GetViewportExtEx(HDC h, LPSIZE s) { return getSize(h, s, false); }
BOOL SetWindowOrgEx(HDC h, int x, int y, LPPOINT old) { return setOrg(h, x, y, old, true, false); }
BOOL SetViewportOrgEx(HDC h, int x, int y, LPPOINT old) { return setOrg(h, x, y, old, false, false); }
BOOL OffsetWindowOrgEx(HDC h, int x, int y, LPPOINT old) { return setOrg(h, x, y, old, true, true); }
BOOL OffsetViewportOrgEx(HDC h, int x, int y, LPPOINT old) { return setOrg(h, x, y, old, false, true); }
BOOL GetWindowOrgEx(HDC h, LPPOINT p) { return getOrg(h, p, true); }
BOOL GetViewportOrgEx(HDC h, LPPOINT p) { return getOrg(h, p, false); }

BOOL LPtoDP(HDC h, LPPOINT pts, int c) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    // A null array is fine as long as no points are asked for.
    if (!dc || (!pts && c > 0)) return FALSE;
    for (int i = 0; i < c; ++i) pts[i] = dc->toDevice(pts[i].x, pts[i].y);
    return TRUE;
}

BOOL DPtoLP(HDC h, LPPOINT pts, int c) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || (!pts && c > 0)) return FALSE;
    // Rounds again, so small distances can vanish on the way back: in MM_LOMETRIC at 96 dpi, x = 1
    // is 0.38 pixel, becomes 0 in LPtoDP and stays 0 here.
    for (int i = 0; i < c; ++i) pts[i] = dc->toLogical(pts[i].x, pts[i].y);
    return TRUE;
}

int SetGraphicsMode(HDC h, int mode) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
    return std::exchange(dc->st.graphicsMode, mode);
}
int GetGraphicsMode(HDC h) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    return dc ? dc->st.graphicsMode : 0;
}

// Nothing is queued for later: Canvas and Pixels hand their result to the DIB rows when they end.
BOOL GdiFlush() { return TRUE; }

// ---- clipping ----------------------------------------------------------------------------

int SelectClipRgn(HDC h, HRGN rgn) { return ExtSelectClipRgn(h, rgn, RGN_COPY); }

int ExtSelectClipRgn(HDC h, HRGN rgn, int mode) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return ERROR;
    // A null region removes the clip altogether, which is not the same as an empty region: that
    // one hides everything.
    if (!rgn) {
        if (mode != RGN_COPY) return ERROR;
        dc->st.clip.reset();
        return SIMPLEREGION;
    }
    auto r = get<Region>(rgn, Kind::Region);
    if (!r) return ERROR;
    // A copy, so the modes below can read the old clip while the new one is assigned.
    auto cur = currentClipOrEverywhere(*dc);
    switch (mode) {
    // The rectangles are copied: changing or deleting the region later has no effect on the DC.
    case RGN_COPY: dc->st.clip = r->rects; break;
    case RGN_AND: dc->st.clip = rectsIntersect(cur, r->rects); break;
    case RGN_OR: dc->st.clip = rectsUnion(cur, r->rects); break;
    // On a DC without a clip this leaves everything except the region, because cur is then the
    // very large rectangle.
    case RGN_DIFF: dc->st.clip = rectsSubtract(cur, r->rects); break;
    // What is in one but not in the other: the two differences do not overlap, and their union is
    // the result.
    case RGN_XOR: dc->st.clip = rectsUnion(rectsSubtract(cur, r->rects), rectsSubtract(r->rects, cur)); break;
    default: return ERROR;
    }
    return clipResult(*dc);
}

int IntersectClipRect(HDC h, int l, int t, int r, int b) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return ERROR;
    // Converted once with the current mapping; later changes of mode or origin leave the stored
    // clip where it is.
    RECT d = dc->toDevice(RECT{l, t, r, b});
    dc->st.clip = rectsIntersect(currentClipOrEverywhere(*dc), {d});
    return clipResult(*dc);
}

int ExcludeClipRect(HDC h, int l, int t, int r, int b) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return ERROR;
    RECT d = dc->toDevice(RECT{l, t, r, b});
    // Cutting a hole usually leaves several rectangles, so the answer is then COMPLEXREGION rather
    // than SIMPLEREGION.
    dc->st.clip = rectsSubtract(currentClipOrEverywhere(*dc), {d});
    return clipResult(*dc);
}

int GetClipBox(HDC h, LPRECT out) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || !out) return ERROR;
    auto rects = dc->surfaceClipRects();
    // From surface coordinates back to device units of the DC, as toLogical expects.
    for (auto& r : rects) OffsetRect(&r, -dc->origin.x, -dc->origin.y);
    RECT b = boundsOf(rects);
    // With y growing upwards the corners swap, so they are sorted again before they are returned.
    POINT a = dc->toLogical(b.left, b.top), c = dc->toLogical(b.right, b.bottom);
    *out = {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    return regionKind(rects);
}

int GetClipRgn(HDC h, HRGN rgn) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    auto r = get<Region>(rgn, Kind::Region);
    if (!dc || !r) return -1;
    // Without a clip the caller's region is left as it was; 0 tells this apart from a clip that is
    // empty, which gives 1.
    if (!dc->st.clip) return 0;
    r->rects = *dc->st.clip;
    return 1;
}

BOOL PtVisible(HDC h, int x, int y) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return FALSE;
    POINT d = dc->toDevice(x, y);
    // The point as a rectangle of one pixel, moved by the origin into the coordinates of
    // surfaceClipRects, so the same intersection code can answer.
    RECT probe{d.x + dc->origin.x, d.y + dc->origin.y, d.x + dc->origin.x + 1, d.y + dc->origin.y + 1};
    return rectsIntersect(dc->surfaceClipRects(), {probe}).empty() ? FALSE : TRUE;
}

BOOL RectVisible(HDC h, const RECT* rc) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || !rc) return FALSE;
    // Sorts the corners as well, so a rectangle given in a mode with y upwards is tested
    // correctly.
    RECT d = dc->toDevice(*rc);
    OffsetRect(&d, dc->origin.x, dc->origin.y);
    // True as soon as any part is visible, not only when the whole rectangle is.
    return rectsIntersect(dc->surfaceClipRects(), {d}).empty() ? FALSE : TRUE;
}

// ---- attributes ---------------------------------------------------------------------------

#define KVO_GDI_ATTR(SetName, GetName, Type, field, Bad)  \
    Type SetName(HDC h, Type v) {                        \
        KVO_GDI_LOCK();                                  \
        auto dc = getDC(h);                              \
        if (!dc) return Bad;                             \
        return std::exchange(dc->st.field, v);           \
    }                                                    \
    Type GetName(HDC h) {                                \
        KVO_GDI_LOCK();                                  \
        auto dc = getDC(h);                              \
        return dc ? dc->st.field : Bad;                  \
    }

// Each use makes a setter and a getter. The setter stores the value without a range check and
// returns the previous one; the last argument is the answer for a bad DC.
KVO_GDI_ATTR(SetBkColor, GetBkColor, COLORREF, bkColor, CLR_INVALID)
KVO_GDI_ATTR(SetTextColor, GetTextColor, COLORREF, textColor, CLR_INVALID)
KVO_GDI_ATTR(SetTextAlign, GetTextAlign, UINT, textAlign, GDI_ERROR)
KVO_GDI_ATTR(SetStretchBltMode, GetStretchBltMode, int, stretchMode, 0)
#undef KVO_GDI_ATTR

int SetBkMode(HDC h, int mode) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
    return std::exchange(dc->st.bkMode, mode);
}
int GetBkMode(HDC h) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    return dc ? dc->st.bkMode : 0;
}
int SetROP2(HDC h, int rop2) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    // Keeps the stored value within 1 to 16, the range that plotRop2 turns into its truth table.
    if (!dc || rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
    return std::exchange(dc->st.rop2, rop2);
}
int GetROP2(HDC h) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    return dc ? dc->st.rop2 : 0;
}
int SetPolyFillMode(HDC h, int mode) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    // 0 is neither of the two modes, so it can stand for failure.
    if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
    return std::exchange(dc->st.polyFillMode, mode);
}
int GetPolyFillMode(HDC h) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    return dc ? dc->st.polyFillMode : 0;
}
BOOL SetBrushOrgEx(HDC h, int x, int y, LPPOINT old) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return FALSE;
    if (old) *old = dc->st.brushOrg;
    // In device units, as the pattern matrix in Canvas::setBrush uses it; the mapping mode does
    // not scale it. It takes effect the next time a brush is set up.
    dc->st.brushOrg = {x, y};
    return TRUE;
}
int SetTextCharacterExtra(HDC h, int extra) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    // Spacing can be 0 or negative, so failure needs a value that no real spacing has.
    if (!dc) return int(0x80000000);
    return std::exchange(dc->st.charExtra, extra);
}
COLORREF SetDCBrushColor(HDC h, COLORREF c) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    // Read by Canvas::setBrush each time a brush marked dcBrush is used, so it affects later fills
    // and not what has been drawn.
    return dc ? std::exchange(dc->st.dcBrushColor, c) : CLR_INVALID;
}
COLORREF SetDCPenColor(HDC h, COLORREF c) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    return dc ? std::exchange(dc->st.dcPenColor, c) : CLR_INVALID;
}

// ---- bitmaps --------------------------------------------------------------------------------

HBITMAP CreateCompatibleBitmap(HDC h, int cx, int cy) {
    KVO_GDI_LOCK();
    // The DC has to exist, but its own depth plays no part. A side of 0 gives a 1x1 monochrome
    // bitmap, and a negative one fails in makeBitmap.
    if (!getDC(h)) return nullptr;
    // Always a colour bitmap: the display is the only device.
    auto b = (cx == 0 || cy == 0) ? makeBitmap(1, 1, 1) : makeBitmap(cx, cy, 32);
    return b ? static_cast<HBITMAP>(insert(b)) : nullptr;
}

HBITMAP CreateBitmap(int w, int hgt, UINT planes, UINT bpp, const void* bits) {
    KVO_GDI_LOCK();
    if (planes != 1 || (bpp != 1 && bpp != 24 && bpp != 32 && bpp != 16 && bpp != 8 && bpp != 4)) return nullptr;
    // A side of 0 is not an error but gives a 1x1 monochrome bitmap; the bits are ignored in that
    // case.
    auto b = (w == 0 || hgt == 0) ? makeBitmap(1, 1, 1) : makeBitmap(w, hgt, int(bpp));
    if (!b) return nullptr;
    if (bits && w > 0 && hgt > 0) {
        // Device-dependent rows: WORD aligned, top row first. Colour depths
        // other than 1, 24 and 32 have no palette and read as black.
        int rowBytes = ((w * int(bpp) + 15) / 16) * 2;
        auto* src = static_cast<const std::uint8_t*>(bits);
        cairo_surface_flush(b->surface);
        auto* data = cairo_image_surface_get_data(b->surface);
        int stride = cairo_image_surface_get_stride(b->surface);
        for (int y = 0; y < hgt; ++y) {
            // Rows are padded to 16 bits: 17 monochrome pixels need 3 bytes and take (17 + 15) /
            // 16 * 2 = 4. Callers with tighter rows would see the picture slant.
            const std::uint8_t* row = src + std::size_t(y) * std::size_t(rowBytes);
            auto* dst = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
            for (int x = 0; x < w; ++x) {
                std::uint32_t p = 0xFF000000u;
                // The leftmost pixel is the highest bit of its byte: pixel 10 is byte 1 with mask
                // 0x80 >> 2 = 0x20. A set bit is white.
                if (bpp == 1) p = (row[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFFFFu : 0xFF000000u;
                else if (bpp == 24) p |= (std::uint32_t(row[x * 3 + 2]) << 16) | (row[x * 3 + 1] << 8) | row[x * 3];
                else if (bpp == 32) p |= (std::uint32_t(row[x * 4 + 2]) << 16) | (row[x * 4 + 1] << 8) | row[x * 4];
                dst[x] = p;
            }
        }
        cairo_surface_mark_dirty(b->surface);
    }
    return static_cast<HBITMAP>(insert(b));
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
    if (!bm) return nullptr;
    return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT usage, void** ppv, HANDLE section, DWORD) {
    KVO_GDI_LOCK();
    // Cleared first, so after a failure the caller finds null and not an old pointer.
    if (ppv) *ppv = nullptr;
    if (!bmi || section || usage != DIB_RGB_COLORS) return nullptr;
    const auto& hdr = bmi->bmiHeader;
    // Only plain 24 and 32 bit rows are taken, because pullFromDib and pushToDib handle just these
    // two layouts.
    if (hdr.biSize < sizeof(BITMAPINFOHEADER) || hdr.biPlanes != 1 ||
        (hdr.biBitCount != 24 && hdr.biBitCount != 32) || (hdr.biCompression != BI_RGB))
        return nullptr;
    int w = hdr.biWidth, hgt = hdr.biHeight < 0 ? -hdr.biHeight : hdr.biHeight;
    auto b = makeBitmap(w, hgt, hdr.biBitCount);
    if (!b) return nullptr;
    // DIB rows are padded to 32 bits: 5 pixels of 24 bits are 15 bytes and take (120 + 31) / 32 *
    // 4 = 16.
    b->dibStride = ((w * hdr.biBitCount + 31) / 32) * 4;
    b->dibTopDown = hdr.biHeight < 0;
    b->dibHeader = hdr;
    // Only the basic 40-byte header was copied, so a larger size from the caller must not be kept.
    b->dibHeader.biSize = sizeof(BITMAPINFOHEADER);
    b->dibHeader.biSizeImage = DWORD(b->dibStride) * DWORD(hgt);
    // Zeroed rows are black, which matches the surface as makeBitmap leaves it.
    b->dibBits = static_cast<std::uint8_t*>(std::calloc(std::size_t(b->dibStride) * std::size_t(hgt), 1));
    if (!b->dibBits) return nullptr;
    // The rows belong to the bitmap: the caller may write to them while it exists but must not
    // free them.
    if (ppv) *ppv = b->dibBits;
    return static_cast<HBITMAP>(insert(b));
}

LONG GetBitmapBits(HBITMAP hbm, LONG cb, LPVOID out) {
    KVO_GDI_LOCK();
    auto b = get<Bitmap>(hbm, Kind::Bitmap);
    if (!b || cb < 0) return 0;
    b->pullFromDib();
    // Depths of 4, 8 and 16 bits are given out as 32 bits, the form in which the surface holds
    // them.
    int bpp = b->bitsPixel == 1 ? 1 : (b->bitsPixel == 24 ? 24 : 32);
    int rowBytes = ((b->width * bpp + 15) / 16) * 2;
    LONG total = LONG(rowBytes) * b->height;
    if (!out) return total;
    auto* dst = static_cast<std::uint8_t*>(out);
    // Needed because monochrome pixels are ORed in below and the fourth byte of 32-bit pixels is
    // not written.
    std::memset(dst, 0, std::size_t(std::min(cb, total)));
    cairo_surface_flush(b->surface);
    auto* data = cairo_image_surface_get_data(b->surface);
    int stride = cairo_image_surface_get_stride(b->surface);
    LONG written = 0;
    // Stops before a row that would not fit: with rows of 10 bytes and a buffer of 25, two rows
    // are copied and 20 is returned.
    for (int y = 0; y < b->height && written + rowBytes <= cb; ++y) {
        auto* src = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        std::uint8_t* row = dst + std::size_t(y) * std::size_t(rowBytes);
        for (int x = 0; x < b->width; ++x) {
            std::uint32_t p = src[x];
            if (bpp == 1) {
                // Anything other than pure black counts as a set bit.
                if (p & 0x00FFFFFF) row[x / 8] |= BYTE(0x80 >> (x % 8));
            } else {
                int n = bpp / 8;
                row[x * n] = BYTE(p);
                row[x * n + 1] = BYTE(p >> 8);
                row[x * n + 2] = BYTE(p >> 16);
            }
        }
        written += rowBytes;
    }
    return written;
}

int GetDIBits(HDC h, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi, UINT usage) {
    KVO_GDI_LOCK();
    auto b = get<Bitmap>(hbm, Kind::Bitmap);
    if (!getDC(h) || !b || !bmi || usage != DIB_RGB_COLORS) return 0;
    auto& hdr = bmi->bmiHeader;
    if (!bits) {
        // Fills in the format of the bitmap.
        hdr.biWidth = b->width;
        // Positive, so a caller that passes this header back gets bottom-up rows.
        hdr.biHeight = b->height;
        hdr.biPlanes = 1;
        hdr.biBitCount = WORD(b->bitsPixel == 1 ? 1 : 32);
        hdr.biCompression = BI_RGB;
        hdr.biSizeImage = DWORD(((b->width * hdr.biBitCount + 31) / 32) * 4 * b->height);
        return b->height;
    }
    if (hdr.biBitCount != 24 && hdr.biBitCount != 32) return 0;
    b->pullFromDib();
    bool topDown = hdr.biHeight < 0;
    // Uses the width of the bitmap, not biWidth from the header, so the buffer must be sized for
    // the bitmap's full rows.
    int stride = ((b->width * hdr.biBitCount + 31) / 32) * 4;
    cairo_surface_flush(b->surface);
    auto* data = cairo_image_surface_get_data(b->surface);
    int sstride = cairo_image_surface_get_stride(b->surface);
    int done = 0;
    // Stops at the edge of the bitmap: start 8 with 10 lines of a bitmap 10 high copies 2.
    // Bottom-up, start 0 is surface row 9; top-down it is row 0.
    for (UINT i = 0; i < lines && start + i < UINT(b->height); ++i) {
        // Line i of the output is scan line start + i counted from the bottom (bottom-up DIBs).
        int y = topDown ? int(start + i) : b->height - 1 - int(start + i);
        // Rows are packed from the start of the buffer: line i goes to place i, whatever start
        // was.
        auto* src = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(sstride));
        auto* row = static_cast<std::uint8_t*>(bits) + std::size_t(i) * std::size_t(stride);
        int n = hdr.biBitCount / 8;
        for (int x = 0; x < b->width; ++x) {
            row[x * n] = BYTE(src[x]);
            row[x * n + 1] = BYTE(src[x] >> 8);
            row[x * n + 2] = BYTE(src[x] >> 16);
            if (n == 4) row[x * n + 3] = 0;
        }
        ++done;
    }
    return done;
}

}  // extern "C"

namespace kvo::gdi {

HDC createSurfaceDC(cairo_surface_t* surface, POINT origin, const RECT* clip) {
    KVO_GDI_LOCK();
    // Only image surfaces are taken, because Pixels needs direct access to their memory.
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
    auto dc = detail::newDC(false);
    // The DC holds its own reference, so the caller may destroy its own while the DC lives; ~DC
    // gives this one back.
    dc->surface = cairo_surface_reference(surface);
    dc->origin = origin;
    // In surface coordinates, unlike the program's clip, so it does not move with the origin.
    if (clip) dc->surfaceClip = *clip;
    return static_cast<HDC>(detail::insert(dc));
}

BOOL setSurfaceDCArea(HDC h, POINT origin, const RECT* clip) {
    KVO_GDI_LOCK();
    auto dc = detail::getDC(h);
    // Memory DCs take their area from the selected bitmap and cannot be moved.
    if (!dc || dc->memory) return FALSE;
    // The program's clip is kept relative to the origin, so it moves along with the new area
    // without being touched.
    dc->origin = origin;
    if (clip) dc->surfaceClip = *clip;
    else dc->surfaceClip.reset();
    return TRUE;
}

cairo_surface_t* surfaceOf(HDC h) {
    KVO_GDI_LOCK();
    auto dc = detail::getDC(h);
    if (!dc) return nullptr;
    // Brings in direct writes first, so the caller sees the current picture. The pointer is
    // borrowed and must not be destroyed by the caller.
    if (dc->memory && dc->st.bitmap) dc->st.bitmap->pullFromDib();
    return dc->target();
}

cairo_surface_t* bitmapSurface(HBITMAP hbm) {
    KVO_GDI_LOCK();
    auto b = detail::get<detail::Bitmap>(hbm, detail::Kind::Bitmap);
    if (!b) return nullptr;
    b->pullFromDib();
    // A fresh copy that belongs to the caller, who has to destroy it. Later drawing on the bitmap
    // does not show in it.
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, b->width, b->height);
    cairo_t* cr = cairo_create(copy);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, b->surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return copy;
}

namespace {
cairo_status_t writeToFd(void* closure, const unsigned char* data, unsigned int length) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), length);
    // Called by cairo for each piece of the PNG. Reporting an error makes cairo stop, and the
    // failure comes back from the write call in writeSurfaceTo.
    return kvo::win::writeAll(*static_cast<int*>(closure), bytes) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// Writes to an open descriptor and leaves it open; closing is up to whoever opened it.
bool writeSurfaceTo(cairo_surface_t* s, int fd) {
    if (!s || fd < 0) return false;
    cairo_surface_flush(s);
    return cairo_surface_write_to_png_stream(s, writeToFd, &fd) == CAIRO_STATUS_SUCCESS;
}

// Pictures go to folders others may write to (a temporary folder, one named
// by a setting): a link planted at the file's name is not followed.
bool writeSurface(cairo_surface_t* s, const std::filesystem::path& path) {
    if (!s) return false;
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link; links in
    // the folders before it are still followed. An existing ordinary file is emptied and
    // overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = writeSurfaceTo(s, fd);
    // close comes first in the condition so that it runs even after a failed write. Its own result
    // counts too, since some file systems report a write error only then.
    return ::close(fd) == 0 && written;
}
}  // namespace

bool writePng(HBITMAP hbm, const std::filesystem::path& path) {
    KVO_GDI_LOCK();
    auto b = detail::get<detail::Bitmap>(hbm, detail::Kind::Bitmap);
    if (!b) return false;
    b->pullFromDib();
    return writeSurface(b->surface, path);
}

bool writePng(HBITMAP hbm, int fd) {
    KVO_GDI_LOCK();
    auto b = detail::get<detail::Bitmap>(hbm, detail::Kind::Bitmap);
    if (!b) return false;
    b->pullFromDib();
    // The descriptor stays open and belongs to the caller.
    return writeSurfaceTo(b->surface, fd);
}

bool writePng(HDC h, const std::filesystem::path& path) {
    KVO_GDI_LOCK();
    // A bad handle gives a null surface, which writeSurface turns into false. The lock is held
    // across both steps, so no drawing gets in between.
    return writeSurface(surfaceOf(h), path);
}

// Takes no lock, so the caller must see to it that nothing draws on the surface meanwhile.
bool writePng(cairo_surface_t* surface, const std::filesystem::path& path) { return writeSurface(surface, path); }

void setSysColorResolver(SysColorResolver r) {
    KVO_GDI_LOCK();
    // Replaces the resolver for the whole process; an empty one brings back the classic table in
    // sysColor.
    detail::resolver() = std::move(r);
}

}  // namespace kvo::gdi
