// Enhanced-metafile handles: creating and closing a metafile DC, the bytes in
// and out, copies to files, the header and the description.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "emf_internal.h"
#include "kvo/win/codepage.h"
#include "kvo/win/error.h"

namespace kvo::gdi::detail {

namespace {

// Files written at CloseEnhMetaFile, by metafile DC.
std::map<HDC, std::filesystem::path>& pendingFiles() {
    // The map is never destroyed, so it remains usable while other static objects are torn down at
    // exit.
    static auto* files = new std::map<HDC, std::filesystem::path>;
    return *files;
}

bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closed before the stream is tested, so that an error while flushing the last bytes is
    // reported as well.
    out.close();
    return bool(out);
}

std::shared_ptr<EnhMetaFile> metafileOf(HENHMETAFILE h) { return get<EnhMetaFile>(h, Kind::EnhMetaFile); }

constexpr std::size_t kHeaderMin = 88;  // the header without its later extensions
constexpr std::size_t kMaxEmfBytes = std::size_t(1) << 28;

}  // namespace

// Checks bytes from outside before they become a handle. The header and description getters read
// their offsets without further tests, so they depend on this check for such data. The minimum
// size comes first because it covers the fixed fields read below.
bool checkEmf(const std::uint8_t* data, std::size_t size, std::size_t* length) {
    if (!data || size < kHeaderMin || size > kMaxEmfBytes) return false;
    if (readU32(data) != EMR_HEADER || readU32(data + 40) != ENHMETA_SIGNATURE) return false;
    std::uint32_t headerSize = readU32(data + 4);
    std::uint32_t total = readU32(data + 48);
    if (headerSize < kHeaderMin || headerSize % 4 || headerSize > size || total > size || total < headerSize)
        return false;
    std::uint32_t nDesc = readU32(data + 60), offDesc = readU32(data + 64);
    // nDesc counts 16-bit characters. Dividing the room left by two avoids the overflow that
    // doubling nDesc could cause, and offDesc is compared first so that the subtraction cannot
    // wrap.
    if (nDesc && (offDesc < kHeaderMin || offDesc > headerSize || nDesc > (headerSize - offDesc) / 2)) return false;
    std::size_t at = headerSize;
    while (at + 8 <= total) {
        std::uint32_t type = readU32(data + at), n = readU32(data + at + 4);
        // A size below 8 would not even cover the record's own type and size, and a size of 0
        // would keep the loop in place for ever.
        if (n < 8 || n % 4 || n > total - at) return false;
        at += n;
        if (type == EMR_EOF) {
            // The length ends with the EMR_EOF record. Bytes after it are not counted, and data
            // without such a record is rejected.
            if (length) *length = at;
            return true;
        }
    }
    return false;
}

// Performs no checks, so callers must pass a complete metafile.
HENHMETAFILE makeEnhMetaFile(std::vector<std::uint8_t> bytes) {
    auto m = std::make_shared<EnhMetaFile>();
    m->bytes = std::move(bytes);
    return static_cast<HENHMETAFILE>(insert(m));
}

}  // namespace kvo::gdi::detail

using namespace kvo::gdi::detail;

extern "C" {

HDC CreateEnhMetaFileW(HDC ref, LPCWSTR file, const RECT* frame, LPCWSTR desc) {
    KVO_GDI_LOCK();
    std::shared_ptr<const DeviceProfile> profile;
    if (ref) {
        auto rdc = getDC(ref);
        if (!rdc) return nullptr;
        // The profile is shared and not borrowed, so the reference DC may be deleted while the
        // metafile is still being recorded.
        profile = rdc->device;
    }
    if (!profile) profile = std::make_shared<DeviceProfile>(screenProfile());
    // The description is "application\0picture\0\0"; keep it with its terminators.
    std::wstring description;
    if (desc) {
        // Counts up to the two zeros in a row that end the text: "App\0Pic\0\0" gives n = 7, and
        // the 9 characters stored include both. The limit of 4096 stops the scan if they are
        // missing.
        std::size_t n = 0;
        while (n < 4096 && (desc[n] || desc[n + 1])) ++n;
        description.assign(desc, n + 2);
    }
    std::filesystem::path path;
    if (file) {
        path = kvo::win::toUtf8(file);
        // Created now, as Windows does, so that a bad path fails here.
        std::ofstream probe(path, std::ios::binary | std::ios::trunc);
        if (!probe) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return nullptr;
        }
    }
    std::optional<RECT> frameRect;
    if (frame) frameRect = *frame;
    auto dc = newMetaDC(std::move(profile), frameRect, std::move(description));
    auto h = static_cast<HDC>(insert(dc));
    if (file) pendingFiles()[h] = path;
    return h;
}

HENHMETAFILE CloseEnhMetaFile(HDC h) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    // A DC can have a recorder and still belong to printing; those are not closed here.
    if (!dc || !dc->emf || dc->print) return nullptr;
    auto bytes = dc->emf->finish();
    std::optional<std::filesystem::path> file;
    if (auto it = pendingFiles().find(h); it != pendingFiles().end()) {
        file = it->second;
        // Removed along with the DC; otherwise a later DC that got the same handle value would
        // inherit the path.
        pendingFiles().erase(it);
    }
    DeleteDC(h);
    // By now the DC is gone, so a failed write also loses the recording.
    if (file && !writeFile(*file, bytes)) return nullptr;
    return makeEnhMetaFile(std::move(bytes));
}

BOOL DeleteEnhMetaFile(HENHMETAFILE h) {
    KVO_GDI_LOCK();
    if (!metafileOf(h)) return FALSE;
    erase(h);
    return TRUE;
}

UINT GetEnhMetaFileBits(HENHMETAFILE h, UINT size, LPBYTE out) {
    KVO_GDI_LOCK();
    auto m = metafileOf(h);
    if (!m) return 0;
    auto n = UINT(m->bytes.size());
    // A null buffer asks for the size. A buffer that is too small gets nothing, not a part.
    if (!out) return n;
    if (size < n) return 0;
    std::memcpy(out, m->bytes.data(), n);
    return n;
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
    KVO_GDI_LOCK();
    std::size_t length = 0;
    if (!checkEmf(data, size, &length)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // Copies only the checked length, so bytes after the final record are left behind.
    return makeEnhMetaFile(std::vector<std::uint8_t>(data, data + length));
}

UINT GetEnhMetaFileHeader(HENHMETAFILE h, UINT size, LPENHMETAHEADER out) {
    KVO_GDI_LOCK();
    auto m = metafileOf(h);
    if (!m) return 0;
    // The stored header size also covers the description and later extensions, so it may exceed
    // the structure; the smaller of the two is copied.
    UINT n = std::min<UINT>(readU32(m->bytes.data() + 4), sizeof(ENHMETAHEADER));
    if (!out) return n;
    if (size < n) return 0;
    // Little-endian on every platform we build for; older, shorter headers leave the rest zero.
    std::memset(out, 0, std::min<std::size_t>(size, sizeof(ENHMETAHEADER)));
    std::memcpy(out, m->bytes.data(), n);
    return n;
}

UINT GetEnhMetaFileDescriptionW(HENHMETAFILE h, UINT cch, LPWSTR out) {
    KVO_GDI_LOCK();
    auto m = metafileOf(h);
    if (!m) return GDI_ERROR;
    const std::uint8_t* d = m->bytes.data();
    std::uint32_t n = readU32(d + 60), off = readU32(d + 64);
    if (!n) return 0;
    std::wstring text = fromUtf16(d + off, n);
    if (!out) return UINT(text.size());
    // A short buffer gets the beginning of the text. No terminator is added beyond those stored
    // with the description.
    UINT copy = std::min<UINT>(cch, UINT(text.size()));
    std::copy_n(text.begin(), copy, out);
    return copy;
}

HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE h, LPCWSTR file) {
    KVO_GDI_LOCK();
    auto m = metafileOf(h);
    if (!m) return nullptr;
    if (file && !writeFile(kvo::win::toUtf8(file), m->bytes)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    // The new handle gets its own copy of the bytes, so either one can be deleted without
    // affecting the other. Without a file name this is the only effect.
    return makeEnhMetaFile(m->bytes);
}

HENHMETAFILE GetEnhMetaFileW(LPCWSTR name) {
    if (!name) return nullptr;
    std::ifstream in(std::filesystem::path(kvo::win::toUtf8(name)), std::ios::binary);
    if (!in) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    char buf[65536];
    // The last block is usually short, and then read reports failure; gcount tells that it still
    // holds data.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buf, buf + in.gcount());
        if (bytes.size() > (std::size_t(1) << 28)) return nullptr;
    }
    // The size limit in the loop keeps this conversion to UINT exact. The checks and the lock are
    // left to the function called.
    return SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
}

UINT GetWinMetaFileBits(HENHMETAFILE, UINT, LPBYTE, INT, HDC) { return 0; }

}  // extern "C"
