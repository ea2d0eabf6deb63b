// The binary type-library format: writer, bounded reader and the checks
// that every library passes before it is written or after it is read.
#include <algorithm>
#include <array>
#include <cstring>
#include <cwctype>

#include "kvo/com/typelib.h"
#include "kvo/win/codepage.h"
#include "typelib_internal.h"

namespace kvo::com {

namespace {

// parseTypeLibrary compares all eight bytes, while looksLikeTypeLibrary in typelib_load.cpp looks
// at the six letters alone, so a change here has to be made there too.
constexpr std::uint8_t kMagic[8] = {'K', 'V', 'O', 'T', 'L', 'B', 0x1a, 0};
// Depth counts from 0 for the outermost description, so 16 nested pointer or array levels pass and
// a 17th is refused. Reader::type and checkTypeDesc share the limit, so a nesting that can be
// written can also be read.
constexpr int kMaxTypeDepth = 16;

// Smallest encodings of each record, used to refuse counts that the
// remaining bytes cannot hold before anything is allocated for them.
constexpr std::size_t kMinTypeRecord = 48;
// Empty strings still cost their 4-byte length. A function needs 4 + 4 for name and help string, 4
// for memid, 1 + 1 for the two kinds, 2 + 2 for flags and slot, 2 for a plain result type and 4
// for the parameter count: 24. A constant above the true minimum would refuse valid data.
constexpr std::size_t kMinFuncRecord = 24;
constexpr std::size_t kMinParamRecord = 8;
constexpr std::size_t kMinVarRecord = 22;
constexpr std::size_t kMinImplRecord = 8;

// Reflected CRC-32 with the usual start value and final inversion, so the text 123456789 gives
// 0xCBF43926. The result is stored in the header, which makes all three choices part of the
// format.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool vtCarriesInner(std::uint16_t vt) { return vt == tl::VT_PTR_ || vt == tl::VT_SAFEARRAY_; }

// Numbers missing from the list are refused, for instance 0, 1, 15 and 28. Both Reader::type and
// checkTypeDesc ask here, so a number added to the list becomes legal for reading and writing at
// once.
bool vtKnown(std::uint16_t vt) {
    switch (vt) {
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14:
    case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 24: case 25:
    case tl::VT_PTR_: case tl::VT_SAFEARRAY_: case tl::VT_USERDEFINED_: case 30: case 31:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- writer

class Writer {
public:
    // Every integer is built from this, low byte first, so the output does not depend on the host:
    // u32(0x12345678) appends 78 56 34 12.
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void guid(const GUID& g) {
        u32(g.Data1);
        u16(g.Data2);
        u16(g.Data3);
        for (BYTE b : g.Data4) u8(b);
    }
    void str(const std::string& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    void count(std::size_t n) { u32(static_cast<std::uint32_t>(n)); }
    // Types of this library go out as their index alone; fillRef restores identifier and name
    // after reading. Any negative index is written as -1, the only negative value Reader::ref
    // accepts, and identifier and name follow because there is no local entry to take them from.
    void ref(const TypeRef& r) {
        i32(r.index < 0 ? -1 : r.index);
        if (r.index < 0) {
            guid(r.guid);
            str(r.name);
        }
    }
    // Writes from the outside in: a pointer to a user-defined type becomes 26, 29, then the
    // reference. It counts on validate having run, because at(0) throws when a pointer or array
    // has no element type, and the recursion has no depth limit of its own.
    void type(const TypeDesc& t) {
        u16(t.vt);
        if (vtCarriesInner(t.vt))
            type(t.inner.at(0));
        else if (t.vt == tl::VT_USERDEFINED_)
            ref(t.ref);
    }
    std::vector<std::uint8_t>& bytes() { return out_; }

private:
    std::vector<std::uint8_t> out_;
};

// ---------------------------------------------------------------- reader

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t remaining() const { return bytes_.size() - pos_; }
    std::size_t position() const { return pos_; }

    std::uint8_t u8() {
        need(1, "byte");
        return bytes_[pos_++];
    }
    std::uint16_t u16() {
        need(2, "16-bit value");
        std::uint16_t v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    std::uint32_t u32() {
        need(4, "32-bit value");
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | bytes_[pos_ + static_cast<std::size_t>(i)];
        pos_ += 4;
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    GUID guid() {
        GUID g{};
        g.Data1 = u32();
        g.Data2 = u16();
        g.Data3 = u16();
        for (BYTE& b : g.Data4) b = u8();
        return g;
    }
    std::string str(const char* what) {
        std::uint32_t n = u32();
        if (n > remaining()) fail(std::string(what) + " runs past the end of the data");
        std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
        pos_ += n;
        return s;
    }
    // A count of records that each take at least minSize bytes.
    std::size_t count(std::size_t minSize, std::size_t limit, const char* what) {
        std::uint32_t n = u32();
        if (n > limit) fail(std::string("too many ") + what);
        // The product is formed in 64 bits, where a 32-bit count times these small sizes cannot
        // overflow. With 24-byte functions a count of 3 needs 72 bytes, so 71 remaining bytes
        // refuse it. Callers reserve memory for the result straight away, which is why the check
        // sits here.
        if (static_cast<std::uint64_t>(n) * minSize > remaining())
            fail(std::string("count of ") + what + " exceeds the data");
        return n;
    }
    TypeRef ref() {
        TypeRef r;
        r.index = i32();
        // Only the lower bound can be tested here: an index may point at a type that has not been
        // read yet, so fillRef tests the upper one once the list is complete.
        if (r.index < -1) fail("bad type reference");
        if (r.index == -1) {
            r.guid = guid();
            r.name = str("reference name");
        }
        return r;
    }
    TypeDesc type(int depth = 0) {
        // Without the limit, a long run of pointer codes in the data would recurse once for every
        // two bytes.
        if (depth > kMaxTypeDepth) fail("type description nested too deeply");
        TypeDesc t;
        t.vt = u16();
        if (!vtKnown(t.vt)) fail("unknown variant type " + std::to_string(t.vt));
        if (vtCarriesInner(t.vt))
            t.inner.push_back(type(depth + 1));
        else if (t.vt == tl::VT_USERDEFINED_)
            t.ref = ref();
        return t;
    }

    // The offset counts from the start of the span given to this reader, which for the body is the
    // payload and not the file.
    [[noreturn]] void fail(const std::string& what) const {
        throw TypeLibraryError(tl::TYPE_E_INVDATAREAD_,
                               "type library: " + what + " (at byte " + std::to_string(pos_) + ")");
    }

private:
    void need(std::size_t n, const char* what) {
        if (n > remaining()) fail(std::string("truncated ") + what);
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// The field order here is the format: readType takes the fields in the same sequence, and nothing
// in the data marks where one ends. A change on one side alone misplaces everything after it.
void writeType(Writer& w, const TypeData& t) {
    w.u8(static_cast<std::uint8_t>(t.kind));
    w.u8(0);
    w.u16(t.flags);
    w.guid(t.guid);
    w.u16(t.majorVersion);
    w.u16(t.minorVersion);
    w.u32(t.helpContext);
    w.str(t.name);
    w.str(t.doc);
    w.count(t.funcs.size());
    for (const FuncData& f : t.funcs) {
        w.str(f.name);
        w.str(f.doc);
        w.i32(f.memid);
        w.u8(f.invokeKind);
        w.u8(f.funcKind);
        w.u16(f.flags);
        w.u16(f.vtableSlot);
        w.type(f.result);
        w.count(f.params.size());
        for (const ParamData& p : f.params) {
            w.str(p.name);
            w.type(p.type);
            w.u16(p.flags);
        }
    }
    w.count(t.vars.size());
    for (const VarData& v : t.vars) {
        w.str(v.name);
        w.str(v.doc);
        w.i32(v.memid);
        w.type(v.type);
        w.u16(v.flags);
        w.u8(v.varKind);
        w.u8(v.hasValue ? 1 : 0);
        // Written even when hasValue is false, so the reader need not branch on the flag.
        w.i32(v.value);
    }
    w.count(t.impls.size());
    for (const ImplData& i : t.impls) {
        w.ref(i.ref);
        w.i32(i.flags);
    }
}

TypeData readType(Reader& r) {
    TypeData t;
    std::uint8_t kind = r.u8();
    // Relies on Union being the highest enumerator; a kind added after it would be refused until
    // this bound moves.
    if (kind > static_cast<std::uint8_t>(TypeKind::Union)) r.fail("unknown type kind " + std::to_string(kind));
    t.kind = static_cast<TypeKind>(kind);
    r.u8();
    t.flags = r.u16();
    t.guid = r.guid();
    t.majorVersion = r.u16();
    t.minorVersion = r.u16();
    t.helpContext = r.u32();
    t.name = r.str("type name");
    t.doc = r.str("type help string");
    std::size_t nf = r.count(kMinFuncRecord, 0xFFFF, "functions");
    t.funcs.reserve(nf);
    for (std::size_t i = 0; i < nf; ++i) {
        FuncData f;
        f.name = r.str("function name");
        f.doc = r.str("function help string");
        f.memid = r.i32();
        f.invokeKind = r.u8();
        f.funcKind = r.u8();
        f.flags = r.u16();
        f.vtableSlot = r.u16();
        f.result = r.type();
        std::size_t np = r.count(kMinParamRecord, 0x7FFF, "parameters");
        f.params.reserve(np);
        for (std::size_t k = 0; k < np; ++k) {
            ParamData p;
            p.name = r.str("parameter name");
            p.type = r.type();
            p.flags = r.u16();
            f.params.push_back(std::move(p));
        }
        t.funcs.push_back(std::move(f));
    }
    std::size_t nv = r.count(kMinVarRecord, 0xFFFF, "variables");
    t.vars.reserve(nv);
    for (std::size_t i = 0; i < nv; ++i) {
        VarData v;
        v.name = r.str("variable name");
        v.doc = r.str("variable help string");
        v.memid = r.i32();
        v.type = r.type();
        v.flags = r.u16();
        v.varKind = r.u8();
        v.hasValue = r.u8() != 0;
        v.value = r.i32();
        t.vars.push_back(std::move(v));
    }
    std::size_t ni = r.count(kMinImplRecord, 0xFFFF, "implemented interfaces");
    t.impls.reserve(ni);
    for (std::size_t i = 0; i < ni; ++i) {
        ImplData d;
        d.ref = r.ref();
        d.flags = r.i32();
        t.impls.push_back(std::move(d));
    }
    return t;
}

[[noreturn]] void invalid(const std::string& what) {
    throw TypeLibraryError(tl::TYPE_E_INVDATAREAD_, "type library: " + what);
}

// Copies identifier and name from the local type into an index reference, so that they are filled
// in for both forms. References by identifier already carry their own. The range is tested here
// although validate tests it too, because parseTypeLibrary fills references before it validates
// and the index is used at once.
void fillRef(const TypeLibrary& lib, TypeRef& r) {
    if (r.index < 0) return;
    if (static_cast<std::size_t>(r.index) >= lib.types.size())
        invalid("reference to type " + std::to_string(r.index) + " of " + std::to_string(lib.types.size()));
    r.guid = lib.types[static_cast<std::size_t>(r.index)].guid;
    r.name = lib.types[static_cast<std::size_t>(r.index)].name;
}

void fillRefs(const TypeLibrary& lib, TypeDesc& t) {
    for (TypeDesc& i : t.inner) fillRefs(lib, i);
    if (t.vt == tl::VT_USERDEFINED_) fillRef(lib, t.ref);
}

void checkTypeDesc(const TypeLibrary& lib, const TypeDesc& t, int depth, const std::string& where) {
    if (depth > kMaxTypeDepth) invalid(where + ": type nested too deeply");
    if (!vtKnown(t.vt)) invalid(where + ": unknown variant type " + std::to_string(t.vt));
    // The first test lets a plain type with two inner entries through, as false equals false; the
    // size test after it catches that. What remains is one entry for pointers and arrays and none
    // for the rest.
    if (vtCarriesInner(t.vt) != (t.inner.size() == 1) || t.inner.size() > 1)
        invalid(where + ": pointer or array type without exactly one element type");
    for (const TypeDesc& i : t.inner) checkTypeDesc(lib, i, depth + 1, where);
    if (t.vt == tl::VT_USERDEFINED_ && t.ref.index >= 0 &&
        static_cast<std::size_t>(t.ref.index) >= lib.types.size())
        invalid(where + ": reference to a missing type");
}

bool ieq(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// ---------------------------------------------------------------- public

const char* typeKindName(TypeKind kind) {
    switch (kind) {
    case TypeKind::Enum: return "enum";
    case TypeKind::Record: return "struct";
    case TypeKind::Module: return "module";
    case TypeKind::Interface: return "interface";
    case TypeKind::Dispatch: return "dispinterface";
    case TypeKind::CoClass: return "coclass";
    case TypeKind::Alias: return "typedef";
    case TypeKind::Union: return "union";
    }
    return "?";
}

TypeLibraryError::TypeLibraryError(HRESULT code, const std::string& what) : std::runtime_error(what), code_(code) {}
TypeLibraryError::~TypeLibraryError() = default;

// The pointer leads into types and holds only until that vector changes; null means no match.
const TypeData* TypeLibrary::findType(REFGUID guid) const {
    int i = indexOf(guid);
    return i < 0 ? nullptr : &types[static_cast<std::size_t>(i)];
}

const TypeData* TypeLibrary::findType(std::string_view name) const {
    for (const TypeData& t : types)
        if (ieq(t.name, name)) return &t;
    return nullptr;
}

int TypeLibrary::indexOf(REFGUID guid) const {
    // Types without an identifier (enums may have none) are not found by one.
    if (guid == GUID{}) return -1;
    for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i].guid == guid) return static_cast<int>(i);
    return -1;
}

std::vector<const TypeData*> TypeLibrary::typesOfKind(TypeKind kind) const {
    std::vector<const TypeData*> out;
    for (const TypeData& t : types)
        if (t.kind == kind) out.push_back(&t);
    return out;
}

// A base is the first implemented entry of an interface or dispinterface; the entries of a coclass
// are not treated as bases. A base known only by identifier gives null, so a walk up the chain
// ends at the edge of this library. The index is checked here as well, so the call does not depend
// on validate having run.
const TypeData* TypeLibrary::baseOf(const TypeData& type) const {
    if (type.kind != TypeKind::Interface && type.kind != TypeKind::Dispatch) return nullptr;
    if (type.impls.empty() || type.impls[0].ref.index < 0) return nullptr;
    if (static_cast<std::size_t>(type.impls[0].ref.index) >= types.size()) return nullptr;
    return &types[static_cast<std::size_t>(type.impls[0].ref.index)];
}

// Throws on the first rule that is broken. The size limits are the ones the reader passes to
// count, so a library accepted here is not refused for too many records when it is read back.
void TypeLibrary::validate() const {
    if (types.size() > 0xFFFF) invalid("too many types");
    for (std::size_t i = 0; i < types.size(); ++i) {
        const TypeData& t = types[i];
        const std::string where = "type " + std::to_string(i) + " (" + t.name + ")";
        if (t.name.empty()) invalid("type " + std::to_string(i) + " has no name");
        if (t.funcs.size() > 0xFFFF || t.vars.size() > 0xFFFF || t.impls.size() > 0xFFFF)
            invalid(where + ": too many members");
        for (const FuncData& f : t.funcs) {
            if (f.params.size() > 0x7FFF) invalid(where + ": too many parameters");
            checkTypeDesc(*this, f.result, 0, where + "." + f.name);
            for (const ParamData& p : f.params) checkTypeDesc(*this, p.type, 0, where + "." + f.name);
        }
        for (const VarData& v : t.vars) checkTypeDesc(*this, v.type, 0, where + "." + v.name);
        for (const ImplData& d : t.impls) {
            if (d.ref.index < 0) continue;
            if (static_cast<std::size_t>(d.ref.index) >= types.size()) invalid(where + ": reference to a missing type");
            TypeKind k = types[static_cast<std::size_t>(d.ref.index)].kind;
            if (k != TypeKind::Interface && k != TypeKind::Dispatch)
                invalid(where + ": implements or derives from a " + typeKindName(k));
        }
        switch (t.kind) {
        case TypeKind::Interface:
        case TypeKind::Dispatch:
            // A base may be absent or single; baseOf looks at entry 0 and would ignore further
            // ones.
            if (t.impls.size() > 1) invalid(where + ": more than one base interface");
            break;
        case TypeKind::CoClass:
            if (!t.funcs.empty() || !t.vars.empty()) invalid(where + ": a coclass has no members");
            break;
        default:
            if (!t.funcs.empty() || !t.impls.empty()) invalid(where + ": unexpected functions or interfaces");
            break;
        }
    }
    // A base chain must end; a cycle would hang every walker. Each type is
    // walked once (0 unseen, 1 on the current path, 2 known to end).
    std::vector<std::uint8_t> state(types.size(), 0);
    std::vector<std::size_t> path;
    for (std::size_t i = 0; i < types.size(); ++i) {
        path.clear();
        std::size_t at = i;
        // Follows bases until it meets a type already marked. With 0 deriving from 1 and 1 from 0,
        // the walk marks both, comes back to 0 and finds state 1, so it throws. Meeting state 2
        // means joining a chain walked earlier. The total work stays linear in the number of
        // types.
        while (state[at] == 0) {
            state[at] = 1;
            path.push_back(at);
            const TypeData* b = baseOf(types[at]);
            if (!b) break;
            at = static_cast<std::size_t>(b - types.data());
            if (state[at] == 1) invalid("type " + std::to_string(at) + " (" + types[at].name + "): circular base interfaces");
        }
        for (std::size_t p : path) state[p] = 2;
    }
}

std::vector<std::uint8_t> serializeTypeLibrary(const TypeLibrary& lib) {
    // Must come first: the writer narrows counts to 32 bits and expects each pointer or array to
    // have its element type.
    lib.validate();
    Writer payload;
    payload.guid(lib.libid);
    payload.u16(lib.majorVersion);
    payload.u16(lib.minorVersion);
    payload.u32(lib.lcid);
    payload.u16(lib.flags);
    payload.u8(lib.syskind);
    payload.u8(0);
    payload.str(lib.name);
    payload.str(lib.doc);
    payload.str(lib.helpFile);
    payload.u32(lib.helpContext);
    payload.count(lib.types.size());
    for (const TypeData& t : lib.types) writeType(payload, t);

    // The payload is built before the header because its size and checksum stand ahead of it in
    // the output. The header takes 8 + 2 + 2 + 4 + 4 = 20 bytes, and kTypeLibraryHeaderSize has to
    // agree.
    Writer out;
    for (std::uint8_t b : kMagic) out.u8(b);
    out.u16(kTypeLibraryFormatVersion);
    out.u16(0);
    out.u32(static_cast<std::uint32_t>(payload.bytes().size()));
    out.u32(crc32(payload.bytes()));
    out.bytes().insert(out.bytes().end(), payload.bytes().begin(), payload.bytes().end());
    return std::move(out.bytes());
}

TypeLibrary parseTypeLibrary(std::span<const std::uint8_t> bytes, bool verifyChecksum) {
    if (bytes.size() < kTypeLibraryHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        throw TypeLibraryError(tl::TYPE_E_UNSUPFORMAT_, "type library: not a type library (bad signature)");
    Reader header(bytes.subspan(sizeof kMagic, kTypeLibraryHeaderSize - sizeof kMagic));
    std::uint16_t version = header.u16();
    std::uint16_t reserved = header.u16();
    std::uint32_t size = header.u32();
    std::uint32_t sum = header.u32();
    // Version and flags are judged before size and checksum, so data of another format version is
    // reported as unsupported and not as corrupted.
    if (version != kTypeLibraryFormatVersion)
        throw TypeLibraryError(tl::TYPE_E_UNSUPFORMAT_,
                               "type library: format version " + std::to_string(version) + " is not supported");
    if (reserved != 0)
        throw TypeLibraryError(tl::TYPE_E_UNSUPFORMAT_, "type library: unknown header flags " + std::to_string(reserved));
    if (size != bytes.size() - kTypeLibraryHeaderSize)
        throw TypeLibraryError(tl::TYPE_E_INVDATAREAD_, "type library: payload size " + std::to_string(size) +
                                                            " does not match the " +
                                                            std::to_string(bytes.size() - kTypeLibraryHeaderSize) +
                                                            " bytes present");
    std::span<const std::uint8_t> payload = bytes.subspan(kTypeLibraryHeaderSize);
    // Turning off verifyChecksum skips this comparison alone; the bounds checks, the references
    // and validate still apply.
    if (verifyChecksum && crc32(payload) != sum)
        throw TypeLibraryError(tl::TYPE_E_INVDATAREAD_, "type library: checksum mismatch (corrupted data)");

    Reader r(payload);
    TypeLibrary lib;
    lib.libid = r.guid();
    lib.majorVersion = r.u16();
    lib.minorVersion = r.u16();
    lib.lcid = r.u32();
    lib.flags = r.u16();
    lib.syskind = r.u8();
    r.u8();
    lib.name = r.str("library name");
    lib.doc = r.str("library help string");
    lib.helpFile = r.str("library help file");
    lib.helpContext = r.u32();
    std::size_t nt = r.count(kMinTypeRecord, 0xFFFF, "types");
    lib.types.reserve(nt);
    for (std::size_t i = 0; i < nt; ++i) lib.types.push_back(readType(r));
    if (r.remaining() != 0) r.fail("trailing bytes after the last type");

    // A second pass, because a type may refer to one that comes later in the list and was not
    // there yet while reading.
    for (TypeData& t : lib.types) {
        for (FuncData& f : t.funcs) {
            fillRefs(lib, f.result);
            for (ParamData& p : f.params) fillRefs(lib, p.type);
        }
        for (VarData& v : t.vars) fillRefs(lib, v.type);
        for (ImplData& d : t.impls) fillRef(lib, d.ref);
    }
    // Covers rules that reading record by record does not test, such as empty names, circular
    // bases and a coclass with members.
    lib.validate();
    return lib;
}

std::wstring typeLibWide(std::string_view utf8) { return kvo::win::fromUtf8(utf8); }

std::string typeLibNarrow(std::wstring_view wide) { return kvo::win::toUtf8(wide); }

}  // namespace kvo::com
