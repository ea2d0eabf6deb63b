// Type libraries: the in-memory model, its binary file format, and loading
// from a .tlb file or from the TYPELIB resource of a module file.
//
// kvo-midl builds a TypeLibrary from an .idl and writes it with
// serializeTypeLibrary; LoadTypeLib, the station's module listing and the
// registration code read it back with parseTypeLibrary. A .tlb read from
// disk or from a module is outside input: the parser checks every length,
// count, reference and the payload checksum, and answers TYPE_E_* through
// TypeLibraryError rather than trusting anything it reads.
//
// File format (all integers little-endian):
//   header   "KVOTLB\x1a\0", u16 format version, u16 reserved (0),
//            u32 payload size, u32 CRC-32 of the payload
//   payload  library record, u32 type count, type records
// Strings are u32 byte count + UTF-8 bytes. See typelib_format.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/win/guid.h"
#include "kvo/win/types.h"

struct ITypeLib;

namespace kvo::com {

// Values are those of TYPEKIND so that ITypeInfo hands them out unchanged.
enum class TypeKind : std::uint8_t {
    Enum = 0,
    Record = 1,
    Module = 2,
    Interface = 3,
    Dispatch = 4,
    CoClass = 5,
    Alias = 6,
    Union = 7,
};

KVO_API const char* typeKindName(TypeKind kind);

// A reference to a type: one of this library (index >= 0), or one outside it
// (index -1; name and guid say which, e.g. IDispatch from the standard
// library). For inside references the parser fills name and guid from the
// referenced type.
struct TypeRef {
    std::int32_t index = -1;
    GUID guid{};
    std::string name;
};

// A type as TYPEDESC describes it: vt is a VT_* value; VT_PTR and
// VT_SAFEARRAY carry exactly one inner type, VT_USERDEFINED carries ref.
struct TypeDesc {
    std::uint16_t vt = 0;
    std::vector<TypeDesc> inner;
    TypeRef ref;
};

struct ParamData {
    std::string name;
    TypeDesc type;
    std::uint16_t flags = 0;  // PARAMFLAG_*
};

struct FuncData {
    std::string name;
    std::string doc;
    std::int32_t memid = 0;
    std::uint8_t invokeKind = 1;  // INVOKE_*
    std::uint8_t funcKind = 1;    // FUNC_*
    std::uint16_t flags = 0;      // FUNCFLAG_*
    // Slot in the interface table, IUnknown::QueryInterface being slot 0.
    // Dispinterface methods are called through their tables in this system,
    // so they carry slots too: the first follows IDispatch's seven.
    std::uint16_t vtableSlot = 0;
    TypeDesc result;
    std::vector<ParamData> params;
};

struct VarData {
    std::string name;
    std::string doc;
    std::int32_t memid = 0;
    TypeDesc type;
    std::uint16_t flags = 0;    // VARFLAG_*
    std::uint8_t varKind = 3;   // VAR_* (VAR_DISPATCH for dispinterface properties, VAR_CONST for enum members)
    bool hasValue = false;      // enum members carry a value
    std::int32_t value = 0;
};

struct ImplData {
    TypeRef ref;
    std::int32_t flags = 0;  // IMPLTYPEFLAG_*
};

struct TypeData {
    TypeKind kind = TypeKind::Interface;
    GUID guid{};
    std::string name;
    std::string doc;
    std::uint32_t helpContext = 0;
    std::uint16_t flags = 0;  // TYPEFLAG_*
    std::uint16_t majorVersion = 0;
    std::uint16_t minorVersion = 0;
    std::vector<FuncData> funcs;
    std::vector<VarData> vars;
    // Interface and dispinterface: at most one entry, the base interface.
    // Coclass: the implemented interfaces with their IMPLTYPEFLAG_*.
    std::vector<ImplData> impls;
};

struct TypeLibrary {
    GUID libid{};
    std::uint16_t majorVersion = 0;
    std::uint16_t minorVersion = 0;
    std::uint32_t lcid = 0;
    std::uint16_t flags = 0;   // LIBFLAG_*
    std::uint8_t syskind = 3;  // SYS_WIN64: this system is 64-bit
    std::string name;
    std::string doc;
    std::string helpFile;
    std::uint32_t helpContext = 0;
    std::vector<TypeData> types;

    // Lookups answer null when nothing matches. Names compare without case,
    // as type libraries compare them.
    KVO_API const TypeData* findType(REFGUID guid) const;
    KVO_API const TypeData* findType(std::string_view name) const;
    KVO_API int indexOf(REFGUID guid) const;
    KVO_API std::vector<const TypeData*> typesOfKind(TypeKind kind) const;
    std::vector<const TypeData*> coclasses() const { return typesOfKind(TypeKind::CoClass); }
    std::vector<const TypeData*> interfaces() const { return typesOfKind(TypeKind::Interface); }
    std::vector<const TypeData*> dispinterfaces() const { return typesOfKind(TypeKind::Dispatch); }
    // The base of an interface inside this library, null when the base is
    // outside (IUnknown, IDispatch) or there is none.
    KVO_API const TypeData* baseOf(const TypeData& type) const;
    // Checks references, kinds and base chains; throws TypeLibraryError.
    // The parser runs it; the compiler runs it before writing.
    KVO_API void validate() const;
};

// A failure to read or load a type library, with the HRESULT that the COM
// API answers for it (TYPE_E_INVDATAREAD, TYPE_E_UNSUPFORMAT,
// TYPE_E_CANTLOADLIBRARY, ...).
class KVO_API TypeLibraryError : public std::runtime_error {
public:
    TypeLibraryError(HRESULT code, const std::string& what);
    ~TypeLibraryError() override;
    HRESULT code() const noexcept { return code_; }

private:
    HRESULT code_;
};

inline constexpr std::uint16_t kTypeLibraryFormatVersion = 1;
inline constexpr std::size_t kTypeLibraryHeaderSize = 20;

KVO_API std::vector<std::uint8_t> serializeTypeLibrary(const TypeLibrary& library);

// Pure parser for outside input; throws TypeLibraryError, never reads out
// of bounds. verifyChecksum=false lets a fuzzer reach the structure parser.
KVO_API TypeLibrary parseTypeLibrary(std::span<const std::uint8_t> bytes, bool verifyChecksum = true);

// Reads a type library from a file: a .tlb as kvo-midl writes it, or a
// module (ELF shared library) whose TYPELIB resource #1 holds it. A path
// ending in "\N" (N decimal) names resource #N of the module before it.
KVO_API TypeLibrary loadTypeLibraryFile(const std::string& path);

// The COM face of a library (ITypeLib, see oaidl.h): one reference for
// the caller. typeLibraryOf answers the model behind an ITypeLib made here,
// or null for any other implementation.
KVO_API HRESULT createTypeLib(TypeLibrary library, ITypeLib** out);
KVO_API const TypeLibrary* typeLibraryOf(ITypeLib* library);

// UTF-8 <-> wide text as the type-library code stores names.
KVO_API std::wstring typeLibWide(std::string_view utf8);
KVO_API std::string typeLibNarrow(std::wstring_view wide);

}  // namespace kvo::com
