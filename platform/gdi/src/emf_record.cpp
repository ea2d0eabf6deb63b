// The recording side of enhanced metafiles: a metafile DC keeps the normal DC
// state (objects, attributes, mapping, clip) and the drawing calls turn into
// records instead of pixels. Before each drawing record the recorder brings
// the player's state (selected objects, colours, modes, clip, position) in line
// with the DC, so a record stream plays back to what the DC would have drawn.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

#include "emf_internal.h"

namespace kvo::gdi::detail {

namespace {

// Turns the drawing calls of a metafile DC into EMF records and builds the finished metafile from
// them. A drawing method first calls sync(), which compares the DC with player_, the state a
// player would be in by then, and writes records for the differences; then it emits its own record
// and widens the bounds. Pens, brushes and fonts live in objects_, a table that mirrors the
// player's handle table, and collect() frees the slots no longer needed. finish() puts the header
// and the EOF record around the stream. Live recorders are listed in recorders(), which is never
// freed, so that object deletions reach them all.
std::vector<EmfRecorder*>& recorders() {
    static auto* list = new std::vector<EmfRecorder*>;
    return *list;
}

// Finds a stock object's number by identity, not by value. Nothing is returned for an object that
// is not stock.
std::optional<DWORD> stockIndex(const Object& o) {
    if (!o.stock) return std::nullopt;
    for (int i = 0; i <= DC_PEN; ++i) {
        auto s = stockObject(i);
        if (s && s.get() == &o) return DWORD(i);
    }
    return std::nullopt;
}

// Metafile bounds include their right and bottom edges, so 0,0,10,10 becomes 0,0,9,9.
RECT inclusive(const RECT& r) { return {r.left, r.top, r.right - 1, r.bottom - 1}; }

// Needs at least one point; the callers return early on an empty list.
RECT pointBounds(const std::vector<POINT>& pts) {
    RECT b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (auto& p : pts) {
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
    }
    return b;  // inclusive
}

// One record type covers the whole list, so a single coordinate such as 32768 forces 32-bit points
// for all.
bool fits16(const std::vector<POINT>& pts) {
    return std::all_of(pts.begin(), pts.end(),
                       [](POINT p) { return p.x >= -32768 && p.x <= 32767 && p.y >= -32768 && p.y <= 32767; });
}

void writePoints(RecordWriter& w, const std::vector<POINT>& pts, bool small) {
    for (auto& p : pts) {
        if (small) w.u16(std::uint16_t(std::int16_t(p.x))).u16(std::uint16_t(std::int16_t(p.y)));
        else w.point(p);
    }
}

// Uses only the size of the scale, so the sign of v survives a flipped axis: a font height of -12
// gives -24 at a scale of 2 and of -2.
int scaled(LONG v, double s) { return int(std::lround(double(v) * std::fabs(s))); }

// How far a stroke reaches beyond its path, for the picture's bounds.
int penDeviceWidthOf(const DC& dc) {
    if (dc.st.pen->dash() == PS_NULL) return 0;
    // Half the width and one more for rounding: a device width of 10 reaches 6 and a width of 0
    // reaches 1.
    return std::max(1, scaled(dc.st.pen->width, dc.scaleX()) / 2 + 1);
}

}  // namespace

// ---- text helpers ------------------------------------------------------------------------

RecordWriter& RecordWriter::utf16(std::wstring_view s) {
    // 0x1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower ten bits 0x200
    // give DE00.
    for (wchar_t c : s) {
        auto v = std::uint32_t(c);
        if (v >= 0x10000 && v <= 0x10FFFF) {
            v -= 0x10000;
            u16(std::uint16_t(0xD800 + (v >> 10)));
            u16(std::uint16_t(0xDC00 + (v & 0x3FF)));
        } else {
            u16(v > 0x10FFFF ? 0xFFFD : std::uint16_t(v));
        }
    }
    return *this;
}

// Has to count just as RecordWriter::utf16 writes, because the offsets and lengths in text and
// header records are computed from it.
std::size_t utf16Units(std::wstring_view s) {
    std::size_t n = 0;
    for (wchar_t c : s) n += (std::uint32_t(c) >= 0x10000 && std::uint32_t(c) <= 0x10FFFF) ? 2 : 1;
    return n;
}

// The caller makes sure that 2 * units bytes are readable. NULs are kept, so a fixed-size field
// still has to be cut by the caller, as Player::font does.
std::wstring fromUtf16(const std::uint8_t* p, std::size_t units) {
    std::wstring out;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t c = readU16(p + 2 * i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            std::uint32_t lo = readU16(p + 2 * (i + 1));
            if (lo >= 0xDC00 && lo < 0xE000) {
                out.push_back(wchar_t(0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00)));
                ++i;
                continue;
            }
        }
        // Half a pair on its own becomes U+FFFD.
        out.push_back(wchar_t((c >= 0xD800 && c < 0xE000) ? 0xFFFD : c));
    }
    return out;
}

// ---- recorder -------------------------------------------------------------------------------

EmfRecorder::EmfRecorder(std::shared_ptr<const DeviceProfile> reference, std::optional<RECT> frame,
                         std::wstring description)
    : reference_(std::move(reference)), frame_(frame), description_(std::move(description)) {
    // Registers the recorder for object deletions until the destructor takes it out. Copying is
    // disabled, so the pointer in the list stands for one recorder.
    recorders().push_back(this);
}

EmfRecorder::~EmfRecorder() {
    auto& list = recorders();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Appends a finished record. The count leaves out the header and EOF records, which finish() adds.
void EmfRecorder::emit(RecordWriter&& w) {
    auto bytes = w.finish();
    records_.insert(records_.end(), bytes.begin(), bytes.end());
    ++recordCount_;
}

void EmfRecorder::addBounds(RECT r) {
    // Empty boxes add nothing, for example that of a horizontal line drawn with a null pen.
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (!bounds_) bounds_ = r;
    else UnionRect(&*bounds_, &*bounds_, &r);
}

// current is one of the selections in player_, so after the call it matches what a player has
// selected.
void EmfRecorder::select(DWORD& current, DWORD wanted) {
    if (current == wanted) return;
    emit(std::move(RecordWriter(EMR_SELECTOBJECT).u32(wanted)));
    current = wanted;
}

// Returns the table index for an object with this content, writing a create record only if no
// equal one exists. Two pens with the same style, width and colour share a slot, and each handle
// is noted as an owner.
DWORD EmfRecorder::object(DWORD type, std::vector<std::uint8_t> body, HGDIOBJ handle) {
    for (auto& [index, e] : objects_) {
        if (e.type == type && e.body == body) {
            // A null handle adds no owner, so such an entry lasts only while it is selected in the
            // current or a saved state.
            if (handle) e.handles.insert(handle);
            return index;
        }
    }
    // Takes the lowest free index, so slots freed by collect() are used again.
    DWORD index = 1;  // slot 0 is the metafile itself
    while (objects_.count(index)) ++index;
    RecordWriter w(type);
    w.u32(index).bytes(body.data(), body.size());
    emit(std::move(w));
    Entry e{type, std::move(body), {}};
    if (handle) e.handles.insert(handle);
    objects_.emplace(index, std::move(e));
    // The highest index ever used, not the number of live objects: the player's table has to have
    // room for it.
    maxHandle_ = std::max(maxHandle_, index);
    return index;
}

DWORD EmfRecorder::penObject(DC& dc) {
    const Pen& pen = *dc.st.pen;
    // Stock pens are named by number and take no slot. The DC pen is left out because its colour
    // comes from the DC and not from the stock object.
    if (!pen.dcPen)
        if (auto s = stockIndex(pen)) return ENHMETA_STOCK_OBJECT | *s;
    COLORREF color = pen.dcPen ? dc.st.dcPenColor : pen.color;
    // A width of 0 stays 0, the thinnest pen, while wider ones never shrink below 1: width 3 at a
    // scale of 0.1 rounds to 0 and becomes 1.
    int width = pen.width > 0 ? std::max(1, scaled(pen.width, dc.scaleX())) : 0;
    // Borrows the writer to build the body. Its 8 bytes of type and size are cut off again below,
    // as object() writes the index between them and the body.
    RecordWriter b(0);
    b.u32(pen.style).i32(width).i32(0).u32(color & 0xFFFFFF);
    auto body = b.finish();
    body.erase(body.begin(), body.begin() + 8);
    // The DC pen passes no handle, since its colour may change between calls while the handle
    // stays the same.
    return object(EMR_CREATEPEN, std::move(body), pen.dcPen ? nullptr : pen.handle);
}

// The brush is a parameter because fillRect() may use one that is not selected in the DC. Without
// a handle it is not looked up among the stock objects.
DWORD EmfRecorder::brushObject(DC& dc, const Brush& brush, HGDIOBJ handle) {
    if (!brush.dcBrush && handle)
        if (auto s = stockIndex(brush)) return ENHMETA_STOCK_OBJECT | *s;
    UINT style = brush.style;
    COLORREF color = brush.dcBrush ? dc.st.dcBrushColor : brush.color;
    if (style == BS_PATTERN) {
        // Pattern brushes go out as their first pixel's colour: the pictures
        // drawn into metafiles use solid and hatched fills.
        style = BS_SOLID;
        color = RGB(128, 128, 128);
        if (brush.pattern && brush.pattern->surface) {
            // Cairo requires a flush before the pixels of a surface are read directly.
            cairo_surface_flush(brush.pattern->surface);
            auto* d = cairo_image_surface_get_data(brush.pattern->surface);
            if (d) color = fromPixel(*reinterpret_cast<const std::uint32_t*>(d));
        }
    } else if (style != BS_SOLID && style != BS_NULL && style != BS_HATCHED) {
        // Any other style goes out as a solid brush in its own colour.
        style = BS_SOLID;
    }
    RecordWriter b(0);
    // The hatch is written as 0 unless it is used, so that solid brushes of one colour compare
    // equal in object().
    b.u32(style).u32(color & 0xFFFFFF).u32(std::uint32_t(style == BS_HATCHED ? brush.hatch : 0));
    auto body = b.finish();
    body.erase(body.begin(), body.begin() + 8);
    return object(EMR_CREATEBRUSHINDIRECT, std::move(body), brush.dcBrush ? nullptr : handle);
}

DWORD EmfRecorder::fontObject(DC& dc) {
    // Fonts always go out whole (stock fonts too), so that every reader draws
    // the face and size this library measured with.
    const Font& font = *dc.st.font;
    const LOGFONTW& lf = font.lf;
    RecordWriter b(0);
    // Height and width go to device units with their signs kept, so a negative height still means
    // character height.
    b.i32(scaled(lf.lfHeight, dc.scaleY()))
        .i32(scaled(lf.lfWidth, dc.scaleX()))
        .i32(lf.lfEscapement)
        .i32(lf.lfOrientation)
        .i32(lf.lfWeight)
        .u8(lf.lfItalic)
        .u8(lf.lfUnderline)
        .u8(lf.lfStrikeOut)
        .u8(lf.lfCharSet)
        .u8(lf.lfOutPrecision)
        .u8(lf.lfClipPrecision)
        .u8(lf.lfQuality)
        .u8(lf.lfPitchAndFamily);
    std::wstring face(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, L'\0'));
    // A font without a face name gets the family name this library uses for it.
    if (face.empty()) face = std::wstring(font.family.begin(), font.family.end());
    // A character takes at most two units, so 16 of them fit the field of 32.
    if (utf16Units(face) >= LF_FACESIZE) face.resize(LF_FACESIZE / 2);
    b.utf16(face);
    // Fills the name to exactly 32 units. The body is then 92 bytes long, the size Player::font
    // asks for, and equal fonts have equal bodies.
    for (std::size_t i = utf16Units(face); i < LF_FACESIZE; ++i) b.u16(0);
    auto body = b.finish();
    body.erase(body.begin(), body.begin() + 8);
    return object(EMR_EXTCREATEFONTINDIRECTW, std::move(body), font.handle);
}

// Saved states count as well, because a later RESTOREDC can bring their selections back.
bool EmfRecorder::inUse(DWORD index) const {
    auto used = [&](const EmfPlayerState& s) { return s.pen == index || s.brush == index || s.font == index; };
    return used(player_) || std::any_of(saved_.begin(), saved_.end(), used);
}

// Deletes the objects that have no owner left and are not selected in the current or a saved
// state. The delete record keeps the player's table in step with objects_, so that the index can
// be given out again.
void EmfRecorder::collect() {
    for (auto it = objects_.begin(); it != objects_.end();) {
        if (it->second.handles.empty() && !inUse(it->first)) {
            emit(std::move(RecordWriter(EMR_DELETEOBJECT).u32(it->first)));
            it = objects_.erase(it);
        } else {
            ++it;
        }
    }
}

// Brings the player's clip in line with the DC's. The two are compared rectangle by rectangle, so
// the same area cut up differently counts as a change.
void EmfRecorder::syncClip(DC& dc) {
    auto same = [](const std::optional<std::vector<RECT>>& a, const std::optional<std::vector<RECT>>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a || std::equal(a->begin(), a->end(), b->begin(), b->end(),
                                [](const RECT& x, const RECT& y) { return EqualRect(&x, &y) != FALSE; });
    };
    if (same(dc.st.clip, player_.clip)) return;
    // Resets the clip first, since an intersection can only narrow it: going from 0,0,10,10 to
    // 0,0,50,50 would otherwise keep the small one. If the DC has no clip, this record is all that
    // is needed.
    emit(std::move(RecordWriter(EMR_EXTSELECTCLIPRGN).u32(0).u32(RGN_COPY)));
    if (dc.st.clip && dc.st.clip->size() == 1) {
        emit(std::move(RecordWriter(EMR_INTERSECTCLIPRECT).rect(dc.st.clip->front())));
    } else if (dc.st.clip) {
        // Several rectangles (or none: everything clipped away) as region data.
        const auto& rects = *dc.st.clip;
        RECT box = rects.empty() ? RECT{0, 0, 0, 0} : boundsOf(rects);
        // A 32-byte region header and 16 bytes for each rectangle: three of them make 80.
        auto cb = std::uint32_t(32 + 16 * rects.size());
        RecordWriter w(EMR_EXTSELECTCLIPRGN);
        w.u32(cb).u32(RGN_COPY).u32(32).u32(RDH_RECTANGLES).u32(std::uint32_t(rects.size()))
            .u32(std::uint32_t(16 * rects.size())).rect(box);
        for (auto& r : rects) w.rect(r);
        emit(std::move(w));
    }
    player_.clip = dc.st.clip;
}

// Writes the records that bring a player to the DC's state. Attributes and clip are compared on
// every call, but objects and position only if uses asks for them, so an unused pen causes no
// record.
void EmfRecorder::sync(DC& dc, unsigned uses) {
    auto attr = [&](auto& current, auto wanted, DWORD type) {
        if (current == wanted) return;
        emit(std::move(RecordWriter(type).u32(std::uint32_t(wanted))));
        current = wanted;
    };
    // Masked to 24 bits before the comparison, so that flags in the top byte do not cause records.
    attr(player_.textColor, dc.st.textColor & 0xFFFFFF, EMR_SETTEXTCOLOR);
    attr(player_.bkColor, dc.st.bkColor & 0xFFFFFF, EMR_SETBKCOLOR);
    attr(player_.bkMode, dc.st.bkMode, EMR_SETBKMODE);
    // Text records carry their own reference point, so the flag for using the current position is
    // left out.
    attr(player_.textAlign, dc.st.textAlign & ~UINT(TA_UPDATECP), EMR_SETTEXTALIGN);
    attr(player_.polyFillMode, dc.st.polyFillMode, EMR_SETPOLYFILLMODE);
    attr(player_.rop2, dc.st.rop2, EMR_SETROP2);
    syncClip(dc);
    if (uses & UsesPen) select(player_.pen, penObject(dc));
    if (uses & UsesBrush) select(player_.brush, brushObject(dc, *dc.st.brush, dc.st.brush->handle));
    if (uses & UsesFont) select(player_.font, fontObject(dc));
    if (uses & UsesPos) {
        // The DC keeps its position in logical units and the records use device units.
        POINT p = dc.toDevice(dc.st.pos.x, dc.st.pos.y);
        if (p.x != player_.pos.x || p.y != player_.pos.y) {
            emit(std::move(RecordWriter(EMR_MOVETOEX).point(p)));
            player_.pos = p;
        }
    }
    // Comes last: an object without an owner has to be selected by now or it would be deleted
    // before its use, and the one it replaced may now be free.
    collect();
}

void EmfRecorder::lineTo(DC& dc, POINT to) {
    sync(dc, UsesPen | UsesPos);
    // Read after sync(), which has just set it to the DC's current position.
    POINT from = player_.pos;
    emit(std::move(RecordWriter(EMR_LINETO).point(to)));
    // LINETO moves the player's position too. Without this, connected lines would each get a
    // needless MOVETOEX.
    player_.pos = to;
    int w = penDeviceWidthOf(dc);
    addBounds({std::min(from.x, to.x) - w, std::min(from.y, to.y) - w, std::max(from.x, to.x) + w,
               std::max(from.y, to.y) + w});
}

// Shared by the single-list shapes; the caller gives the record type in both point sizes and says
// what the shape uses. An empty list writes nothing.
void EmfRecorder::poly(DC& dc, DWORD type16, DWORD type32, const std::vector<POINT>& pts, unsigned uses) {
    if (pts.empty()) return;
    sync(dc, uses);
    bool small = fits16(pts);
    RECT b = pointBounds(pts);
    RecordWriter w(small ? type16 : type32);
    w.rect(b).u32(std::uint32_t(pts.size()));
    writePoints(w, pts, small);
    emit(std::move(w));
    // Shapes that start at the current position also end by moving it to their last point.
    if (uses & UsesPos) player_.pos = pts.back();
    int pw = penDeviceWidthOf(dc);
    // b includes its last points, so 1 is added to reach the outer edge: x from 0 to 10 with a
    // reach of 1 gives -1 to 12.
    addBounds({b.left - pw, b.top - pw, b.right + 1 + pw, b.bottom + 1 + pw});
}

// counts has to add up to the number of points, as Player::polyPoly draws nothing when the two
// differ.
void EmfRecorder::polyPolyline(DC& dc, const std::vector<POINT>& pts, const std::vector<DWORD>& counts) {
    if (pts.empty()) return;
    sync(dc, UsesPen);
    bool small = fits16(pts);
    RECT b = pointBounds(pts);
    RecordWriter w(small ? EMR_POLYPOLYLINE16 : EMR_POLYPOLYLINE);
    w.rect(b).u32(std::uint32_t(counts.size())).u32(std::uint32_t(pts.size()));
    for (DWORD c : counts) w.u32(c);
    writePoints(w, pts, small);
    emit(std::move(w));
    int pw = penDeviceWidthOf(dc);
    addBounds({b.left - pw, b.top - pw, b.right + 1 + pw, b.bottom + 1 + pw});
}

void EmfRecorder::box(DC& dc, DWORD type, const RECT& r) {
    sync(dc, UsesPen | UsesBrush);
    emit(std::move(RecordWriter(type).rect(r)));
    addBounds(r);
}

void EmfRecorder::roundRect(DC& dc, const RECT& r, SIZE corner) {
    sync(dc, UsesPen | UsesBrush);
    emit(std::move(RecordWriter(EMR_ROUNDRECT).rect(r).i32(corner.cx).i32(corner.cy)));
    addBounds(r);
}

void EmfRecorder::arc(DC& dc, DWORD type, const RECT& r, POINT start, POINT end) {
    // A pie is filled and needs the brush; an arc is only a line.
    sync(dc, type == EMR_PIE ? (UsesPen | UsesBrush) : UsesPen);
    emit(std::move(RecordWriter(type).rect(r).point(start).point(end)));
    addBounds(r);
}

void EmfRecorder::pixel(DC& dc, POINT p, COLORREF color) {
    // A pixel brings its own colour and uses no object, but the clip still has to be current.
    sync(dc, 0);
    emit(std::move(RecordWriter(EMR_SETPIXELV).point(p).u32(color & 0xFFFFFF)));
    addBounds({p.x, p.y, p.x + 1, p.y + 1});
}

void EmfRecorder::fillRect(DC& dc, const RECT& r, const Brush& brush) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    // As Windows records FillRect: the brush selected, then a pattern copy.
    sync(dc, 0);
    // Selects the given brush in place of the DC's. player_ notes it, so the next shape that uses
    // the DC's brush selects that one again.
    select(player_.brush, brushObject(dc, brush, brush.handle));
    patternBlt(r, PATCOPY);
    // Run once more because sync() collected before this brush replaced the previous one.
    collect();
}

void EmfRecorder::patBlt(DC& dc, const RECT& r, DWORD rop) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    sync(dc, UsesBrush);
    patternBlt(r, rop);
}

// Leaves syncing to the caller, which has to select the brush first. The bitmap sizes of 0 are
// what makes Player::play take it as a pattern blit.
void EmfRecorder::patternBlt(const RECT& r, DWORD rop) {
    RecordWriter w(EMR_BITBLT);
    w.rect(inclusive(r)).i32(r.left).i32(r.top).i32(r.right - r.left).i32(r.bottom - r.top).u32(rop);
    w.i32(0).i32(0);                                           // source origin
    w.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0);               // source transform
    w.u32(0).u32(DIB_RGB_COLORS).u32(0).u32(0).u32(0).u32(0);  // no source bitmap
    emit(std::move(w));
    addBounds(r);
}

void EmfRecorder::stretchBits(DC& dc, const RECT& dst, int w, int h, const std::vector<std::uint32_t>& rgb,
                              DWORD rop) {
    // Only an empty destination is refused. Right less than left is allowed and mirrors the
    // picture.
    if (w <= 0 || h <= 0 || dst.right == dst.left || dst.bottom == dst.top) return;
    sync(dc, 0);
    // The fixed part of the record is 80 bytes long; the 40-byte bitmap header follows, and the
    // pixels start at 120.
    const std::uint32_t headerSize = 40, offBmi = 80;
    auto stride = std::uint32_t(w) * 3;
    // DIB rows are padded to 4 bytes: 5 pixels take 15 bytes and are stored in 16.
    stride = (stride + 3) & ~3u;
    std::uint32_t bitsSize = stride * std::uint32_t(h);
    RecordWriter r(EMR_STRETCHDIBITS);
    // The bounds need ordered edges, while the record keeps the signed width and height.
    RECT norm{std::min(dst.left, dst.right), std::min(dst.top, dst.bottom), std::max(dst.left, dst.right),
              std::max(dst.top, dst.bottom)};
    r.rect(inclusive(norm)).i32(dst.left).i32(dst.top).i32(0).i32(0).i32(w).i32(h);
    r.u32(offBmi).u32(headerSize).u32(offBmi + headerSize).u32(bitsSize).u32(DIB_RGB_COLORS).u32(rop);
    r.i32(dst.right - dst.left).i32(dst.bottom - dst.top);
    // A bottom-up 24-bit DIB, as readers expect most.
    r.u32(headerSize).i32(w).i32(h).u16(1).u16(24).u32(BI_RGB).u32(bitsSize).i32(3780).i32(3780).u32(0).u32(0);
    // The last row goes first, as a positive height in the header means bottom-up. Each pixel is
    // written as blue, green, red.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = rgb[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            r.u8(std::uint8_t(p)).u8(std::uint8_t(p >> 8)).u8(std::uint8_t(p >> 16));
        }
        // align() pads the whole record, which equals padding the row because the pixels start at
        // a multiple of 4.
        r.align();
    }
    emit(std::move(r));
    addBounds(norm);
}

void EmfRecorder::text(DC& dc, POINT ref, UINT options, const RECT* rect, std::wstring_view s,
                       const std::vector<INT>& dx) {
    sync(dc, UsesFont);
    const DeviceProfile& p = *reference_;
    auto units = std::uint32_t(utf16Units(s));
    const std::uint32_t offString = 76;
    // The string is padded to 4 bytes so that the advances after it are aligned: 3 units take 6
    // bytes, padded to 8, and the advances start at 84.
    std::uint32_t stringBytes = (units * 2 + 3) & ~3u;
    int width = 0;
    for (INT d : dx) width += d;
    const FontInstance& f = currentFont(dc)->instance(dc.scaleY());
    // An estimate of the text's box from its advances and the font's height, first placed as if
    // the reference point were its top left corner.
    RECT b{ref.x, ref.y, ref.x + width, ref.y + f.height};
    UINT align = dc.st.textAlign;
    // TA_CENTER includes the bit of TA_RIGHT, as TA_BASELINE does that of TA_BOTTOM. The whole
    // mask is therefore compared before the single bit is tested.
    if ((align & TA_CENTER) == TA_CENTER) OffsetRect(&b, -width / 2, 0);
    else if (align & TA_RIGHT) OffsetRect(&b, -width, 0);
    if ((align & TA_BASELINE) == TA_BASELINE) OffsetRect(&b, 0, -f.ascent);
    else if (align & TA_BOTTOM) OffsetRect(&b, 0, -f.height);
    if (int esc = dc.st.font->lf.lfEscapement % 3600) {
        // The box turns about the reference point, counter-clockwise on the screen.
        double a = esc * std::numbers::pi / 1800.0, c = std::cos(a), sn = std::sin(a);
        double xs[4], ys[4];
        POINT corners[4] = {{b.left, b.top}, {b.right, b.top}, {b.left, b.bottom}, {b.right, b.bottom}};
        for (int i = 0; i < 4; ++i) {
            double dx0 = corners[i].x - ref.x, dy0 = corners[i].y - ref.y;
            // y grows downwards, so at 900 (90 degrees) a corner 10 to the right of the reference
            // point ends up 10 above it.
            xs[i] = ref.x + dx0 * c + dy0 * sn;
            ys[i] = ref.y - dx0 * sn + dy0 * c;
        }
        // The upright box around the turned corners, rounded outwards so that no part is lost.
        b = {LONG(std::floor(*std::min_element(xs, xs + 4))), LONG(std::floor(*std::min_element(ys, ys + 4))),
             LONG(std::ceil(*std::max_element(xs, xs + 4))), LONG(std::ceil(*std::max_element(ys, ys + 4)))};
    }
    RecordWriter w(EMR_EXTTEXTOUTW);
    w.rect(inclusive(b)).u32(GM_COMPATIBLE);
    // Hundredths of a millimetre per device unit: 200 mm over 1000 pixels gives 20.
    w.f32(float(p.horzSizeMm() * 100.0 / p.horzRes)).f32(float(p.vertSizeMm() * 100.0 / p.vertRes));
    w.point(ref).u32(units).u32(offString).u32(options & (ETO_OPAQUE | ETO_CLIPPED));
    // Without a rectangle an empty one is written, since the field is part of the fixed layout.
    w.rect(rect ? *rect : RECT{0, 0, -1, -1}).u32(offString + stringBytes);
    w.utf16(s).align();
    // One advance per UTF-16 unit: the second half of a pair advances by 0.
    std::size_t i = 0;
    for (wchar_t c : s) {
        // Characters beyond the end of dx get an advance of 0, so the array always has as many
        // entries as the string has units.
        w.i32(i < dx.size() ? dx[i] : 0);
        if (std::uint32_t(c) >= 0x10000 && std::uint32_t(c) <= 0x10FFFF) w.i32(0);
        ++i;
    }
    emit(std::move(w));
    addBounds(b);
    // The opaque background fills the whole rectangle, which may be larger than the text.
    if (rect && (options & ETO_OPAQUE)) addBounds(*rect);
}

void EmfRecorder::saveDC() {
    emit(RecordWriter(EMR_SAVEDC));
    // Saves the player's state and not the DC's: changes not yet written are unknown to the
    // player, and sync() still has to find them after the restore.
    saved_.push_back(player_);
}

void EmfRecorder::restoreDC(int relative) {
    if (relative >= 0 || std::size_t(-relative) > saved_.size()) return;
    emit(std::move(RecordWriter(EMR_RESTOREDC).i32(relative)));
    // With three saved states, -2 returns to the second one and leaves one on the list, as
    // RestoreDC does with its own stack.
    player_ = saved_[saved_.size() - std::size_t(-relative)];
    saved_.resize(saved_.size() - std::size_t(-relative));
    // The dropped states may have been the last users of some objects.
    collect();
}

// Removes the handle as an owner. The slot is freed now if nothing else needs it; otherwise a
// later collect() does so once the object is no longer selected.
void EmfRecorder::objectDeleted(HGDIOBJ h) {
    bool any = false;
    for (auto& [index, e] : objects_) any |= e.handles.erase(h) > 0;
    if (any) collect();
}

// Builds the complete file without changing the recorder. The header is made last, as it holds the
// totals, but goes out first.
std::vector<std::uint8_t> EmfRecorder::finish() const {
    const DeviceProfile& p = *reference_;
    int mmW = p.horzSizeMm(), mmH = p.vertSizeMm();
    RECT bounds = bounds_ ? inclusive(*bounds_) : RECT{0, 0, -1, -1};
    RECT frame;
    // A frame given by the caller wins over the measured one.
    if (frame_) {
        frame = *frame_;
    } else if (bounds_) {
        // The picture's own extent, in 0.01 mm of the reference device.
        auto toX = [&](LONG v) { return LONG(std::lround(double(v) * mmW * 100.0 / p.horzRes)); };
        // For a device 200 mm and 1000 pixels high, y = 500 becomes 500 * 200 * 100 / 1000 =
        // 10000, that is 100 mm.
        auto toY = [&](LONG v) { return LONG(std::lround(double(v) * mmH * 100.0 / p.vertRes)); };
        frame = {toX(bounds_->left), toY(bounds_->top), toX(bounds_->right), toY(bounds_->bottom)};
    } else {
        frame = {0, 0, 0, 0};
    }
    std::size_t descUnits = utf16Units(description_);
    const std::uint32_t headerBase = 108;
    RecordWriter h(EMR_HEADER);
    // The description follows the 108 fixed bytes. Rounded up as RecordWriter::finish pads, so
    // that total is right: 5 units give 118, hence 120.
    std::uint32_t headerSize = (headerBase + std::uint32_t(descUnits) * 2 + 3) & ~3u;
    RecordWriter eof(EMR_EOF);
    // No palette entries; the last value repeats the record's size of 20 bytes, so that the EOF
    // record can be found from the end of the file.
    eof.u32(0).u32(16).u32(20);
    auto eofBytes = eof.finish();
    auto total = std::uint32_t(headerSize + records_.size() + eofBytes.size());
    // The 2 stands for the header and EOF records, which emit() did not count.
    h.rect(bounds).rect(frame).u32(ENHMETA_SIGNATURE).u32(0x10000).u32(total).u32(recordCount_ + 2);
    // Slot 0 is counted too: with 3 as the highest index the player needs a table of 4. The field
    // has 16 bits, hence the cap.
    h.u16(std::uint16_t(std::min<DWORD>(maxHandle_ + 1, 0xFFFF))).u16(0);
    h.u32(std::uint32_t(descUnits)).u32(descUnits ? headerBase : 0).u32(0);
    h.i32(p.horzRes).i32(p.vertRes).i32(mmW).i32(mmH);
    // The device size once more, now in micrometres.
    h.u32(0).u32(0).u32(0).i32(mmW * 1000).i32(mmH * 1000);
    h.utf16(description_);
    std::vector<std::uint8_t> out = h.finish();
    out.insert(out.end(), records_.begin(), records_.end());
    out.insert(out.end(), eofBytes.begin(), eofBytes.end());
    return out;
}

// Every recorder is told, since one object can have been used in several metafile DCs.
void emfObjectDeleted(HGDIOBJ h) {
    for (auto* r : recorders()) r->objectDeleted(h);
}

std::shared_ptr<DC> newMetaDC(std::shared_ptr<const DeviceProfile> reference, std::optional<RECT> frame,
                              std::wstring description) {
    auto dc = std::make_shared<DC>();
    dc->memory = false;
    // The pen and brush match the defaults of EmfPlayerState, so drawing with them needs no select
    // record.
    dc->st.pen = std::static_pointer_cast<Pen>(stockObject(BLACK_PEN));
    dc->st.brush = std::static_pointer_cast<Brush>(stockObject(WHITE_BRUSH));
    dc->st.font = std::static_pointer_cast<Font>(stockObject(SYSTEM_FONT));
    // Copied here before the next line moves reference into the recorder, so the DC and its
    // recorder share one profile.
    dc->device = reference;
    dc->emf = std::make_shared<EmfRecorder>(std::move(reference), frame, std::move(description));
    return dc;
}

}  // namespace kvo::gdi::detail
