// The resource image: identifiers, parsing (views and owned copies),
// language choice, string blocks, the builder, and reading the image out of
// an ELF64 module file.
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "kvo/win/codepage.h"
#include "kvo/win/resource.h"
#include "resource_bytes.h"

namespace kvo::res {

using detail::ByteReader;
using detail::ByteWriter;

namespace {

// Turns resource bytes into a list of entries that can be looked up, and writes such bytes.
// Parsing checks header, table, names and string blocks up front, so that stringView can later
// walk a block without bounds checks. Entries hold spans into the image bytes, which either stay
// with the caller (view) or are held in shared storage (parse, fromFile). The builder collects
// resources and strings, and build groups strings into blocks of 16, sorts the entries and writes
// header, table, name pool and data in that order. Offsets inside an image count from that image's
// own first byte.
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kEntrySize = 20;
// Set in an identifier when the low 31 bits are the offset of a name; clear when the value is an
// ordinal.
constexpr std::uint32_t kNameFlag = 0x80000000u;
constexpr std::size_t kMaxNameLength = 256;
constexpr WORD kStringType = 6;
constexpr std::size_t kStringsPerBlock = 16;

// Resource names are matched case-insensitively; like Windows we keep them
// upper-case. Only ASCII letters fold: the answer must not depend on the
// process locale.
std::wstring upper(std::wstring_view s) {
    std::wstring r(s);
    for (auto& c : r)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return r;
}

}  // namespace

// ---- ResId ------------------------------------------------------------------

ResId::ResId(LPCWSTR p) {
    if (IS_INTRESOURCE(p)) {
        ordinal_ = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(p));
        return;
    }
    std::wstring_view s(p);
    // A string such as "#123" means ordinal 123. "#12a" has a non-digit and "#70000" exceeds
    // 0xFFFF, so both stay names; a lone "#" does too.
    if (s.size() > 1 && s[0] == L'#') {
        unsigned long v = 0;
        bool digits = true;
        for (wchar_t c : s.substr(1)) {
            // Testing v before the multiplication stops long digit runs from overflowing it.
            if (c < L'0' || c > L'9' || v > 0xFFFF) {
                digits = false;
                break;
            }
            v = v * 10 + static_cast<unsigned long>(c - L'0');
        }
        if (digits && v <= 0xFFFF) {
            ordinal_ = static_cast<WORD>(v);
            return;
        }
    }
    name_ = upper(s);
}

ResId ResId::named(std::wstring_view name) {
    ResId r;
    r.name_ = upper(name);
    return r;
}

std::string ResId::toString() const {
    if (!isName()) {
        std::string s = std::to_string(ordinal_);
        s.insert(s.begin(), '#');
        return s;
    }
    return kvo::win::toUtf8(name_);
}

bool ResId::operator<(const ResId& o) const {
    // Ordinals sort before names. build writes its table in this order.
    if (isName() != o.isName()) return !isName();
    if (!isName()) return ordinal_ < o.ordinal_;
    return name_ < o.name_;
}

// ---- parsing ----------------------------------------------------------------

namespace {

ResId readIdent(std::span<const std::byte> image, std::uint32_t v) {
    if (!(v & kNameFlag)) {
        if (v > 0xFFFF) throw ResourceError("resource image: ordinal out of range");
        return ResId(static_cast<WORD>(v));
    }
    // A separate reader over the whole image leaves the caller's table position alone, as the
    // offset counts from the image start.
    ByteReader r(image, "resource image name");
    r.seek(v & ~kNameFlag);
    std::wstring name = r.str();
    if (name.empty() || name.size() > kMaxNameLength) r.fail("bad name length");
    return ResId::named(name);
}

// Proves that the block is exactly 16 counted strings. stringView relies on it when it follows the
// counts without checking them.
void checkStringBlock(std::span<const std::byte> data) {
    ByteReader r(data, "string block");
    for (std::size_t i = 0; i < kStringsPerBlock; ++i) (void)r.str();
    if (r.remaining() != 0) r.fail("trailing bytes");
}

bool sameKey(const ResourceEntry& e, const ResId& type, const ResId& name) {
    return e.type == type && e.name == name;
}

}  // namespace

// Appends the entries of the images found one after another in the span. Throws ResourceError at
// the first bad one; view and parse then discard the half-filled object.
void ResourceImage::parseInto(std::span<const std::byte> bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        // Images in one section start 16-aligned; the gap is zero fill.
        if (off % 16) {
            // Rounds up to the next multiple of 16: 40 becomes (40 + 15) / 16 * 16 = 48.
            off = (off + 15) / 16 * 16;
            continue;
        }
        auto rest = bytes.subspan(off);
        // A tail of zeros is section padding; without this stop it would be parsed as another
        // header.
        if (std::all_of(rest.begin(), rest.end(), [](std::byte b) { return b == std::byte{0}; })) break;

        ByteReader h(rest, "resource image");
        if (h.u32() != kMagic) h.fail("bad magic");
        std::uint16_t version = h.u16();
        if (version != kVersion)
            throw ResourceError("resource image: version " + std::to_string(version) + " not supported (expected " +
                                std::to_string(kVersion) + ")");
        std::size_t headerSize = h.u16();
        std::size_t total = h.u32();
        std::size_t count = h.u32();
        std::size_t table = h.u32();
        (void)h.u32();
        if (headerSize < kHeaderSize || total < headerSize || total > rest.size()) h.fail("bad image size");
        auto image = rest.first(total);
        // The bound on table comes first so that total - table cannot wrap, and the division
        // avoids overflow in count * kEntrySize. With total 100 and table 24, (100 - 24) / 20
        // allows 3 entries.
        if (table < headerSize || table > total || count > (total - table) / kEntrySize) h.fail("bad entry table");

        // Fresh for each image: a repeated key is an error within one image but allowed across
        // images.
        std::set<std::tuple<ResId, ResId, WORD>> seen;
        ByteReader t(image, "resource entry table");
        t.seek(table);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t type = t.u32();
            std::uint32_t name = t.u32();
            WORD lang = t.u16();
            (void)t.u16();
            std::size_t dataOff = t.u32();
            std::size_t dataSize = t.u32();
            // Offsets must be 4-aligned because stringView reads the text in place as wchar_t.
            if (dataOff % 4 || dataOff > total || dataSize > total - dataOff) t.fail("data out of range");
            ResourceEntry e{readIdent(image, type), readIdent(image, name), lang, image.subspan(dataOff, dataSize)};
            if (!seen.insert({e.type, e.name, e.language}).second) t.fail("duplicate entry");
            if (!e.type.isName() && e.type.ordinal() == kStringType) {
                // String ids up to 0xFFFF map to blocks 1 to (0xFFFF >> 4) + 1 = 4096, so
                // stringView could never reach any other block number.
                if (e.name.isName() || e.name.ordinal() == 0 || e.name.ordinal() > 4096) t.fail("bad string block id");
                checkStringBlock(e.data);
            }
            // Later images of the same section come after: lookups take the
            // first match, so an earlier definition wins.
            entries_.push_back(std::move(e));
        }
        off += total;
    }
}

ResourceImage ResourceImage::view(std::span<const std::byte> bytes) {
    // String views hand out wchar_t pointers into the image: it must be
    // 4-aligned. Otherwise fall back to an aligned copy.
    if (reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(wchar_t))
        return parse(std::vector<std::byte>(bytes.begin(), bytes.end()));
    // The entries point into the caller's bytes, which must outlive this image and its copies.
    ResourceImage img;
    img.parseInto(bytes);
    return img;
}

ResourceImage ResourceImage::parse(std::vector<std::byte> bytes) {
    ResourceImage img;
    // Stored before parsing because the entries point into it. The shared pointer keeps the buffer
    // at one address when the image is copied or moved.
    img.storage_ = std::make_shared<const std::vector<std::byte>>(std::move(bytes));
    img.parseInto(*img.storage_);
    return img;
}

// ---- lookup -----------------------------------------------------------------

const ResourceEntry* ResourceImage::find(const ResId& type, const ResId& name, std::optional<WORD> language) const {
    // A nonzero language must match exactly, with no fallback. Zero is handled like no language at
    // all.
    if (language && *language != 0) {
        for (const auto& e : entries_)
            if (e.language == *language && sameKey(e, type, name)) return &e;
        return nullptr;
    }
    // Neutral, then the user and system defaults, then English (US), then
    // whatever language is there with the lowest id.
    static constexpr std::array<WORD, 4> preferred{0x0000, 0x0400, 0x0800, 0x0409};
    const ResourceEntry* lowest = nullptr;
    // The language is the outer loop, so a better language wins over an earlier place in the
    // table.
    for (WORD want : preferred)
        for (const auto& e : entries_)
            if (e.language == want && sameKey(e, type, name)) return &e;
    for (const auto& e : entries_)
        if (sameKey(e, type, name) && (!lowest || e.language < lowest->language)) lowest = &e;
    return lowest;
}

std::optional<std::wstring_view> ResourceImage::stringView(UINT id, std::optional<WORD> language) const {
    if (id > 0xFFFF) return std::nullopt;
    // Sixteen ids share a block and blocks count from 1: id 40 is in block (40 >> 4) + 1 = 3, at
    // slot 40 & 15 = 8.
    const ResId type(kStringType), name(static_cast<WORD>((id >> 4) + 1));
    const ResourceEntry* chosen = find(type, name, language);
    if (!chosen) return std::nullopt;
    // The language is chosen by block as Windows does; when several images
    // share a section, each may hold some strings of that block.
    for (const auto& block : entries_) {
        if (block.language != chosen->language || !sameKey(block, type, name)) continue;
        // Blocks were validated when the image was parsed.
        const std::byte* p = block.data.data();
        for (UINT i = 0;; ++i) {
            std::uint32_t n;
            std::memcpy(&n, p, 4);
            p += 4;
            if (i == (id & 15)) {
                // A zero length marks a slot without text, so an empty string counts as missing
                // here and the next image is tried. The returned view points into the image and
                // has no terminator.
                if (n != 0) return std::wstring_view(reinterpret_cast<const wchar_t*>(p), n);
                break;
            }
            p += 4 * static_cast<std::size_t>(n);
        }
    }
    return std::nullopt;
}

std::optional<std::wstring> ResourceImage::loadString(UINT id, std::optional<WORD> language) const {
    auto v = stringView(id, language);
    if (!v) return std::nullopt;
    return std::wstring(*v);
}

// ---- builder ----------------------------------------------------------------

void ResourceImageBuilder::add(ResId type, ResId name, WORD language, std::vector<std::byte> data) {
    // build makes these blocks from strings_; a block added here could clash with one of them.
    if (!type.isName() && type.ordinal() == kStringType)
        throw ResourceError("string tables are added with addString");
    if (name.isName() && name.name().size() > kMaxNameLength) throw ResourceError("resource name too long");
    if (type.isName() && type.name().size() > kMaxNameLength) throw ResourceError("resource type name too long");
    if (data.size() > 0x7FFFFFFF) throw ResourceError("resource too large");
    // Last of the checks, so a refused resource leaves no key behind. The key is copied before
    // type and name are moved away below.
    if (!itemKeys_.insert({type, name, language}).second)
        throw ResourceError("duplicate resource " + type.toString() + " " + name.toString() + " language " +
                            std::to_string(language));
    items_.push_back({std::move(type), std::move(name), language, std::move(data)});
}

void ResourceImageBuilder::addString(UINT id, WORD language, std::wstring text) {
    if (id > 0xFFFF) throw ResourceError("string id " + std::to_string(id) + " out of range");
    for (wchar_t c : text)
        if (static_cast<std::uint32_t>(c) > detail::kMaxCodePoint) throw ResourceError("invalid character");
    if (!stringKeys_.insert({language, id}).second) throw ResourceError("duplicate string id " + std::to_string(id));
    strings_.push_back({id, language, std::move(text)});
}

bool ResourceImageBuilder::hasString(UINT id, WORD language) const {
    return stringKeys_.count({language, id}) != 0;
}

std::vector<std::byte> ResourceImageBuilder::build() const {
    struct Out {
        ResId type, name;
        WORD language;
        const std::vector<std::byte>* data;
    };
    // String blocks first: they are derived data owned by this call.
    std::map<std::pair<WORD, WORD>, std::array<const std::wstring*, kStringsPerBlock>> blocks;
    for (const auto& s : strings_) {
        // The same block and slot arithmetic as in stringView. A new map entry starts with 16 null
        // pointers, and those left unset become zero-length strings below.
        auto& b = blocks[{s.language, static_cast<WORD>((s.id >> 4) + 1)}];
        b[s.id & 15] = &s.text;
    }
    std::vector<std::vector<std::byte>> blockData;
    // Needed for correctness: all keeps pointers to elements of blockData, and a reallocation
    // would leave them dangling.
    blockData.reserve(blocks.size());
    std::vector<Out> all;
    for (const auto& [key, strs] : blocks) {
        ByteWriter w;
        for (const auto* s : strs) w.str(s ? std::wstring_view(*s) : std::wstring_view());
        blockData.push_back(std::move(w.bytes()));
        all.push_back({ResId(kStringType), ResId(key.second), key.first, &blockData.back()});
    }
    for (const auto& it : items_) all.push_back({it.type, it.name, it.language, &it.data});
    // Keys are unique, so the sort gives the same table whatever the order of the add calls.
    std::sort(all.begin(), all.end(), [](const Out& a, const Out& b) {
        if (!(a.type == b.type)) return a.type < b.type;
        if (!(a.name == b.name)) return a.name < b.name;
        return a.language < b.language;
    });

    ByteWriter w;
    w.u32(ResourceImage::kMagic);
    w.u16(ResourceImage::kVersion);
    w.u16(kHeaderSize);
    w.u32(0);  // total, patched below
    w.u32(static_cast<std::uint32_t>(all.size()));
    w.u32(kHeaderSize);
    w.u32(0);
    std::size_t table = w.size();
    for (std::size_t i = 0; i < all.size(); ++i)
        for (int k = 0; k < 5; ++k) w.u32(0);

    // Name pool, each distinct name once.
    std::map<std::wstring, std::uint32_t> names;
    // Returns an ordinal as is, and for a name appends its text to w on first use. Running it for
    // every entry before the data loop keeps the pool between table and data.
    auto ident = [&](const ResId& id) -> std::uint32_t {
        if (!id.isName()) return id.ordinal();
        auto [it, fresh] = names.try_emplace(id.name(), 0);
        if (fresh) {
            w.alignTo(4);
            it->second = static_cast<std::uint32_t>(w.size());
            w.str(id.name());
        }
        return kNameFlag | it->second;
    };
    std::vector<std::pair<std::uint32_t, std::uint32_t>> idents;
    for (const auto& o : all) idents.push_back({ident(o.type), ident(o.name)});

    for (std::size_t i = 0; i < all.size(); ++i) {
        w.alignTo(8);
        std::size_t dataOff = w.size();
        w.bytes(*all[i].data);
        std::size_t at = table + i * kEntrySize;
        w.patch32(at, idents[i].first);
        w.patch32(at + 4, idents[i].second);
        // Writing 32 bits also clears the unused 16 bits after the language.
        w.patch32(at + 8, all[i].language);
        w.patch32(at + 12, static_cast<std::uint32_t>(dataOff));
        w.patch32(at + 16, static_cast<std::uint32_t>(all[i].data->size()));
    }
    // Whole images are 16-aligned so that several can share one section.
    w.alignTo(16);
    // Offsets and sizes were cut to 32 bits above. The image only grows, so a final size that fits
    // means that they fitted too.
    if (w.size() > 0xFFFFFFFFu) throw ResourceError("resource image too large");
    w.patch32(8, static_cast<std::uint32_t>(w.size()));
    return std::move(w.bytes());
}

// ---- reading a module file ----------------------------------------------------

namespace {

class FileReader {
public:
    explicit FileReader(const std::filesystem::path& path) : path_(path), in_(path, std::ios::binary) {
        if (!in_) throw ResourceError(path.string() + ": cannot open");
        in_.seekg(0, std::ios::end);
        size_ = static_cast<std::uint64_t>(in_.tellg());
    }
    std::uint64_t size() const { return size_; }
    std::vector<std::byte> read(std::uint64_t off, std::uint64_t n) {
        // Comparing n with size_ - off avoids overflow in off + n, and the check precedes the
        // allocation, so no buffer is larger than the file.
        if (off > size_ || n > size_ - off) fail("reference beyond the end of the file");
        std::vector<std::byte> b(n);
        in_.seekg(static_cast<std::streamoff>(off));
        in_.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
        if (!in_) fail("read error");
        return b;
    }
    [[noreturn]] void fail(const std::string& msg) const { throw ResourceError(path_.string() + ": " + msg); }

private:
    std::filesystem::path path_;
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

// Assembles n bytes, at most 8, starting from the highest: 34 12 gives 0x1234. It does not check
// bounds; the caller makes sure that off + n lies inside b.
std::uint64_t le(const std::vector<std::byte>& b, std::size_t off, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | std::to_integer<std::uint64_t>(b[off + i]);
    return v;
}

}  // namespace

ResourceImage ResourceImage::fromFile(const std::filesystem::path& path) {
    constexpr std::uint64_t kMaxSection = 256ull << 20;
    constexpr std::uint64_t kMaxSections = 1u << 16;
    static constexpr char kSection[] = ".kvo_rsrc";

    FileReader f(path);
    if (f.size() < 4) f.fail("too short for a module or a resource image");
    auto magic = f.read(0, 4);
    if (le(magic, 0, 4) == kMagic) return parse(f.read(0, f.size()));
    if (f.size() < 64) f.fail("not an ELF64 module");
    auto eh = f.read(0, 64);
    if (!(eh[0] == std::byte{0x7f} && eh[1] == std::byte{'E'} && eh[2] == std::byte{'L'} && eh[3] == std::byte{'F'}))
        f.fail("not an ELF module");
    if (eh[4] != std::byte{2} || eh[5] != std::byte{1}) f.fail("not a little-endian ELF64 module");
    std::uint64_t shoff = le(eh, 0x28, 8);
    std::uint64_t shentsize = le(eh, 0x3A, 2);
    std::uint64_t shnum = le(eh, 0x3C, 2);
    std::uint64_t shstrndx = le(eh, 0x3E, 2);
    if (shoff == 0) f.fail("no section headers");
    if (shentsize < 64) f.fail("bad section header size");
    // Large section counts live in section 0 (ELF extended numbering).
    auto s0 = f.read(shoff, 64);
    if (shnum == 0) shnum = le(s0, 32, 8);
    if (shstrndx == 0xFFFF) shstrndx = le(s0, 40, 4);
    if (shnum == 0 || shnum > kMaxSections) f.fail("bad section count");
    if (shstrndx >= shnum) f.fail("bad section name table index");
    // Divides to stay clear of overflow and runs before the whole table is read into memory.
    if (shnum > (f.size() - std::min(shoff, f.size())) / shentsize) f.fail("section headers beyond the end of the file");
    auto headers = f.read(shoff, shnum * shentsize);

    auto strHdr = shstrndx * shentsize;
    std::uint64_t strOff = le(headers, strHdr + 24, 8);
    std::uint64_t strSize = le(headers, strHdr + 32, 8);
    if (strSize > kMaxSection) f.fail("section name table too large");
    auto names = f.read(strOff, strSize);

    for (std::uint64_t i = 0; i < shnum; ++i) {
        std::size_t h = i * shentsize;
        std::uint64_t nameOff = le(headers, h, 4);
        // sizeof counts the terminating zero, so 10 bytes are compared: .kvo_rsrc2 does not match,
        // and the memcmp stays inside the name table.
        if (nameOff >= names.size() || names.size() - nameOff < sizeof kSection) continue;
        if (std::memcmp(names.data() + nameOff, kSection, sizeof kSection) != 0) continue;
        if (le(headers, h + 4, 4) == 8 /* SHT_NOBITS */) f.fail("resource section has no file contents");
        std::uint64_t off = le(headers, h + 24, 8);
        std::uint64_t size = le(headers, h + 32, 8);
        if (size > kMaxSection) f.fail("resource section too large");
        try {
            return parse(f.read(off, size));
        } catch (const ResourceError& e) {
            // parse reports no file name; f.fail puts the path in front of its message.
            f.fail(e.what());
        }
    }
    f.fail("no resources (no .kvo_rsrc section)");
}

}  // namespace kvo::res
