// Internal model of the drawing library: the object table, device-context
// state and the helpers the drawing files share. Every entry point takes
// lock() first; nothing here is thread-safe on its own.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/gdi/surface.h"
#include "wingdi.h"

namespace kvo::gdi::detail {

std::recursive_mutex& lock();
#define KVO_GDI_LOCK() std::lock_guard<std::recursive_mutex> gdiGuard_(::kvo::gdi::detail::lock())

enum class Kind { Pen, Brush, Font, Bitmap, Region, DC, Icon, EnhMetaFile };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    HGDIOBJ handle = nullptr;
    bool stock = false;
    bool pendingDelete = false;  // deleted while still selected somewhere
};

struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    UINT style = PS_SOLID;  // full style word (type, caps, joins, dash)
    int width = 0;
    COLORREF color = 0;
    bool extended = false;
    bool dcPen = false;  // the DC_PEN stock object: colour from the DC
    int dash() const { return int(style & PS_STYLE_MASK); }
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    ~Bitmap() override;
    cairo_surface_t* surface = nullptr;  // RGB24, the pixels as drawn
    int width = 0;
    int height = 0;
    int bitsPixel = 32;  // as created: 1 for monochrome bitmaps
    HDC selectedInto = nullptr;
    // DIB section: the caller-visible bits (24 or 32 bpp), kept in step with
    // the surface around every drawing operation.
    std::uint8_t* dibBits = nullptr;
    int dibStride = 0;
    bool dibTopDown = false;
    BITMAPINFOHEADER dibHeader{};
    void pullFromDib();  // dib bits -> surface
    void pushToDib();    // surface -> dib bits
};

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    ULONG_PTR hatch = 0;
    std::shared_ptr<Bitmap> pattern;  // a private copy, as Windows takes
    bool dcBrush = false;
    bool sysColor = false;  // a system colour brush: never deleted
};

struct FontInstance {
    cairo_scaled_font_t* scaled = nullptr;  // owned by the Font's cache
    double em = 0;                          // device pixels
    int ascent = 0, descent = 0, height = 0, internalLeading = 0, externalLeading = 0;
    int aveCharWidth = 0, maxCharWidth = 0;
};

// The families every face is drawn with (fonts-liberation2), metric twins of
// Arial, Times New Roman and Courier New.
inline constexpr const char* kSansFamily = "Liberation Sans";
inline constexpr const char* kSerifFamily = "Liberation Serif";
inline constexpr const char* kMonoFamily = "Liberation Mono";

struct Font : Object {
    Font() : Object(Kind::Font) {}
    ~Font() override;
    LOGFONTW lf{};
    std::string family;  // the face drawn
    cairo_font_face_t* face = nullptr;
    struct Cached {
        double scale;
        FontInstance inst;
    };
    std::deque<Cached> cache;  // stable references: callers hold instances across lookups
    // The font at a logical-to-device vertical scale.
    const FontInstance& instance(double scale);
};

struct Region : Object {
    Region() : Object(Kind::Region) {}
    std::vector<RECT> rects;  // disjoint, non-empty
};

struct Icon : Object {
    Icon() : Object(Kind::Icon) {}
    ~Icon() override;
    cairo_surface_t* image = nullptr;  // ARGB32, premultiplied
    int width = 0, height = 0;
    DWORD xHotspot = 0, yHotspot = 0;
    bool isIcon = true;
    bool shared = false;  // LoadIcon / LR_SHARED: DestroyIcon leaves it
};

struct DcState {
    std::shared_ptr<Pen> pen;
    std::shared_ptr<Brush> brush;
    std::shared_ptr<Font> font;
    std::shared_ptr<Bitmap> bitmap;  // memory DCs
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF dcBrushColor = RGB(255, 255, 255);
    COLORREF dcPenColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    int graphicsMode = GM_COMPATIBLE;
    int charExtra = 0;
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0}, viewportOrg{0, 0};
    SIZE windowExt{1, 1}, viewportExt{1, 1};
    std::optional<std::vector<RECT>> clip;  // device coordinates
    POINT pos{0, 0};
    POINT brushOrg{0, 0};
};

class EmfRecorder;
struct PrintJob;

// What GetDeviceCaps reports for a device other than the screen (printers, and
// metafiles recorded against them). Sizes in pixels; the printable area is
// horzRes x vertRes, offset into the physical page.
struct DeviceProfile {
    int technology = DT_RASDISPLAY;
    int horzRes = 0, vertRes = 0;
    int dpiX = 96, dpiY = 96;
    int physWidth = 0, physHeight = 0, offsetX = 0, offsetY = 0;
    int horzSizeMm() const;
    int vertSizeMm() const;
};
const DeviceProfile& screenProfile();
// The answer of GetDeviceCaps for a profile; nullopt for indexes that do not
// depend on the device.
std::optional<int> profileCaps(const DeviceProfile& p, int index);

struct DC : Object {
    DC() : Object(Kind::DC) {}
    ~DC() override;
    bool memory = true;
    cairo_surface_t* surface = nullptr;  // surface DCs (referenced)
    POINT origin{0, 0};
    std::optional<RECT> surfaceClip;
    DcState st;
    std::vector<DcState> saved;
    // Enhanced-metafile and printer DCs draw nothing themselves: every drawing
    // call becomes records (a printer plays a page's records at EndPage).
    std::shared_ptr<EmfRecorder> emf;
    std::shared_ptr<PrintJob> print;
    std::shared_ptr<const DeviceProfile> device;  // null: the screen

    cairo_surface_t* target() const;
    // Logical <-> device.
    double scaleX() const;
    double scaleY() const;
    POINT toDevice(int x, int y) const;
    RECT toDevice(const RECT& r) const;  // normalized
    POINT toLogical(int x, int y) const;
    // Clip rectangles in surface coordinates (DC clip, surface clip, bounds).
    std::vector<RECT> surfaceClipRects() const;
};

// ---- table ----------------------------------------------------------------------
HGDIOBJ insert(std::shared_ptr<Object> obj);
std::shared_ptr<Object> find(HGDIOBJ h);
template <class T>
std::shared_ptr<T> get(HGDIOBJ h, Kind kind) {
    auto o = find(h);
    if (!o || o->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(o);
}
inline std::shared_ptr<DC> getDC(HDC h) { return get<DC>(h, Kind::DC); }
void erase(HGDIOBJ h);
std::size_t objectCount();  // non-stock objects
// Drops objects whose deletion waited for them to be deselected.
void collectPending();
std::shared_ptr<Bitmap> defaultBitmap();  // the 1x1 monochrome stock bitmap
std::shared_ptr<Object> stockObject(int index);

// ---- pixels and colours -------------------------------------------------------
inline std::uint32_t toPixel(COLORREF c) {
    return 0xFF000000u | (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF fromPixel(std::uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }
COLORREF sysColor(int index);
// Colours drawn into a 1-bpp bitmap become black or white.
COLORREF deviceColor(const DC& dc, COLORREF c);

// Direct access to the target's pixels, honouring the clip.
class Pixels {
public:
    explicit Pixels(DC& dc);
    ~Pixels();
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;
    bool valid() const { return data_ != nullptr; }
    // Device coordinates.
    bool visible(int x, int y) const;
    std::uint32_t get(int x, int y) const;  // device coords, unclipped but bounded
    void put(int x, int y, std::uint32_t p);  // clipped
    void plotRop2(int x, int y, COLORREF c, int rop2);
    int width() const { return w_; }
    int height() const { return h_; }
    POINT origin() const { return {ox_, oy_}; }
    const std::vector<RECT>& clip() const { return clip_; }

private:
    DC& dc_;
    cairo_surface_t* surf_ = nullptr;
    std::uint8_t* data_ = nullptr;
    int stride_ = 0, w_ = 0, h_ = 0, ox_ = 0, oy_ = 0;
    std::vector<RECT> clip_;
};

// A cairo context on the DC's target: clipped, translated to device
// coordinates, antialiasing off.
class Canvas {
public:
    explicit Canvas(DC& dc);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    cairo_t* cr() const { return cr_; }
    bool valid() const { return cr_ != nullptr; }
    void setColor(COLORREF c);
    // Sets the brush as the source; false for a null brush.
    bool setBrush(const Brush& brush);

private:
    DC& dc_;
    cairo_t* cr_ = nullptr;
};

std::shared_ptr<Bitmap> makeBitmap(int w, int h, int bitsPixel);
// Fills a logical rectangle with a brush (FillRect without the handle).
BOOL fillRectWith(HDC hdc, const RECT* rc, const Brush& brush);
// Decodes a DIB (info header, optional palette/masks, then the rows at
// `bits`, or right after the header when bits is null) into top-down
// 0xAARRGGBB pixels. False on anything malformed or larger than the bytes.
struct DecodedImage {
    int width = 0, height = 0, bitsPixel = 0;
    bool hasAlpha = false;
    std::vector<std::uint32_t> argb;
};
bool decodeDib(const std::uint8_t* data, std::size_t size, const std::uint8_t* bits, std::size_t bitsSize,
               DecodedImage& out, bool iconHalfHeight = false, std::size_t* consumed = nullptr);
std::shared_ptr<Icon> makeIconFromArgb(int w, int h, const std::vector<std::uint32_t>& argb);

// ---- text ----------------------------------------------------------------------------
std::string toUtf8(std::wstring_view s);
std::shared_ptr<Font> currentFont(DC& dc);
// Device-pixel advance of a string in the DC's font.
int textWidthDevice(DC& dc, std::wstring_view s);

// ---- regions --------------------------------------------------------------------------
std::vector<RECT> rectsIntersect(const std::vector<RECT>& a, const std::vector<RECT>& b);
std::vector<RECT> rectsSubtract(const std::vector<RECT>& a, const std::vector<RECT>& b);
std::vector<RECT> rectsUnion(const std::vector<RECT>& a, const std::vector<RECT>& b);
int regionKind(const std::vector<RECT>& rects);
RECT boundsOf(const std::vector<RECT>& rects);

}  // namespace kvo::gdi::detail
