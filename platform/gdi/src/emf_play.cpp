// Playing enhanced metafiles onto any DC. Metafile bytes may come from a file
// or the clipboard, so every record is read as outside input: offsets and
// counts are checked against the record, handle indexes against the table,
// coordinates and sizes are bounded; records this library does not know are
// skipped, as Windows skips them.
#include <algorithm>
#include <cmath>

#include "emf_internal.h"

namespace kvo::gdi::detail {
namespace {

// Plays an enhanced metafile on a DC by turning its records back into GDI calls. PlayEnhMetaFile
// sets up a mapping from the metafile's frame to the destination rectangle, then walks the records
// from the header up to EOF and hands each to Player::play. The Player owns the objects that
// records create, in a table indexed as the records index them, and it remembers the clip the DC
// had before playing. start() has to run before the first play(), because records describe only
// changes from a default DC state. Record fields are read through Rec, whose has() must succeed
// before its unchecked readers are used.
constexpr LONG kCoordLimit = 1 << 24;
// Each clip rectangle costs a region to create and combine, so a record with a larger count is
// dropped whole.
constexpr std::uint32_t kMaxClipRects = 4096;
constexpr std::uint32_t kMaxTextUnits = 65536;

// Limits a coordinate to +-16777216, so the difference of two of them, at most 33554432, still
// fits a LONG.
LONG coord(std::int32_t v) { return std::clamp<LONG>(v, -kCoordLimit, kCoordLimit); }

// One record's bytes.
struct Rec {
    const std::uint8_t* p;
    std::uint32_t size;
    // Subtracts instead of adding off and len, so that large values cannot wrap around. With size
    // 20, off 16 and len 4 fit (4 <= 4), while off 16 and len 8 do not.
    bool has(std::uint64_t off, std::uint64_t len) const { return off <= size && len <= size - off; }
    // No bounds check in this and the readers below: the caller asks has() for the whole range
    // first.
    std::uint32_t u32(std::uint32_t off) const { return readU32(p + off); }
    LONG c(std::uint32_t off) const { return coord(readI32(p + off)); }
    RECT rect(std::uint32_t off) const { return {c(off), c(off + 4), c(off + 8), c(off + 12)}; }
    POINT point(std::uint32_t off) const { return {c(off), c(off + 4)}; }
};

// Holds the state of one playback: the handle table, the clip to stay within and the depth of
// saves made by records.
class Player {
public:
    // The count includes the reserved slot 0, so 3 handles give the usable indexes 1 and 2. At
    // least one entry is made even for a count of 0.
    Player(HDC hdc, std::size_t handles) : hdc_(hdc), table_(std::max<std::size_t>(handles, 1)) {}
    // Frees what the records created and did not delete. The DC must no longer have these objects
    // selected, which is why PlayEnhMetaFile restores the DC before the Player goes out of scope.
    ~Player() {
        for (HGDIOBJ o : table_)
            if (o) DeleteObject(o);
        if (initialClip_) DeleteObject(initialClip_);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Remembers the caller's clip and puts the DC into the state a record stream starts from.
    void start() {
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        // GetClipRgn returns 1 only if the DC has a clip region. Otherwise initialClip_ stays
        // null, which SelectClipRgn later takes as no clip at all.
        if (GetClipRgn(hdc_, r) == 1) initialClip_ = r;
        else DeleteObject(r);
        // Records assume a DC in its default state.
        SelectObject(hdc_, GetStockObject(BLACK_PEN));
        SelectObject(hdc_, GetStockObject(WHITE_BRUSH));
        SelectObject(hdc_, GetStockObject(SYSTEM_FONT));
        // These are the values EmfPlayerState starts with. The recorder writes an attribute only
        // when it differs from them, so the two lists have to stay the same.
        SetTextColor(hdc_, RGB(0, 0, 0));
        SetBkColor(hdc_, RGB(255, 255, 255));
        SetBkMode(hdc_, OPAQUE);
        SetTextAlign(hdc_, TA_LEFT | TA_TOP);
        SetPolyFillMode(hdc_, ALTERNATE);
        SetROP2(hdc_, R2_COPYPEN);
        MoveToEx(hdc_, 0, 0, nullptr);
    }

    void play(const Rec& r);

private:
    // Null for index 0, which stands for the metafile itself, and for indexes past the table.
    HGDIOBJ* slot(std::uint32_t index) {
        if (index == 0 || index >= table_.size()) return nullptr;
        return &table_[index];
    }
    // Takes ownership of obj: it replaces and deletes what the slot held, or is deleted at once if
    // the index is out of range. A null obj just empties the slot.
    void store(std::uint32_t index, HGDIOBJ obj) {
        HGDIOBJ* s = slot(index);
        if (!s) {
            if (obj) DeleteObject(obj);
            return;
        }
        if (*s) DeleteObject(*s);
        *s = obj;
    }
    // Reads the count at countOff and the points at offset at. ok tells a valid list with no
    // points from a record too short for its count.
    std::vector<POINT> points(const Rec& r, std::uint32_t countOff, std::uint32_t at, bool small, bool& ok) {
        ok = false;
        if (!r.has(countOff, 4)) return {};
        std::uint32_t n = r.u32(countOff);
        std::uint64_t each = small ? 4 : 8;
        // Checked before the vector is allocated, so the record's real size limits the allocation:
        // 3 small points at offset 28 need a record of at least 40 bytes.
        if (!r.has(at, std::uint64_t(n) * each)) return {};
        std::vector<POINT> pts(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* q = r.p + at + i * each;
            // The cast to int16_t restores the sign of 16-bit coordinates: 0xFFFF becomes -1, not
            // 65535.
            pts[i] = small ? POINT{coord(std::int16_t(readU16(q))), coord(std::int16_t(readU16(q + 2)))}
                           : POINT{coord(readI32(q)), coord(readI32(q + 4))};
        }
        ok = true;
        return pts;
    }
    void polyPoly(const Rec& r, bool small, bool polygon);
    void font(const Rec& r);
    void clipRegion(const Rec& r);
    void text(const Rec& r);
    void dib(const Rec& r, LONG x, LONG y, LONG w, LONG h, LONG sx, LONG sy, LONG sw, LONG sh, DWORD rop,
             std::uint32_t offBmi, std::uint32_t cbBmi, std::uint32_t offBits, std::uint32_t cbBits);

    HDC hdc_;
    std::vector<HGDIOBJ> table_;
    HRGN initialClip_ = nullptr;
    // Rises by one for each successful save made by a record and falls by the levels a restore
    // pops: after two saves, a restore by -2 brings it back to 0.
    int depth_ = 0;
};

// Layout: number of parts at 24, total points at 28, one count per part from 32, then the points
// of all parts in a row.
void Player::polyPoly(const Rec& r, bool small, bool polygon) {
    if (!r.has(24, 8)) return;
    std::uint32_t polys = r.u32(24), total = r.u32(28);
    if (!r.has(32, std::uint64_t(polys) * 4)) return;
    std::vector<DWORD> counts(polys);
    // Summed in 64 bits, since counts such as 0xFFFFFFFF and 2 would wrap to 1 in 32 bits and
    // could match a small total.
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < polys; ++i) sum += counts[i] = r.u32(32 + 4 * i);
    // points() reads exactly total points, so this equality keeps the drawing calls below inside
    // pts.
    if (sum != total) return;
    bool ok = false;
    auto pts = points(r, 28, 32 + 4 * polys, small, ok);
    if (!ok) return;
    if (!polygon) {
        PolyPolyline(hdc_, pts.data(), counts.data(), polys);
        return;
    }
    std::size_t at = 0;
    for (DWORD c : counts) {
        Polygon(hdc_, pts.data() + at, int(c));
        at += c;
    }
}

void Player::font(const Rec& r) {
    // The handle index takes 4 bytes and the LOGFONTW 92: 28 bytes of numbers and flags, then 32
    // UTF-16 units of face name.
    if (!r.has(8, 4 + 92)) return;
    LOGFONTW lf{};
    const std::uint8_t* q = r.p + 12;
    auto bounded = [](std::int32_t v) { return std::clamp<LONG>(v, -4096, 4096); };
    lf.lfHeight = bounded(readI32(q));
    lf.lfWidth = bounded(readI32(q + 4));
    // Angles are in tenths of a degree and the remainder keeps the sign: 3700 becomes 100 and
    // -4500 becomes -900.
    lf.lfEscapement = readI32(q + 8) % 3600;
    lf.lfOrientation = readI32(q + 12) % 3600;
    lf.lfWeight = std::clamp<LONG>(readI32(q + 16), 0, 1000);
    lf.lfItalic = q[20];
    lf.lfUnderline = q[21];
    lf.lfStrikeOut = q[22];
    lf.lfCharSet = q[23];
    lf.lfOutPrecision = q[24];
    lf.lfClipPrecision = q[25];
    lf.lfQuality = q[26];
    lf.lfPitchAndFamily = q[27];
    std::wstring face = fromUtf16(q + 28, LF_FACESIZE);
    // The name ends at its first NUL and is cut to 31 characters, so that the zeroed lfFaceName
    // keeps a terminator.
    face.resize(std::min<std::size_t>(face.find(L'\0') == std::wstring::npos ? face.size() : face.find(L'\0'),
                                      LF_FACESIZE - 1));
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    store(r.u32(8), CreateFontIndirectW(&lf));
}

// Sets or combines the clip while keeping the drawing inside the clip the DC had when playback
// started.
void Player::clipRegion(const Rec& r) {
    if (!r.has(8, 8)) return;
    std::uint32_t cb = r.u32(8);
    int mode = int(r.u32(12));
    if (mode < RGN_AND || mode > RGN_COPY) return;
    // A copy without region data means no clip for the metafile, which here is the caller's clip.
    // Other modes without data change nothing.
    if (cb == 0) {
        if (mode == RGN_COPY) SelectClipRgn(hdc_, initialClip_);
        return;
    }
    // The region data starts at 16 with a 32-byte header, whose rectangle count lies at 24. The
    // rectangles follow from 48.
    if (!r.has(16, cb) || cb < 32 || !r.has(16, 32)) return;
    std::uint32_t n = r.u32(24);
    // With 3 rectangles cb has to be at least 32 + 48 = 80.
    if (n > kMaxClipRects || std::uint64_t(32) + std::uint64_t(n) * 16 > cb) return;
    // Starts empty and grows by union, so a count of 0 leaves an empty region that clips
    // everything away.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Region data is in the metafile's device units: our logical units here.
        RECT rc = r.rect(48 + 16 * i);
        POINT pts[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
        LPtoDP(hdc_, pts, 2);
        HRGN part = CreateRectRgn(pts[0].x, pts[0].y, pts[1].x, pts[1].y);
        CombineRgn(rgn, rgn, part, RGN_OR);
        DeleteObject(part);
    }
    // A copy replaces the current clip, so the new region is cut to the initial clip beforehand.
    // The other modes combine with the current clip, and a union could reach beyond the initial
    // one, so there the cut follows.
    if (initialClip_ && mode == RGN_COPY) CombineRgn(rgn, rgn, initialClip_, RGN_AND);
    ExtSelectClipRgn(hdc_, rgn, mode);
    if (initialClip_ && mode != RGN_COPY) ExtSelectClipRgn(hdc_, initialClip_, RGN_AND);
    DeleteObject(rgn);
}

// Turns the record's UTF-16 text into one wchar_t per character, with an advance for each, and
// draws it at the reference point.
void Player::text(const Rec& r) {
    if (!r.has(36, 40)) return;
    POINT ref = r.point(36);
    std::uint32_t n = r.u32(44), offString = r.u32(48), options = r.u32(52), offDx = r.u32(72);
    RECT rc = r.rect(56);
    if (n > kMaxTextUnits || !r.has(offString, std::uint64_t(n) * 2)) return;
    // Advances are optional: if the offset is 0 or the array does not fit the record, the text is
    // drawn with a null dx.
    bool haveDx = offDx && r.has(offDx, std::uint64_t(n) * 4);
    std::wstring s;
    std::vector<INT> dx;
    const std::uint8_t* q = r.p + offString;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t c = readU16(q + 2 * i);
        INT adv = haveDx ? std::clamp<INT>(readI32(r.p + offDx + 4 * i), -kCoordLimit, kCoordLimit) : 0;
        // A surrogate pair becomes one character whose advance is the sum of both units. D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and advances 12 and 0 give 12.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
            std::uint32_t lo = readU16(q + 2 * (i + 1));
            if (lo >= 0xDC00 && lo < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
                if (haveDx) adv += std::clamp<INT>(readI32(r.p + offDx + 4 * i), -kCoordLimit, kCoordLimit);
            }
        }
        // A surrogate left without its partner is replaced by U+FFFD.
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        s.push_back(wchar_t(c));
        dx.push_back(adv);
    }
    // Other option bits are dropped. The rectangle matters only to these two, so it is passed only
    // when one of them is set.
    options &= ETO_OPAQUE | ETO_CLIPPED;
    ExtTextOutW(hdc_, ref.x, ref.y, options, options ? &rc : nullptr, s.c_str(), UINT(s.size()),
                haveDx ? dx.data() : nullptr);
}

// Common end of the bitmap records: decodes the DIB into a temporary bitmap and stretches the
// source rectangle onto the destination. A range outside the record or a failed decode draws
// nothing.
void Player::dib(const Rec& r, LONG x, LONG y, LONG w, LONG h, LONG sx, LONG sy, LONG sw, LONG sh, DWORD rop,
                 std::uint32_t offBmi, std::uint32_t cbBmi, std::uint32_t offBits, std::uint32_t cbBits) {
    if (!r.has(offBmi, cbBmi) || !r.has(offBits, cbBits)) return;
    DecodedImage img;
    if (!decodeDib(r.p + offBmi, cbBmi, r.p + offBits, cbBits, img)) return;
    // The product is formed in 64 bits. 4096 x 4096 pixels is exactly the limit and still passes.
    if (img.width <= 0 || img.height <= 0 || std::int64_t(img.width) * img.height > (1 << 24)) return;
    HBITMAP bmp = CreateBitmap(img.width, img.height, 1, 32, img.argb.data());
    if (!bmp) return;
    HDC mem = CreateCompatibleDC(hdc_);
    HGDIOBJ old = SelectObject(mem, bmp);
    StretchBlt(hdc_, x, y, w, h, mem, sx, sy, sw, sh, rop);
    // The bitmap has to leave the memory DC before it can be deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
}

void Player::play(const Rec& r) {
    std::uint32_t type = r.u32(0);
    // Reads the single parameter of the attribute records, or gives nothing if the record is too
    // short to have one.
    auto value = [&]() -> std::optional<std::uint32_t> {
        if (!r.has(8, 4)) return std::nullopt;
        return r.u32(8);
    };
    bool ok = false;
    switch (type) {
    case EMR_CREATEPEN:
        if (r.has(8, 20)) store(r.u32(8), CreatePen(int(r.u32(12) & 0xFFFF), std::clamp<int>(r.c(16), 0, 1000), r.u32(24)));
        break;
    case 95 /* EMR_EXTCREATEPEN */:
        // An extended pen is reduced to a plain one: only its line style, width and colour are
        // kept.
        if (r.has(8, 40))
            store(r.u32(8), CreatePen(int(r.u32(28) & PS_STYLE_MASK), std::clamp<int>(r.c(32), 0, 1000), r.u32(40)));
        break;
    case EMR_CREATEBRUSHINDIRECT:
        if (r.has(8, 16)) {
            LOGBRUSH lb{r.u32(12), r.u32(16), r.u32(20)};
            // For these styles lbHatch would be taken as a handle, and a number out of a record is
            // no handle of this process. The brush becomes solid in the record's colour.
            if (lb.lbStyle == BS_PATTERN || lb.lbStyle == BS_DIBPATTERN) lb.lbStyle = BS_SOLID;
            store(r.u32(8), CreateBrushIndirect(&lb));
        }
        break;
    case EMR_EXTCREATEFONTINDIRECTW: font(r); break;
    case EMR_SELECTOBJECT:
        if (auto v = value()) {
            // The high bit marks a stock object: 0x80000007 selects stock object 7, BLACK_PEN. A
            // palette is left out because SelectObject does not take one.
            if (*v & ENHMETA_STOCK_OBJECT) {
                std::uint32_t i = *v & ~ENHMETA_STOCK_OBJECT;
                if (i <= DC_PEN && i != DEFAULT_PALETTE) SelectObject(hdc_, GetStockObject(int(i)));
            } else if (HGDIOBJ* s = slot(*v); s && *s) {
                SelectObject(hdc_, *s);
            }
        }
        break;
    case EMR_DELETEOBJECT:
        if (auto v = value()) store(*v, nullptr);
        break;
    case EMR_SETTEXTCOLOR:
        // Only the 24 colour bits are kept; the top byte of a COLORREF can carry palette flags.
        if (auto v = value()) SetTextColor(hdc_, *v & 0xFFFFFF);
        break;
    case EMR_SETBKCOLOR:
        if (auto v = value()) SetBkColor(hdc_, *v & 0xFFFFFF);
        break;
    case EMR_SETBKMODE:
        if (auto v = value()) SetBkMode(hdc_, int(*v));
        break;
    case EMR_SETTEXTALIGN:
        // With TA_UPDATECP the text would start at the current position and ignore the reference
        // point in its record.
        if (auto v = value()) SetTextAlign(hdc_, *v & ~UINT(TA_UPDATECP));
        break;
    case EMR_SETPOLYFILLMODE:
        if (auto v = value()) SetPolyFillMode(hdc_, int(*v));
        break;
    case EMR_SETROP2:
        if (auto v = value()) SetROP2(hdc_, int(*v));
        break;
    case EMR_MOVETOEX:
        if (r.has(8, 8)) MoveToEx(hdc_, r.c(8), r.c(12), nullptr);
        break;
    case EMR_LINETO:
        if (r.has(8, 8)) LineTo(hdc_, r.c(8), r.c(12));
        break;
    case EMR_POLYLINE16:
    case EMR_POLYLINE:
    case EMR_POLYGON16:
    case EMR_POLYGON:
    case EMR_POLYLINETO16:
    case EMR_POLYLINETO: {
        bool small = type == EMR_POLYLINE16 || type == EMR_POLYGON16 || type == EMR_POLYLINETO16;
        // Bounds at 8, which are not needed here, then the count at 24 and the points from 28.
        auto pts = points(r, 24, 28, small, ok);
        if (!ok || pts.empty()) break;
        if (type == EMR_POLYLINE16 || type == EMR_POLYLINE) Polyline(hdc_, pts.data(), int(pts.size()));
        else if (type == EMR_POLYGON16 || type == EMR_POLYGON) Polygon(hdc_, pts.data(), int(pts.size()));
        else PolylineTo(hdc_, pts.data(), int(pts.size()));
        break;
    }
    case EMR_POLYPOLYLINE16: polyPoly(r, true, false); break;
    case EMR_POLYPOLYLINE: polyPoly(r, false, false); break;
    case 91 /* EMR_POLYPOLYGON16 */: polyPoly(r, true, true); break;
    case 8 /* EMR_POLYPOLYGON */: polyPoly(r, false, true); break;
    case EMR_RECTANGLE:
    case EMR_ELLIPSE:
        if (r.has(8, 16)) {
            RECT b = r.rect(8);
            (type == EMR_RECTANGLE ? Rectangle : Ellipse)(hdc_, b.left, b.top, b.right, b.bottom);
        }
        break;
    case EMR_ROUNDRECT:
        if (r.has(8, 24)) {
            RECT b = r.rect(8);
            RoundRect(hdc_, b.left, b.top, b.right, b.bottom, r.c(24), r.c(28));
        }
        break;
    case EMR_ARC:
    case EMR_PIE:
        if (r.has(8, 32)) {
            RECT b = r.rect(8);
            POINT s = r.point(24), e = r.point(32);
            (type == EMR_ARC ? Arc : Pie)(hdc_, b.left, b.top, b.right, b.bottom, s.x, s.y, e.x, e.y);
        }
        break;
    case EMR_SETPIXELV:
        if (r.has(8, 12)) SetPixelV(hdc_, r.c(8), r.c(12), r.u32(16) & 0xFFFFFF);
        break;
    case EMR_EXTTEXTOUTW: text(r); break;
    case EMR_SAVEDC:
        if (SaveDC(hdc_)) ++depth_;
        break;
    case EMR_RESTOREDC:
        if (auto v = value()) {
            int rel = int(*v);
            if (rel < 0 && -rel <= depth_ && RestoreDC(hdc_, rel)) depth_ += rel;
        }
        break;
    case EMR_INTERSECTCLIPRECT:
    case 29 /* EMR_EXCLUDECLIPRECT */:
        if (r.has(8, 16)) {
            RECT b = r.rect(8);
            (type == EMR_INTERSECTCLIPRECT ? IntersectClipRect : ExcludeClipRect)(hdc_, b.left, b.top, b.right,
                                                                                   b.bottom);
        }
        break;
    case EMR_EXTSELECTCLIPRGN: clipRegion(r); break;
    case EMR_BITBLT:
        if (r.has(8, 92)) {
            LONG x = r.c(24), y = r.c(28), w = r.c(32), h = r.c(36);
            DWORD rop = r.u32(40);
            // No bitmap header means a pattern blit, the form patternBlt() records for fills.
            // Otherwise the source has the destination's size, as BITBLT does not scale.
            if (r.u32(88) == 0) PatBlt(hdc_, x, y, w, h, rop);
            else dib(r, x, y, w, h, r.c(44), r.c(48), w, h, rop, r.u32(84), r.u32(88), r.u32(92), r.u32(96));
        }
        break;
    case EMR_STRETCHDIBITS:
        // The destination size comes last in this record, at 72 and 76, after the source rectangle
        // and the DIB's offsets.
        if (r.has(8, 72))
            dib(r, r.c(24), r.c(28), r.c(72), r.c(76), r.c(32), r.c(36), r.c(40), r.c(44), r.u32(68), r.u32(48),
                r.u32(52), r.u32(56), r.u32(60));
        break;
    default: break;  // not drawn by this library
    }
}

}  // namespace
}  // namespace kvo::gdi::detail

using namespace kvo::gdi::detail;

extern "C" {

// Returns FALSE for a bad handle, a bad DC or a null rectangle. Records that cannot be played are
// skipped and do not change the result.
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE h, const RECT* dest) {
    KVO_GDI_LOCK();
    auto m = get<EnhMetaFile>(h, Kind::EnhMetaFile);
    if (!m || !dest || !getDC(hdc)) return FALSE;
    // Copied: a record may not delete the metafile under us, but the handle table may change.
    const std::vector<std::uint8_t> bytes = m->bytes;
    // The fixed header offsets and the walk below rely on the bytes having passed the framing
    // check: nothing here tests a record's size again.
    const std::uint8_t* d = bytes.data();
    std::uint32_t headerSize = readU32(d + 4), total = readU32(d + 48);
    RECT frame{coord(readI32(d + 24)), coord(readI32(d + 28)), coord(readI32(d + 32)), coord(readI32(d + 36))};
    double devW = readI32(d + 72), devH = readI32(d + 76), mmW = readI32(d + 80), mmH = readI32(d + 84);
    // Without usable device sizes in the header, the screen's are used, which also avoids dividing
    // by zero below.
    if (devW <= 0 || devH <= 0 || mmW <= 0 || mmH <= 0) {
        const DeviceProfile& s = screenProfile();
        devW = s.horzRes, devH = s.vertRes, mmW = s.horzSizeMm(), mmH = s.vertSizeMm();
    }
    // The frame (0.01 mm) in the metafile's device units, mapped onto the destination.
    auto dev = [](double v, double px, double mm) {
        // For a device 1000 pixels and 200 mm wide, a frame edge at 21000 (210 mm) lands at 21000
        // * 1000 / 20000 = 1050 pixels.
        return std::clamp(std::lround(v * px / (mm * 100.0)), -long(kCoordLimit), long(kCoordLimit));
    };
    long fx0 = dev(frame.left, devW, mmW), fy0 = dev(frame.top, devH, mmH);
    long fx1 = dev(frame.right, devW, mmW), fy1 = dev(frame.bottom, devH, mmH);
    POINT box[2] = {{dest->left, dest->top}, {dest->right, dest->bottom}};
    // The destination is in the caller's logical units, so it is converted before the mapping
    // changes.
    LPtoDP(hdc, box, 2);
    if (box[0].x == box[1].x || box[0].y == box[1].y) return TRUE;

    int saved = SaveDC(hdc);
    // Has to come before the extents, which GDI ignores in the fixed mapping modes.
    SetMapMode(hdc, MM_ANISOTROPIC);
    SetWindowOrgEx(hdc, int(fx0), int(fy0), nullptr);
    // At least 1, so that an empty frame still gives a valid mapping. A frame 1050 units wide on
    // 525 pixels puts a record's x of 100 at pixel 50 of the destination.
    SetWindowExtEx(hdc, int(std::max(1L, fx1 - fx0)), int(std::max(1L, fy1 - fy0)), nullptr);
    SetViewportOrgEx(hdc, box[0].x, box[0].y, nullptr);
    SetViewportExtEx(hdc, box[1].x - box[0].x, box[1].y - box[0].y, nullptr);
    {
        Player player(hdc, readU16(d + 56));
        player.start();
        std::size_t at = headerSize;
        // Goes on only while the type and size of another record fit before the end of the
        // metafile.
        while (at + 8 <= total) {
            Rec r{d + at, readU32(d + at + 4)};
            std::uint32_t type = r.u32(0);
            if (type == EMR_EOF) break;
            player.play(r);
            at += r.size;
        }
        // Goes back to the caller's state, including saves the records left open. Done inside the
        // block, so that the Player's objects are deselected before its destructor deletes them.
        RestoreDC(hdc, saved);
    }
    return TRUE;
}

}  // extern "C"
