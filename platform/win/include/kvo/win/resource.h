// Module resources: the resource image, its registration per module, the
// Win32 lookup API and the lookup chain module -> SDK runtime -> base runtime.
//
// Every module carries one resource image compiled by kvo-rc from its
// resource script. The image sits in the module's ".kvo_rsrc" ELF section and
// is registered under the module's handle (its load base address) by a
// static constructor of the generated code, so FindResource, LoadString and
// friends work from the moment the module's statics run until it unloads.
// The same image can be read from a module file on disk without loading it.
//
// Image layout (version 1, little-endian, all offsets from the image start):
//   header   u32 magic 'KVRS'  u16 version  u16 headerSize(24)
//            u32 totalSize     u32 entryCount  u32 entryTableOffset  u32 0
//   entries  entryCount x { u32 type, u32 name, u16 language, u16 0,
//                           u32 dataOffset, u32 dataSize }   (20 bytes)
//            sorted by (type, name, language), unique
//   ident    (type, name): an ordinal below 0x10000, or 0x80000000 | offset
//            of a counted string holding the upper-case name
//   string   u32 count, count x u32 UTF-32 code units (wchar_t on Linux)
//   data     4-aligned payloads
// Payload forms by type:
//   RT_STRING (6)   block (id >> 4) + 1: 16 counted strings, the text of ids
//                   block*16 .. block*16+15 (empty where undefined)
//   RT_DIALOG (5)   DialogTemplate::encode (documented there)
//   RT_MENU (4)     MenuTemplate::encode (documented there)
//   RT_ACCELERATOR  8-byte entries { u16 flags, u16 key, u16 cmd, u16 0 },
//                   0x80 in the flags of the last one, as Windows stores them
//   RT_GROUP_ICON   the whole .ico file (directory and images)
//   RT_BITMAP       the .bmp file without its 14-byte file header
//   others          the bytes of the named file or of the inline data
// Images may be concatenated (each starting 16-aligned): a section that
// collects several images is read as one set, the first definition wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kvo/win/types.h"

// ---- resource types -------------------------------------------------------
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_DLGINCLUDE MAKEINTRESOURCE(17)
#define RT_HTML MAKEINTRESOURCE(23)
#define RT_MANIFEST MAKEINTRESOURCE(24)

// ---- languages --------------------------------------------------------------
#ifndef MAKELANGID
#define MAKELANGID(p, s) ((WORD)((((WORD)(s)) << 10) | (WORD)(p)))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
#endif
#ifndef LANG_NEUTRAL
#define LANG_NEUTRAL 0x00
#define LANG_CZECH 0x05
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define LANG_FRENCH 0x0c
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_ENGLISH_UK 0x02
#endif

// ---- Win32 lookup API -------------------------------------------------------
// A null module means the main program. HRSRC and the HGLOBAL of
// LoadResource stay valid until the module unloads; LockResource answers a
// pointer into the module's own image (read-only).
extern "C" {
KVO_API HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
KVO_API HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
KVO_API HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
KVO_API LPVOID LockResource(HGLOBAL hResData);
KVO_API DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
KVO_API BOOL FreeResource(HGLOBAL hResData);
// Copies string `uID` into lpBuffer (at most cchBufferMax - 1 characters,
// always terminated) and answers its length; 0 when it does not exist. With
// cchBufferMax == 0, lpBuffer receives a read-only pointer to the text in
// the image (not terminated) and the answer is its full length.
KVO_API int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
}
#define FindResource FindResourceW
#define FindResourceEx FindResourceExW
#define LoadString LoadStringW

namespace kvo::res {

// Malformed images, scripts read by tools, unreadable files.
class KVO_API ResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A resource type or name: a 16-bit ordinal or a name. Names compare
// case-insensitively, so they are kept upper-case as Windows keeps them.
class KVO_API ResId {
public:
    ResId() = default;
    ResId(WORD ordinal) : ordinal_(ordinal) {}
    // MAKEINTRESOURCE values are ordinals, "#123" is ordinal 123 (as
    // Windows reads it), anything else a name.
    ResId(LPCWSTR pointerOrName);
    static ResId named(std::wstring_view name);

    bool isName() const { return !name_.empty(); }
    WORD ordinal() const { return ordinal_; }
    const std::wstring& name() const { return name_; }
    std::string toString() const;  // "#5" or the name, for diagnostics

    bool operator==(const ResId& o) const { return ordinal_ == o.ordinal_ && name_ == o.name_; }
    // Ordinals sort before names.
    bool operator<(const ResId& o) const;

private:
    WORD ordinal_ = 0;
    std::wstring name_;
};

struct ResourceEntry {
    ResId type;
    ResId name;
    WORD language = 0;
    std::span<const std::byte> data;
};

class KVO_API ResourceImage {
public:
    static constexpr std::uint32_t kMagic = 0x5352564B;  // "KVRS"
    static constexpr std::uint16_t kVersion = 1;

    ResourceImage() = default;

    // Parses bytes that outlive the image (a loaded module's section).
    // Throws ResourceError on anything malformed; never reads out of bounds.
    static ResourceImage view(std::span<const std::byte> bytes);
    // Parses and keeps its own copy.
    static ResourceImage parse(std::vector<std::byte> bytes);
    // Reads the ".kvo_rsrc" section of an ELF64 module file without loading
    // it, or a bare image file. Throws ResourceError (unreadable, not a
    // module, no resources, malformed).
    static ResourceImage fromFile(const std::filesystem::path& path);

    const std::vector<ResourceEntry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

    // Language choice of FindResource when `language` is not given or
    // LANG_NEUTRAL: neutral, then English (US), then the lowest present.
    const ResourceEntry* find(const ResId& type, const ResId& name, std::optional<WORD> language = {}) const;
    // The text of string `id` as a view into the image (wchar_t text).
    std::optional<std::wstring_view> stringView(UINT id, std::optional<WORD> language = {}) const;
    std::optional<std::wstring> loadString(UINT id, std::optional<WORD> language = {}) const;

private:
    void parseInto(std::span<const std::byte> bytes);

    std::shared_ptr<const std::vector<std::byte>> storage_;
    std::vector<ResourceEntry> entries_;
};

// Assembles an image. The resource compiler uses it; tests build images
// with it directly.
class KVO_API ResourceImageBuilder {
public:
    // Throws ResourceError when (type, name, language) is already present.
    void add(ResId type, ResId name, WORD language, std::vector<std::byte> data);
    // Strings are grouped into RT_STRING blocks by build(). Throws on a
    // duplicate (id, language).
    void addString(UINT id, WORD language, std::wstring text);
    bool hasString(UINT id, WORD language) const;
    std::vector<std::byte> build() const;

private:
    struct Item {
        ResId type;
        ResId name;
        WORD language;
        std::vector<std::byte> data;
    };
    std::vector<Item> items_;
    struct Str {
        UINT id;
        WORD language;
        std::wstring text;
    };
    std::vector<Str> strings_;
    std::set<std::pair<WORD, UINT>> stringKeys_;  // (language, id)
    std::set<std::tuple<ResId, ResId, WORD>> itemKeys_;
};

// ---- structured templates ---------------------------------------------------

struct DialogControl {
    DWORD id = 0;  // 32-bit as in extended templates; IDC_STATIC is 0xFFFFFFFF
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    // "BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX" for the
    // predefined classes, otherwise the class name as the script wrote it.
    std::wstring className;
    std::wstring text;
    // Set when the text is a resource ordinal (an ICON control naming its
    // icon by number); `text` is then empty.
    std::optional<WORD> textOrdinal;
};

// A dialog template (DIALOG or DIALOGEX).
//
// Encoded form (little-endian; "str" is a counted UTF-32 string as in the
// image header comment):
//   u32 'KDLG'  u16 version(1)  u16 flags (bit 0: DIALOGEX)
//   u32 style  u32 exStyle  u32 helpId  i16 x, y, cx, cy
//   u16 fontSize (0: no FONT)  u16 fontWeight  u8 italic  u8 charset
//   u16 controlCount
//   u8 menuKind (0 none, 1 ordinal, 2 name) + u16 ordinal | str name
//   str className  str caption  str fontFace
//   controls: u32 id  u32 style  u32 exStyle  u32 helpId  i16 x, y, cx, cy
//             str className  u8 textKind (0 text, 1 ordinal) + str | u16
struct KVO_API DialogTemplate {
    static constexpr std::uint32_t kMagic = 0x474C444B;  // "KDLG"
    bool extended = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::optional<ResId> menu;
    std::wstring className;  // empty: the standard dialog class
    std::wstring caption;
    WORD fontSize = 0;
    WORD fontWeight = 0;
    bool italic = false;
    BYTE charset = 0;
    std::wstring fontFace;
    std::vector<DialogControl> controls;

    static DialogTemplate parse(std::span<const std::byte> bytes);  // throws ResourceError
    std::vector<std::byte> encode() const;
};

struct MenuItem {
    WORD flags = 0;  // MF_GRAYED, MF_CHECKED, MF_POPUP, MF_SEPARATOR, ...
    UINT id = 0;
    std::wstring text;
    std::vector<MenuItem> children;  // popups only
};

// A menu template.
//
// Encoded form: u32 'KMNU'  u16 version(1)  u16 0  then an item list:
//   u16 count, count x { u16 flags  u32 id  str text
//                        [item list of the popup when flags has MF_POPUP] }
// Nesting is limited to kMaxDepth levels.
struct KVO_API MenuTemplate {
    static constexpr std::uint32_t kMagic = 0x554E4D4B;  // "KMNU"
    static constexpr int kMaxDepth = 16;
    std::vector<MenuItem> items;

    static MenuTemplate parse(std::span<const std::byte> bytes);  // throws ResourceError
    std::vector<std::byte> encode() const;
};

// ---- registration and the lookup chain ---------------------------------------

// Generated resource code calls these at static construction / destruction.
// The module is the one whose mapping contains `image`.
KVO_API void registerModuleImage(const void* image, std::size_t size);
KVO_API void unregisterModuleImage(const void* image);

// Registers an image under a chosen handle (runtimes that build their
// resources at run time, tests). Replaces nothing: images add up, the first
// registered wins for a resource defined twice.
KVO_API void registerImage(HMODULE module, ResourceImage image);
KVO_API void unregisterImages(HMODULE module);
KVO_API bool hasResources(HMODULE module);

// The station's runtimes: numeric lookups that a module does not answer go
// to the SDK runtime, then to the base runtime. Each runtime announces
// itself when it loads (its own handle) and withdraws when it unloads
// (nullptr).
struct RuntimeChain {
    HMODULE sdk = nullptr;
    HMODULE base = nullptr;
};
KVO_API void setRuntimeChain(RuntimeChain chain);
enum class Runtime { Sdk, Base };
KVO_API void setRuntimeModule(Runtime which, HMODULE module);
KVO_API RuntimeChain runtimeChain();

// String `id` from `first`, else the SDK runtime, else the base runtime.
KVO_API bool loadString(HINSTANCE first, UINT id, std::wstring& out);

struct FoundResource {
    HMODULE module = nullptr;
    HRSRC resource = nullptr;
};
// Resource (name, type) along the same chain.
KVO_API std::optional<FoundResource> findResource(HINSTANCE first, const ResId& name, const ResId& type);

// The bytes behind an HRSRC (empty for an unknown handle).
KVO_API std::span<const std::byte> resourceBytes(HRSRC resource);

}  // namespace kvo::res
