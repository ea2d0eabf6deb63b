// Enhanced metafiles inside the drawing library: the record builder, the
// recording side of a metafile DC, the metafile object and the checks that
// bytes from outside pass before anything plays them.
#pragma once

#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "gdi_internal.h"

namespace kvo::gdi::detail {

// ---- little-endian bytes -----------------------------------------------------------------
inline std::uint32_t readU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
inline std::int32_t readI32(const std::uint8_t* p) { return std::int32_t(readU32(p)); }
inline std::uint16_t readU16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// One record: type and size first; finish() pads to 4 bytes and fills the size in.
class RecordWriter {
public:
    explicit RecordWriter(DWORD type) {
        u32(type);
        u32(0);
    }
    RecordWriter& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) data_.push_back(std::uint8_t(v >> (8 * i)));
        return *this;
    }
    RecordWriter& i32(std::int32_t v) { return u32(std::uint32_t(v)); }
    RecordWriter& u16(std::uint16_t v) {
        data_.push_back(std::uint8_t(v));
        data_.push_back(std::uint8_t(v >> 8));
        return *this;
    }
    RecordWriter& u8(std::uint8_t v) {
        data_.push_back(v);
        return *this;
    }
    RecordWriter& f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    RecordWriter& rect(const RECT& r) { return i32(r.left).i32(r.top).i32(r.right).i32(r.bottom); }
    RecordWriter& point(POINT p) { return i32(p.x).i32(p.y); }
    // UTF-16LE code units (characters beyond the BMP become surrogate pairs).
    RecordWriter& utf16(std::wstring_view s);
    RecordWriter& bytes(const void* p, std::size_t n) {
        auto* b = static_cast<const std::uint8_t*>(p);
        data_.insert(data_.end(), b, b + n);
        return *this;
    }
    void align() {
        while (data_.size() % 4) data_.push_back(0);
    }
    std::size_t size() const { return data_.size(); }
    std::vector<std::uint8_t> finish() {
        align();
        auto n = std::uint32_t(data_.size());
        for (int i = 0; i < 4; ++i) data_[4 + i] = std::uint8_t(n >> (8 * i));
        return std::move(data_);
    }

private:
    std::vector<std::uint8_t> data_;
};

std::wstring fromUtf16(const std::uint8_t* p, std::size_t units);
std::size_t utf16Units(std::wstring_view s);

// ---- the metafile object -------------------------------------------------------------------
struct EnhMetaFile : Object {
    EnhMetaFile() : Object(Kind::EnhMetaFile) {}
    std::vector<std::uint8_t> bytes;  // a whole, checked file
};
// Checks the framing of EMF bytes (header, every record inside the data and
// 4-byte aligned, an EOF record); the length of the metafile in *length.
bool checkEmf(const std::uint8_t* data, std::size_t size, std::size_t* length);
HENHMETAFILE makeEnhMetaFile(std::vector<std::uint8_t> bytes);

// ---- devices ------------------------------------------------------------------------------------
std::shared_ptr<const DeviceProfile> printerProfile();

// ---- recording -------------------------------------------------------------------------------
// The state a player of the records written so far is in; the recorder
// compares the DC with it before each drawing record and writes only changes.
struct EmfPlayerState {
    DWORD pen = ENHMETA_STOCK_OBJECT | BLACK_PEN;
    DWORD brush = ENHMETA_STOCK_OBJECT | WHITE_BRUSH;
    DWORD font = ENHMETA_STOCK_OBJECT | SYSTEM_FONT;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int polyFillMode = ALTERNATE;
    int rop2 = R2_COPYPEN;
    std::optional<std::vector<RECT>> clip;
    POINT pos{0, 0};
};

// Records in the device units of the reference device: the DC's mapping is
// applied while recording, so the records need no mapping mode of their own.
class EmfRecorder {
public:
    EmfRecorder(std::shared_ptr<const DeviceProfile> reference, std::optional<RECT> frame, std::wstring description);
    ~EmfRecorder();
    EmfRecorder(const EmfRecorder&) = delete;
    EmfRecorder& operator=(const EmfRecorder&) = delete;

    enum Uses : unsigned { UsesPen = 1, UsesBrush = 2, UsesFont = 4, UsesPos = 8 };

    // Drawing calls, coordinates already in device units.
    void lineTo(DC& dc, POINT to);
    void poly(DC& dc, DWORD type16, DWORD type32, const std::vector<POINT>& pts, unsigned uses);
    void polyPolyline(DC& dc, const std::vector<POINT>& pts, const std::vector<DWORD>& counts);
    void box(DC& dc, DWORD type, const RECT& r);  // Rectangle, Ellipse
    void roundRect(DC& dc, const RECT& r, SIZE corner);
    void arc(DC& dc, DWORD type, const RECT& r, POINT start, POINT end);
    void pixel(DC& dc, POINT p, COLORREF color);
    void fillRect(DC& dc, const RECT& r, const Brush& brush);
    void patBlt(DC& dc, const RECT& r, DWORD rop);
    // Source pixels as top-down 0x00RRGGBB rows of w x h.
    void stretchBits(DC& dc, const RECT& dst, int w, int h, const std::vector<std::uint32_t>& rgb, DWORD rop);
    void text(DC& dc, POINT ref, UINT options, const RECT* rect, std::wstring_view s, const std::vector<INT>& dx);
    void saveDC();
    void restoreDC(int relative);  // < 0
    void objectDeleted(HGDIOBJ h);

    // Header, records and EOF.
    std::vector<std::uint8_t> finish() const;
    const DeviceProfile& reference() const { return *reference_; }

private:
    struct Entry {
        DWORD type;
        std::vector<std::uint8_t> body;  // the create record after the object index
        std::set<HGDIOBJ> handles;       // none: made for one drawing call
    };
    void emit(RecordWriter&& w);
    void patternBlt(const RECT& r, DWORD rop);
    void addBounds(RECT r);  // device units, right and bottom outside
    void sync(DC& dc, unsigned uses);
    void syncClip(DC& dc);
    void select(DWORD& current, DWORD wanted);
    DWORD penObject(DC& dc);
    DWORD brushObject(DC& dc, const Brush& b, HGDIOBJ handle);
    DWORD fontObject(DC& dc);
    DWORD object(DWORD type, std::vector<std::uint8_t> body, HGDIOBJ handle);
    bool inUse(DWORD index) const;
    void collect();

    std::shared_ptr<const DeviceProfile> reference_;
    std::optional<RECT> frame_;
    std::wstring description_;
    std::vector<std::uint8_t> records_;
    DWORD recordCount_ = 0;
    DWORD maxHandle_ = 0;
    std::optional<RECT> bounds_;
    std::map<DWORD, Entry> objects_;
    EmfPlayerState player_;
    std::vector<EmfPlayerState> saved_;
};

// DeleteObject tells every live recorder, so that their handle tables free the slot.
void emfObjectDeleted(HGDIOBJ h);
std::shared_ptr<DC> newMetaDC(std::shared_ptr<const DeviceProfile> reference, std::optional<RECT> frame,
                              std::wstring description);

}  // namespace kvo::gdi::detail
