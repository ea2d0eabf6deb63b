// The GDI object table, stock objects, pens, brushes, fonts, regions and the
// rectangle helpers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "emf_internal.h"
#include "kvo/win/codepage.h"

namespace kvo::gdi::detail {

// Keeps GDI objects in one process-wide table that maps integer handles to shared_ptrs, and
// implements the calls that create, describe and delete them. A creating call fills in an object
// and passes it to insert, which assigns its handle; later calls go back through find or get. The
// table helpers take no lock themselves, so the entry points hold KVO_GDI_LOCK around them.
// Deletion is a mark followed by a sweep, because a DC may still have the object selected. Regions
// are lists of non-overlapping rectangles, combined by cutting rectangles into pieces, while fonts
// are turned into cairo fonts only when a scale is asked for.
std::recursive_mutex& lock() {
    static std::recursive_mutex m;
    return m;
}

namespace {

struct Table {
    std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects;
    // Handles are never reused: a stale handle stays invalid.
    std::uintptr_t next = 0x40000;
};

Table& table() {
    static Table* t = new Table;  // outlives static destruction of clients
    return *t;
}

// Compares object addresses against each DC's current state and its saved ones. Only pens,
// brushes, fonts and bitmaps can match, so a region never counts as referenced and goes as soon as
// it is deleted.
bool referencedByAnyDC(const Object* o) {
    for (auto& [h, obj] : table().objects) {
        if (obj->kind != Kind::DC) continue;
        auto* dc = static_cast<DC*>(obj.get());
        auto holds = [o](const DcState& s) {
            return s.pen.get() == o || s.brush.get() == o || s.font.get() == o || s.bitmap.get() == o;
        };
        if (holds(dc->st)) return true;
        // A saved state holds its objects too, even when the current state has moved on to others.
        for (auto& s : dc->saved)
            if (holds(s)) return true;
    }
    return false;
}

}  // namespace

// The counter moves before it is used, so the first handle is 0x40004 and later ones follow in
// steps of 4. No handle is ever null, which leaves null free to mean failure.
HGDIOBJ insert(std::shared_ptr<Object> obj) {
    auto& t = table();
    t.next += 4;
    auto h = reinterpret_cast<HGDIOBJ>(t.next);
    obj->handle = h;
    t.objects.emplace(t.next, std::move(obj));
    return h;
}

// The returned shared_ptr keeps the object alive for the caller even if the handle is erased in
// the meantime. A null or stale handle gives a null pointer.
std::shared_ptr<Object> find(HGDIOBJ h) {
    auto& t = table();
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(h));
    return it == t.objects.end() ? nullptr : it->second;
}

void erase(HGDIOBJ h) { table().objects.erase(reinterpret_cast<std::uintptr_t>(h)); }

// Objects waiting for deletion still count, since they stay in the table until collectPending
// drops them.
std::size_t objectCount() {
    std::size_t n = 0;
    for (auto& [h, o] : table().objects)
        if (!o->stock) ++n;
    return n;
}

// Collects the handles first and erases them afterwards, because erasing inside the range loop
// would invalidate its iterator. An object that is still selected stays marked and goes only in a
// later call that finds it free.
void collectPending() {
    auto& objs = table().objects;
    std::vector<std::uintptr_t> drop;
    for (auto& [h, o] : objs)
        if (o->pendingDelete && !referencedByAnyDC(o.get())) drop.push_back(h);
    for (auto h : drop) objs.erase(h);
}

namespace {

std::shared_ptr<Font> makeFont(const LOGFONTW& lf);

// Built once, on first use, and never freed. The vector is indexed directly by the stock
// constants, with DC_PEN as the highest; indexes that name no object here keep a null pointer.
std::vector<std::shared_ptr<Object>>& stocks() {
    static auto* v = [] {
        auto* s = new std::vector<std::shared_ptr<Object>>(DC_PEN + 1);
        auto brush = [](UINT style, COLORREF c) {
            auto b = std::make_shared<Brush>();
            b->style = style;
            b->color = c;
            return b;
        };
        auto pen = [](int style, COLORREF c) {
            auto p = std::make_shared<Pen>();
            p->style = UINT(style);
            p->color = c;
            return p;
        };
        // The positive heights below ask for a cell height and the -11 of the GUI font for an em
        // size; Font::instance tells them apart by sign.
        auto font = [](int height, int weight, const wchar_t* face, BYTE pitch) {
            LOGFONTW lf{};
            lf.lfHeight = height;
            lf.lfWeight = weight;
            lf.lfPitchAndFamily = pitch;
            std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
            return makeFont(lf);
        };
        (*s)[WHITE_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
        (*s)[LTGRAY_BRUSH] = brush(BS_SOLID, RGB(192, 192, 192));
        (*s)[GRAY_BRUSH] = brush(BS_SOLID, RGB(128, 128, 128));
        (*s)[DKGRAY_BRUSH] = brush(BS_SOLID, RGB(64, 64, 64));
        (*s)[BLACK_BRUSH] = brush(BS_SOLID, RGB(0, 0, 0));
        (*s)[NULL_BRUSH] = brush(BS_NULL, 0);
        (*s)[WHITE_PEN] = pen(PS_SOLID, RGB(255, 255, 255));
        (*s)[BLACK_PEN] = pen(PS_SOLID, RGB(0, 0, 0));
        (*s)[NULL_PEN] = pen(PS_NULL, 0);
        (*s)[OEM_FIXED_FONT] = font(12, FW_NORMAL, L"Terminal", FIXED_PITCH | FF_MODERN);
        (*s)[ANSI_FIXED_FONT] = font(12, FW_NORMAL, L"Courier", FIXED_PITCH | FF_MODERN);
        (*s)[ANSI_VAR_FONT] = font(12, FW_NORMAL, L"MS Sans Serif", VARIABLE_PITCH | FF_SWISS);
        (*s)[SYSTEM_FONT] = font(16, FW_BOLD, L"System", VARIABLE_PITCH | FF_SWISS);
        (*s)[DEVICE_DEFAULT_FONT] = font(16, FW_BOLD, L"System", VARIABLE_PITCH | FF_SWISS);
        (*s)[SYSTEM_FIXED_FONT] = font(16, FW_NORMAL, L"Fixedsys", FIXED_PITCH | FF_MODERN);
        (*s)[DEFAULT_GUI_FONT] = font(-11, FW_NORMAL, L"MS Shell Dlg", VARIABLE_PITCH | FF_SWISS);
        // Style and colour equal those of WHITE_BRUSH, so the flag is the only thing that tells
        // the two apart. The DC pen differs from BLACK_PEN in the same way.
        auto dcBrush = brush(BS_SOLID, RGB(255, 255, 255));
        dcBrush->dcBrush = true;
        (*s)[DC_BRUSH] = dcBrush;
        auto dcPen = pen(PS_SOLID, 0);
        dcPen->dcPen = true;
        (*s)[DC_PEN] = dcPen;
        // The stock mark makes DeleteObject leave these objects alone and keeps them out of
        // objectCount. Empty slots get no handle.
        for (auto& o : *s)
            if (o) {
                o->stock = true;
                insert(o);
            }
        return s;
    }();
    return *v;
}

}  // namespace

// The range check has to precede the cast, which would turn a negative index into a huge one. An
// unused slot inside the range also returns null.
std::shared_ptr<Object> stockObject(int index) {
    if (index < 0 || index > DC_PEN) return nullptr;
    return stocks()[std::size_t(index)];
}

// One shared 1 x 1 monochrome bitmap, marked as stock so that DeleteObject on its handle reports
// success without removing it.
std::shared_ptr<Bitmap> defaultBitmap() {
    static std::shared_ptr<Bitmap>* b = [] {
        auto* p = new std::shared_ptr<Bitmap>(makeBitmap(1, 1, 1));
        (*p)->stock = true;
        insert(*p);
        return p;
    }();
    return *b;
}

// ---- regions ----------------------------------------------------------------------

namespace {

bool emptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Pieces of a that lie outside b (at most four).
void subtractOne(const RECT& a, const RECT& b, std::vector<RECT>& out) {
    RECT i{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Rectangles that merely touch have an overlap of zero width or height, so a survives whole.
    if (emptyRect(i)) {
        out.push_back(a);
        return;
    }
    // The top and bottom strips take the full width of a, and the side pieces only the height of
    // the overlap, so no two pieces overlap. Cutting {3,3,6,6} out of {0,0,10,10} leaves
    // {0,0,10,3}, {0,6,10,10}, {0,3,3,6} and {6,3,10,6}, with areas 30 + 40 + 9 + 12 = 91 = 100 -
    // 9. If b covers a, nothing is added.
    if (a.top < i.top) out.push_back({a.left, a.top, a.right, i.top});
    if (i.bottom < a.bottom) out.push_back({a.left, i.bottom, a.right, a.bottom});
    if (a.left < i.left) out.push_back({a.left, i.top, i.left, i.bottom});
    if (i.right < a.right) out.push_back({i.right, i.top, a.right, i.bottom});
}

}  // namespace

// Intersects every pair. If the rectangles within each list are disjoint, so are the results,
// because two results differ in at least one of their sources.
std::vector<RECT> rectsIntersect(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    std::vector<RECT> out;
    for (auto& x : a)
        for (auto& y : b) {
            RECT i{std::max(x.left, y.left), std::max(x.top, y.top), std::min(x.right, y.right),
                   std::min(x.bottom, y.bottom)};
            if (!emptyRect(i)) out.push_back(i);
        }
    return out;
}

// Each rectangle of b cuts whatever the earlier ones left, so the piece list can grow or shrink on
// every round. An empty b returns a unchanged.
std::vector<RECT> rectsSubtract(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    std::vector<RECT> cur = a;
    for (auto& y : b) {
        std::vector<RECT> next;
        for (auto& x : cur) subtractOne(x, y, next);
        cur.swap(next);
    }
    return cur;
}

// Appends only the parts of b that lie outside a, which keeps the list disjoint as the area sum in
// regionKind requires. {0,0,10,10} with {5,0,15,10} becomes {0,0,10,10} and {10,0,15,10}.
std::vector<RECT> rectsUnion(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    auto out = a;
    auto extra = rectsSubtract(b, a);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// Compares the summed area of the pieces with that of their bounding box. {0,0,10,10} and
// {10,0,15,10} give 100 + 50 = 150, equal to the 15 x 10 box, so the region is simple; {0,0,10,10}
// and {20,0,30,10} give 200 against 300, so it is complex.
int regionKind(const std::vector<RECT>& rects) {
    if (rects.empty()) return NULLREGION;
    if (rects.size() == 1) return SIMPLEREGION;
    // Pieces that tile a rectangle still make a simple region.
    RECT b = boundsOf(rects);
    // Widened before subtracting: a played region may span the whole
    // coordinate range, whose width does not fit an int, nor its area a
    // signed 64-bit number. The pieces are disjoint, so their sum is at
    // most the bounds' area.
    auto area = [](const RECT& r) {
        return static_cast<unsigned long long>(static_cast<long long>(r.right) - r.left) *
               static_cast<unsigned long long>(static_cast<long long>(r.bottom) - r.top);
    };
    unsigned long long pieces = 0;
    for (auto& r : rects) pieces += area(r);
    return pieces == area(b) ? SIMPLEREGION : COMPLEXREGION;
}

RECT boundsOf(const std::vector<RECT>& rects) {
    if (rects.empty()) return {0, 0, 0, 0};
    // Starts from a real rectangle rather than zeros, which would stretch the box to the origin.
    RECT b = rects.front();
    for (auto& r : rects) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

// ---- fonts --------------------------------------------------------------------------

namespace {

// Serves only the table lookup in familyFor. Characters outside ASCII become '?', so such a name
// matches no entry and is passed on in its original spelling.
std::string lowerAscii(std::wstring_view s) {
    std::string out;
    for (wchar_t c : s) out.push_back(c < 128 ? char(std::tolower(int(c))) : '?');
    return out;
}

// The faces the dialog templates, prints and reports ask for, drawn with the
// families that keep their advance widths, so that a caption laid out for the
// face fits its control here as it did there. Arial, Times New Roman and Courier
// New have metric twins; the dialog and print faces (MS Sans Serif, MS Shell
// Dlg, Tahoma) are Helvetica-class designs no narrower than Arial, so Arial's
// metrics keep every text inside the space laid out for them.
struct FaceMapping {
    const char* face;  // lower case
    const char* family;
};
// The whole name must match, after lowerAscii has been applied to the requested face. An entry
// with an upper case or non-ASCII letter would never be found.
constexpr FaceMapping kFaceMappings[] = {
    {"ms shell dlg", kSansFamily},  {"ms shell dlg 2", kSansFamily}, {"ms sans serif", kSansFamily},
    {"microsoft sans serif", kSansFamily}, {"tahoma", kSansFamily},  {"arial", kSansFamily},
    {"helvetica", kSansFamily},     {"system", kSansFamily},         {"times new roman", kSerifFamily},
    {"times", kSerifFamily},        {"serif", kSerifFamily},         {"courier new", kMonoFamily},
    {"courier", kMonoFamily},       {"fixedsys", kMonoFamily},       {"terminal", kMonoFamily},
    {"consolas", kMonoFamily},      {"lucida console", kMonoFamily},
};

// A face outside the table (one the machine has, "DejaVu Sans") goes to the
// font configuration as named; no face at all picks by pitch and family.
std::string familyFor(const LOGFONTW& lf) {
    std::string face = lowerAscii(lf.lfFaceName);
    for (const auto& m : kFaceMappings)
        if (face == m.face) return m.family;
    if (!face.empty()) return kvo::win::toUtf8(lf.lfFaceName);
    // The low two bits hold the pitch and the high four the family. VARIABLE_PITCH | FF_ROMAN is
    // 0x12, which fails both monospace tests and picks the serif family; a value of 0 falls
    // through to sans.
    if ((lf.lfPitchAndFamily & 0x3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN) return kMonoFamily;
    if ((lf.lfPitchAndFamily & 0xF0) == FF_ROMAN) return kSerifFamily;
    return kSansFamily;
}

// Settles family, slant and weight only; sizes are worked out per scale in Font::instance. The
// last character of the face name is forced to zero because the caller's array may be unterminated
// and is read as a string from here on.
std::shared_ptr<Font> makeFont(const LOGFONTW& in) {
    auto f = std::make_shared<Font>();
    f->lf = in;
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    f->family = familyFor(f->lf);
    // Cairo's toy faces know just two weights, so 600 and above become bold and 500 is still
    // normal.
    f->face = cairo_toy_font_face_create(f->family.c_str(),
                                         f->lf.lfItalic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                         f->lf.lfWeight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    return f;
}

}  // namespace

// The font owns one reference to its face and one to the scaled font in each cache entry, so a
// FontInstance must not be used after its Font is gone.
Font::~Font() {
    for (auto& c : cache) cairo_scaled_font_destroy(c.inst.scaled);
    if (face) cairo_font_face_destroy(face);
}

// Builds the cairo font and its metrics for one scale on first request, then answers from the
// cache. The sign of the scale is dropped and zero counts as 1. Scales are compared exactly, so
// two that differ in the last bit get separate entries.
const FontInstance& Font::instance(double scale) {
    scale = std::fabs(scale);
    if (scale <= 0) scale = 1;
    for (auto& c : cache)
        if (c.scale == scale) return c.inst;

    cairo_font_options_t* opts = cairo_font_options_create();
    // Metric hinting makes cairo round advances and extents to whole device units, which suits the
    // integer metrics computed below.
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_antialias(
        opts, lf.lfQuality == NONANTIALIASED_QUALITY ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
    // The scale already goes into the font matrix, so the device transform stays the identity and
    // the extents come back in scaled units.
    cairo_matrix_t ident;
    cairo_matrix_init_identity(&ident);

    // The cell height of a font is ascent + descent; a positive height asks
    // for that, a negative one for the em size.
    double em;
    if (lf.lfHeight < 0) {
        em = -double(lf.lfHeight) * scale;
    } else {
        // Measures the face at size 100 to learn how many ems its cell takes, then divides. If
        // ascent plus descent is 125, the ratio is 1.25 and a height of 16 at scale 1 gives an em
        // of 12.8. A height of 0 stands for 16, and a face without extents uses the cell height as
        // the em.
        double cell = (lf.lfHeight == 0 ? 16.0 : double(lf.lfHeight)) * scale;
        cairo_matrix_t unit;
        cairo_matrix_init_scale(&unit, 100, 100);
        cairo_scaled_font_t* probe = cairo_scaled_font_create(face, &unit, &ident, opts);
        cairo_font_extents_t fe;
        cairo_scaled_font_extents(probe, &fe);
        cairo_scaled_font_destroy(probe);
        double ratio = (fe.ascent + fe.descent) / 100.0;
        em = ratio > 0 ? cell / ratio : cell;
    }
    // An em of zero would give cairo a font matrix that cannot be inverted, so very small requests
    // are raised to 1.
    em = std::clamp(em, 1.0, 2000.0);

    cairo_matrix_t m;
    double sx = lf.lfWidth > 0 ? 0 : em;  // width asks for the average character width
    cairo_matrix_init_scale(&m, em, em);
    FontInstance inst;
    inst.em = em;
    inst.scaled = cairo_scaled_font_create(face, &m, &ident, opts);
    // Stretches the font horizontally until "x" is as wide as requested. With an em of 20, an "x"
    // advance of 10 and a width of 15 at scale 1, sx is 20 * 15 / 10 = 30 while the vertical size
    // stays 20. The unstretched font is released before its pointer is overwritten; if "x" has no
    // advance, it is kept as it is.
    if (lf.lfWidth > 0) {
        cairo_text_extents_t te;
        cairo_scaled_font_text_extents(inst.scaled, "x", &te);
        if (te.x_advance > 0) {
            sx = em * (double(lf.lfWidth) * scale) / te.x_advance;
            cairo_scaled_font_destroy(inst.scaled);
            cairo_matrix_init_scale(&m, sx, em);
            inst.scaled = cairo_scaled_font_create(face, &m, &ident, opts);
        }
    }
    cairo_font_options_destroy(opts);

    cairo_font_extents_t fe;
    cairo_scaled_font_extents(inst.scaled, &fe);
    // Rounds up so that glyphs fit the cell, but allows for small floating point excess: 13.004
    // stays 13, while 13.2 becomes 14.
    inst.ascent = int(std::ceil(fe.ascent - 0.01));
    inst.descent = int(std::ceil(fe.descent - 0.01));
    inst.height = inst.ascent + inst.descent;
    // The part of the cell beyond the em: ascent 15 and descent 4 with an em of 16 leave 3.
    // Rounding could push it below zero, hence the floor.
    inst.internalLeading = std::max(0, inst.height - int(std::lround(em)));
    inst.externalLeading = std::max(0, int(std::lround(fe.height - fe.ascent - fe.descent)));
    cairo_text_extents_t te;
    cairo_scaled_font_text_extents(inst.scaled, "x", &te);
    // The advance of "x" stands for the average width. It is at least 1, and the maximum width is
    // never below it.
    inst.aveCharWidth = std::max(1, int(std::lround(te.x_advance)));
    inst.maxCharWidth = std::max(inst.aveCharWidth, int(std::lround(fe.max_x_advance)));
    cache.push_back({scale, inst});
    return cache.back().inst;
}

}  // namespace kvo::gdi::detail

using namespace kvo::gdi::detail;

// ---- rectangle helpers ----------------------------------------------------------------

extern "C" {

BOOL SetRect(LPRECT r, int l, int t, int rt, int b) {
    if (!r) return FALSE;
    *r = {l, t, rt, b};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT d, const RECT* s) {
    if (!d || !s) return FALSE;
    *d = *s;
    return TRUE;
}
// Negative amounts shrink the rectangle and may turn it inside out: {0,0,10,10} by -6 becomes
// {6,6,4,4}, which IsRectEmpty reports as empty.
BOOL InflateRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
// A null pointer counts as empty, and so does a rectangle whose edges are in reverse order.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    // Computed into a local first, so d may be the same rectangle as a or b.
    RECT i{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&i)) {
        *d = {0, 0, 0, 0};
        return FALSE;
    }
    *d = i;
    return TRUE;
}
// Gives the smallest rectangle around both, including any gap between them. An empty input is
// ignored, so its position does not widen the result.
BOOL UnionRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
    if (ea && eb) {
        *d = {0, 0, 0, 0};
        return FALSE;
    }
    if (ea) {
        *d = *b;
        return TRUE;
    }
    if (eb) {
        *d = *a;
        return TRUE;
    }
    *d = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
          std::max(a->bottom, b->bottom)};
    return TRUE;
}
// Cuts only when b spans a completely in one direction and reaches one of its edges in the other.
// {0,0,10,10} minus {6,-1,20,11} gives {0,0,6,10}, while a hole in the middle or a bitten corner
// leaves a unchanged. If b covers a, the left edge moves to the right one and the empty result is
// stored as zeros with FALSE.
BOOL SubtractRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    // Only a rectangle that remains a rectangle shrinks.
    RECT r = *a;
    RECT i;
    if (IntersectRect(&i, a, b)) {
        if (i.top == a->top && i.bottom == a->bottom) {
            if (i.left == a->left) r.left = i.right;
            else if (i.right == a->right) r.right = i.left;
        } else if (i.left == a->left && i.right == a->right) {
            if (i.top == a->top) r.top = i.bottom;
            else if (i.bottom == a->bottom) r.bottom = i.top;
        }
    }
    if (IsRectEmpty(&r)) {
        *d = {0, 0, 0, 0};
        return FALSE;
    }
    *d = r;
    return TRUE;
}
// The right and bottom edges are outside, so a point on the border of two adjoining rectangles
// belongs to just one of them.
BOOL PtInRect(const RECT* r, POINT p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// The product of two ints always fits in 64 bits. Adding half the divisor before dividing does the
// rounding: 5 * 1 / 2 is (5 + 1) / 2 = 3, and -5 gives -3. A zero divisor and a result outside int
// both return -1, which callers cannot tell from a true -1.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long p = (long long)a * b;
    // Rounds half away from zero, as Windows does.
    long long q = (p >= 0) == (c > 0) ? (std::llabs(p) + std::llabs((long long)c) / 2) / std::llabs((long long)c)
                                       : -((std::llabs(p) + std::llabs((long long)c) / 2) / std::llabs((long long)c));
    if (q > INT32_MAX || q < INT32_MIN) return -1;
    return int(q);
}

// ---- objects ----------------------------------------------------------------------------

HGDIOBJ GetStockObject(int i) {
    KVO_GDI_LOCK();
    auto o = stockObject(i);
    return o ? o->handle : nullptr;
}

DWORD GetObjectType(HGDIOBJ h) {
    KVO_GDI_LOCK();
    auto o = find(h);
    if (!o) return 0;
    switch (o->kind) {
    case Kind::Pen: return static_cast<Pen*>(o.get())->extended ? OBJ_EXTPEN : OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::DC: {
        auto* dc = static_cast<DC*>(o.get());
        // A printer DC records its pages through emf as well, so print has to be checked to keep
        // it from being reported as a metafile DC.
        if (dc->emf && !dc->print) return OBJ_ENHMETADC;
        return dc->memory ? OBJ_MEMDC : OBJ_DC;
    }
    case Kind::Icon: return 0;  // icons belong to the window system on Windows
    case Kind::EnhMetaFile: return OBJ_ENHMETAFILE;
    }
    return 0;
}

// DCs, icons and metafiles are refused here. Stock objects and system colour brushes report
// success but stay valid, so code that deletes every handle it was given does no harm to shared
// ones.
BOOL DeleteObject(HGDIOBJ h) {
    KVO_GDI_LOCK();
    auto o = find(h);
    if (!o || o->kind == Kind::DC || o->kind == Kind::Icon || o->kind == Kind::EnhMetaFile) return FALSE;
    if (o->stock) return TRUE;
    if (o->kind == Kind::Brush && static_cast<Brush*>(o.get())->sysColor) return TRUE;
    emfObjectDeleted(h);
    // An object no DC holds is removed at once by the sweep. One that is still selected keeps its
    // handle and remains usable, and the caller gets TRUE in either case.
    o->pendingDelete = true;
    collectPending();
    return TRUE;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    KVO_GDI_LOCK();
    int dash = style & PS_STYLE_MASK;
    // PS_USERSTYLE needs an array of dash lengths, which this call has no argument for.
    if (dash > PS_ALTERNATE || dash == PS_USERSTYLE) return nullptr;
    auto p = std::make_shared<Pen>();
    p->style = UINT(style);
    p->width = std::max(0, width);
    p->color = color;
    // Wide cosmetic pens draw solid lines.
    if (p->width > 1 && dash >= PS_DASH && dash <= PS_DASHDOTDOT) p->style = (p->style & ~PS_STYLE_MASK) | PS_SOLID;
    return static_cast<HPEN>(insert(p));
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
    if (!lp) return nullptr;
    return CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD, const DWORD*) {
    KVO_GDI_LOCK();
    if (!lb) return nullptr;
    auto p = std::make_shared<Pen>();
    p->style = style;
    // Capped while still unsigned, so a huge width cannot turn negative in the conversion to int.
    p->width = int(std::min<DWORD>(width, 10000));
    p->color = lb->lbStyle == BS_NULL ? 0 : lb->lbColor;
    // A null brush makes a pen that draws nothing; the style bits outside the line style are kept.
    if (lb->lbStyle == BS_NULL) p->style = (style & ~PS_STYLE_MASK) | PS_NULL;
    p->extended = true;
    return static_cast<HPEN>(insert(p));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    KVO_GDI_LOCK();
    auto b = std::make_shared<Brush>();
    b->color = color & 0x00FFFFFF;
    return static_cast<HBRUSH>(insert(b));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    KVO_GDI_LOCK();
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
    auto b = std::make_shared<Brush>();
    b->style = BS_HATCHED;
    b->color = color & 0x00FFFFFF;
    b->hatch = ULONG_PTR(hatch);
    return static_cast<HBRUSH>(insert(b));
}

// The brush gets its own copy of the pixels, so later drawing into the bitmap or deleting it does
// not change the pattern.
HBRUSH CreatePatternBrush(HBITMAP hbm) {
    KVO_GDI_LOCK();
    auto src = get<Bitmap>(hbm, Kind::Bitmap);
    if (!src) return nullptr;
    src->pullFromDib();
    auto copy = makeBitmap(src->width, src->height, src->bitsPixel);
    cairo_t* cr = cairo_create(copy->surface);
    cairo_set_source_surface(cr, src->surface, 0, 0);
    // SOURCE replaces the destination pixels, alpha included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto b = std::make_shared<Brush>();
    b->style = BS_PATTERN;
    b->pattern = copy;
    // Kept so that GetObjectW can hand the bitmap handle back in lbHatch; the painted pattern is
    // the copy.
    b->hatch = reinterpret_cast<ULONG_PTR>(hbm);
    return static_cast<HBRUSH>(insert(b));
}

// The meaning of lbHatch depends on the style: a hatch number for BS_HATCHED, a bitmap handle for
// BS_PATTERN. BS_NULL makes a new object, not the stock one, so it can really be deleted. Other
// styles return null.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return nullptr;
    switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_HATCHED: return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    case BS_NULL: {
        KVO_GDI_LOCK();
        auto b = std::make_shared<Brush>();
        b->style = BS_NULL;
        return static_cast<HBRUSH>(insert(b));
    }
    default: return nullptr;
    }
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
    KVO_GDI_LOCK();
    if (!lf) return nullptr;
    return static_cast<HFONT>(insert(makeFont(*lf)));
}

HFONT CreateFontW(int height, int width, int esc, int orient, int weight, DWORD italic, DWORD underline,
                  DWORD strike, DWORD charset, DWORD outPrec, DWORD clipPrec, DWORD quality, DWORD pitch,
                  LPCWSTR face) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = esc;
    lf.lfOrientation = orient;
    lf.lfWeight = weight;
    // Compared with zero rather than just narrowed, since a flag value of 256 would be cut to 0 in
    // a BYTE.
    lf.lfItalic = BYTE(italic != 0);
    lf.lfUnderline = BYTE(underline != 0);
    lf.lfStrikeOut = BYTE(strike != 0);
    lf.lfCharSet = BYTE(charset);
    lf.lfOutPrecision = BYTE(outPrec);
    lf.lfClipPrecision = BYTE(clipPrec);
    lf.lfQuality = BYTE(quality);
    lf.lfPitchAndFamily = BYTE(pitch);
    // The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so a longer
    // name is cut and still terminated.
    if (face) std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

int GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
    KVO_GDI_LOCK();
    auto o = find(h);
    if (!o) return 0;
    // With no buffer the answer is the size needed. A buffer that is too small gets nothing and
    // returns 0, except that a font fills it with as much of its LOGFONTW as fits and returns that
    // length.
    auto out = [&](const void* src, int size) {
        if (!pv) return size;
        if (c < size) {
            // Windows copies the part that fits of fonts and bitmaps only.
            if (o->kind != Kind::Font || c <= 0) return 0;
            size = c;
        }
        std::memcpy(pv, src, std::size_t(size));
        return size;
    };
    switch (o->kind) {
    case Kind::Pen: {
        auto* p = static_cast<Pen*>(o.get());
        LOGPEN lp{p->style, {p->width, 0}, p->color};
        return out(&lp, sizeof lp);
    }
    case Kind::Brush: {
        auto* b = static_cast<Brush*>(o.get());
        LOGBRUSH lb{b->style, b->color, b->hatch};
        return out(&lb, sizeof lb);
    }
    case Kind::Font: {
        auto* f = static_cast<Font*>(o.get());
        return out(&f->lf, sizeof f->lf);
    }
    case Kind::Bitmap: {
        auto* b = static_cast<Bitmap*>(o.get());
        BITMAP bm{};
        bm.bmWidth = b->width;
        bm.bmHeight = b->height;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = WORD(b->bitsPixel);
        // Rows without DIB memory are reported as padded to 16 bits: 17 pixels at 1 bit give (17 +
        // 15) / 16 * 2 = 4 bytes.
        bm.bmWidthBytes = b->dibBits ? b->dibStride : ((b->width * b->bitsPixel + 15) / 16) * 2;
        bm.bmBits = b->dibBits;
        // The longer structure is returned only to a caller whose buffer has room for it. A size
        // query without a buffer gets the size of BITMAP, even for a DIB section.
        if (b->dibBits && pv && c >= int(sizeof(DIBSECTION))) {
            DIBSECTION ds{};
            ds.dsBm = bm;
            ds.dsBmih = b->dibHeader;
            std::memcpy(pv, &ds, sizeof ds);
            return sizeof ds;
        }
        return out(&bm, sizeof bm);
    }
    default: return 0;
    }
}

// ---- regions --------------------------------------------------------------------------

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
    KVO_GDI_LOCK();
    auto r = std::make_shared<Region>();
    // The corners may come in any order. A rectangle without area yields a valid handle to a
    // region with no rectangles, which is how an empty region is represented.
    RECT rc{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    if (!IsRectEmpty(&rc)) r->rects.push_back(rc);
    return static_cast<HRGN>(insert(r));
}

HRGN CreateRectRgnIndirect(const RECT* r) {
    if (!r) return nullptr;
    return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}

BOOL SetRectRgn(HRGN h, int l, int t, int r, int b) {
    KVO_GDI_LOCK();
    auto rg = get<Region>(h, Kind::Region);
    if (!rg) return FALSE;
    rg->rects.clear();
    RECT rc{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    if (!IsRectEmpty(&rc)) rg->rects.push_back(rc);
    return TRUE;
}

// Returns the kind of the result, or ERROR with dst unchanged if a needed handle or the mode is
// invalid. dst must already exist as a region.
int CombineRgn(HRGN dst, HRGN s1, HRGN s2, int mode) {
    KVO_GDI_LOCK();
    auto d = get<Region>(dst, Kind::Region);
    auto a = get<Region>(s1, Kind::Region);
    if (!d || !a) return ERROR;
    // Handled before s2 is looked up, because a copy has no second source and s2 may be null.
    if (mode == RGN_COPY) {
        d->rects = a->rects;
        return regionKind(d->rects);
    }
    auto b = get<Region>(s2, Kind::Region);
    if (!b) return ERROR;
    std::vector<RECT> r;
    switch (mode) {
    case RGN_AND: r = rectsIntersect(a->rects, b->rects); break;
    case RGN_OR: r = rectsUnion(a->rects, b->rects); break;
    case RGN_DIFF: r = rectsSubtract(a->rects, b->rects); break;
    // The two differences cannot overlap, so the union simply joins them.
    case RGN_XOR: r = rectsUnion(rectsSubtract(a->rects, b->rects), rectsSubtract(b->rects, a->rects)); break;
    default: return ERROR;
    }
    // The result was built in a separate list, so dst may be the same region as s1 or s2.
    d->rects = std::move(r);
    return regionKind(d->rects);
}

int OffsetRgn(HRGN h, int x, int y) {
    KVO_GDI_LOCK();
    auto r = get<Region>(h, Kind::Region);
    if (!r) return ERROR;
    for (auto& rc : r->rects) OffsetRect(&rc, x, y);
    return regionKind(r->rects);
}

// An empty region gives an all-zero box together with NULLREGION.
int GetRgnBox(HRGN h, LPRECT out) {
    KVO_GDI_LOCK();
    auto r = get<Region>(h, Kind::Region);
    if (!r || !out) return ERROR;
    *out = boundsOf(r->rects);
    return regionKind(r->rects);
}

BOOL PtInRegion(HRGN h, int x, int y) {
    KVO_GDI_LOCK();
    auto r = get<Region>(h, Kind::Region);
    if (!r) return FALSE;
    for (auto& rc : r->rects)
        if (PtInRect(&rc, POINT{x, y})) return TRUE;
    return FALSE;
}

// Only a shared area counts: a rectangle that just touches the region, or is itself empty, returns
// FALSE.
BOOL RectInRegion(HRGN h, const RECT* rc) {
    KVO_GDI_LOCK();
    auto r = get<Region>(h, Kind::Region);
    if (!r || !rc) return FALSE;
    return rectsIntersect(r->rects, {*rc}).empty() ? FALSE : TRUE;
}

// The same area can be cut into different rectangles, so the lists are not compared directly; the
// regions are equal when neither has anything left outside the other. Two empty regions are equal.
BOOL EqualRgn(HRGN h1, HRGN h2) {
    KVO_GDI_LOCK();
    auto a = get<Region>(h1, Kind::Region);
    auto b = get<Region>(h2, Kind::Region);
    if (!a || !b) return FALSE;
    return rectsSubtract(a->rects, b->rects).empty() && rectsSubtract(b->rects, a->rects).empty();
}

}  // extern "C"

namespace kvo::gdi {
HBRUSH createSystemBrush(COLORREF color) {
    KVO_GDI_LOCK();
    auto b = std::make_shared<detail::Brush>();
    b->color = color & 0x00FFFFFF;
    // The mark makes DeleteObject report success and leave the brush in place. It is separate from
    // the stock mark, so objectCount does not skip the brush on its account.
    b->sysColor = true;
    return static_cast<HBRUSH>(detail::insert(b));
}

std::size_t liveObjectCount() {
    KVO_GDI_LOCK();
    return detail::objectCount();
}
}  // namespace kvo::gdi
