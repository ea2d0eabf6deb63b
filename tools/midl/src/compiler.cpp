// Semantic checks, type-library construction and header output.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "ast.h"
#include "kvo/midl/midl.h"
#include "parser.h"

namespace kvo::midl {

namespace {

using kvo::com::FuncData;
using kvo::com::ImplData;
using kvo::com::ParamData;
using kvo::com::TypeData;
using kvo::com::TypeDesc;
using kvo::com::TypeKind;
using kvo::com::TypeLibrary;
using kvo::com::TypeRef;
using kvo::com::VarData;

// VARENUM values (the type-library format stores them as they are).
enum : std::uint16_t {
    vtEmpty = 0, vtI2 = 2, vtI4 = 3, vtR4 = 4, vtR8 = 5, vtCy = 6, vtDate = 7, vtBstr = 8, vtDispatch = 9,
    vtError = 10, vtBool = 11, vtVariant = 12, vtUnknown = 13, vtDecimal = 14, vtI1 = 16, vtUi1 = 17, vtUi2 = 18,
    vtUi4 = 19, vtI8 = 20, vtUi8 = 21, vtInt = 22, vtUint = 23, vtVoid = 24, vtHresult = 25, vtPtr = 26,
    vtSafeArray = 27, vtUserDefined = 29, vtLpstr = 30, vtLpwstr = 31,
};

// TYPEFLAG_*, FUNCFLAG_*, PARAMFLAG_*, IMPLTYPEFLAG_*, LIBFLAG_*, VARFLAG_*.
enum : std::uint16_t {
    tfAppObject = 0x1, tfCanCreate = 0x2, tfLicensed = 0x4, tfHidden = 0x10, tfControl = 0x20, tfDual = 0x40,
    tfNonExtensible = 0x80, tfOleAutomation = 0x100, tfRestricted = 0x200, tfAggregatable = 0x400,
    tfDispatchable = 0x1000,
};
enum : std::uint16_t { pfIn = 0x1, pfOut = 0x2, pfLcid = 0x4, pfRetval = 0x8, pfOpt = 0x10 };
enum : std::uint16_t { lfRestricted = 0x1, lfControl = 0x2, lfHidden = 0x4 };
enum : std::uint8_t { invFunc = 1, invGet = 2, invPut = 4, invPutRef = 8 };
enum : std::uint8_t { fkPureVirtual = 1, fkDispatch = 4 };
enum : std::uint8_t { vkConst = 2, vkDispatch = 3 };

constexpr GUID kIidIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kIidIDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct BaseType {
    std::uint16_t vt;
    const char* cpp;
};

const std::map<std::string, BaseType>& baseTypes() {
    static const std::map<std::string, BaseType> m = {
        {"long", {vtI4, "LONG"}},          {"unsigned long", {vtUi4, "ULONG"}}, {"signed long", {vtI4, "LONG"}},
        {"short", {vtI2, "SHORT"}},        {"unsigned short", {vtUi2, "USHORT"}}, {"signed short", {vtI2, "SHORT"}},
        {"int", {vtInt, "INT"}},           {"unsigned int", {vtUint, "UINT"}}, {"signed int", {vtInt, "INT"}},
        {"char", {vtI1, "CHAR"}},          {"signed char", {vtI1, "CHAR"}},  {"unsigned char", {vtUi1, "BYTE"}},
        {"byte", {vtUi1, "BYTE"}},         {"BYTE", {vtUi1, "BYTE"}},        {"UCHAR", {vtUi1, "UCHAR"}},
        {"CHAR", {vtI1, "CHAR"}},          {"hyper", {vtI8, "LONGLONG"}},    {"unsigned hyper", {vtUi8, "ULONGLONG"}},
        {"__int64", {vtI8, "LONGLONG"}},   {"unsigned __int64", {vtUi8, "ULONGLONG"}},
        {"LONGLONG", {vtI8, "LONGLONG"}},  {"ULONGLONG", {vtUi8, "ULONGLONG"}},
        {"double", {vtR8, "DOUBLE"}},      {"DOUBLE", {vtR8, "DOUBLE"}},     {"float", {vtR4, "FLOAT"}},
        {"FLOAT", {vtR4, "FLOAT"}},        {"LONG", {vtI4, "LONG"}},         {"ULONG", {vtUi4, "ULONG"}},
        {"DWORD", {vtUi4, "DWORD"}},       {"UINT", {vtUint, "UINT"}},       {"INT", {vtInt, "INT"}},
        {"SHORT", {vtI2, "SHORT"}},        {"USHORT", {vtUi2, "USHORT"}},    {"WORD", {vtUi2, "WORD"}},
        {"BOOL", {vtI4, "BOOL"}},          {"BSTR", {vtBstr, "BSTR"}},       {"VARIANT_BOOL", {vtBool, "VARIANT_BOOL"}},
        {"VARIANT", {vtVariant, "VARIANT"}}, {"VARIANTARG", {vtVariant, "VARIANTARG"}},
        {"HRESULT", {vtHresult, "HRESULT"}}, {"SCODE", {vtError, "SCODE"}}, {"DATE", {vtDate, "DATE"}},
        {"CURRENCY", {vtCy, "CY"}},        {"CY", {vtCy, "CY"}},             {"DECIMAL", {vtDecimal, "DECIMAL"}},
        {"void", {vtVoid, "void"}},        {"LPSTR", {vtLpstr, "LPSTR"}},    {"LPWSTR", {vtLpwstr, "LPWSTR"}},
        {"LPOLESTR", {vtLpwstr, "LPOLESTR"}}, {"LPCOLESTR", {vtLpwstr, "LPCOLESTR"}},
        {"LPCWSTR", {vtLpwstr, "LPCWSTR"}}, {"LPCSTR", {vtLpstr, "LPCSTR"}},
        {"OLE_COLOR", {vtUi4, "DWORD"}},   {"DISPID", {vtI4, "DISPID"}},     {"LCID", {vtUi4, "LCID"}},
    };
    return m;
}

std::string hex(unsigned long v, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%0*lX", digits, v);
    return buf;
}

std::string guidInitializer(const GUID& g) {
    std::string s = "{" + hex(g.Data1, 8) + ", " + hex(g.Data2, 4) + ", " + hex(g.Data3, 4) + ", {";
    for (int i = 0; i < 8; ++i) s += (i ? ", " : "") + hex(g.Data4[i], 2);
    return s + "}}";
}

// Text for a // comment: no control characters, no backslash that could
// continue the comment onto the next line, no "/*" or "*/".
std::string cppString(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (static_cast<unsigned char>(c) < 0x20) out += ' ';
        else if (c == '\\') out += "\\x5c";
        else if ((c == '*' && !out.empty() && out.back() == '/') || (c == '/' && !out.empty() && out.back() == '*'))
            out += std::string(" ") + c;
        else out += c;
    }
    return out;
}

struct IfaceInfo {
    const IdlInterface* idl = nullptr;  // null for IUnknown, IDispatch and types of importlib'd libraries
    std::string name;
    GUID guid{};
    int totalSlots = 0;  // including the base's
    int depth = 0;       // IUnknown 0, IDispatch 1, ...
    bool imported = false;
    bool resolved = false;
    bool resolving = false;
    std::string file;
    bool dispinterface = false;
    bool dispatchDerived = false;  // for the types without idl
};

class Compiler {
public:
    Compiler(IdlFile& file, const std::map<std::string, long long>& defines, const Options& options)
        : file_(file), defines_(defines), options_(options) {}

    Result run() {
        collect();
        for (auto& [name, info] : ifaces_) resolve(info, info.idl ? info.idl->line : 0, info.file);
        for (const IdlDecl& d : file_.decls) check(d);
        Result r;
        if (file_.library) r.library = buildLibrary();
        r.header = header();
        r.files = file_.files;
        return r;
    }

private:
    [[noreturn]] void fail(const std::string& file, int line, const std::string& message) const {
        throw CompileError(file, line, message);
    }

    // ------------------------------------------------------------ collection

    void collect() {
        ifaces_["IUnknown"] = IfaceInfo{nullptr, "IUnknown", kIidIUnknown, 3, 0, true, true, false, "", false, false};
        ifaces_["IDispatch"] = IfaceInfo{nullptr, "IDispatch", kIidIDispatch, 7, 1, true, true, false, "", false, true};
        for (const IdlFile::ImportLib& l : file_.importLibs) importLibrary(l);
        for (const IdlExternalType& t : file_.externalTypes) {
            if (baseTypes().count(t.name) || ifaces_.count(t.name))
                fail(t.file, t.line, "'" + t.name + "' is already a type");
            auto [it, fresh] = externals_.emplace(t.name, &t);
            if (!fresh && (it->second->tag != t.tag || it->second->isClass != t.isClass))
                fail(t.file, t.line, "'" + t.name + "' is declared twice differently");
        }
        std::set<std::string> names;
        for (const IdlDecl& d : file_.decls) {
            std::string name;
            switch (d.kind) {
            case IdlDecl::Kind::Interface: {
                const IdlInterface& i = file_.interfaces[d.index];
                name = i.name;
                if (ifaces_.count(name)) fail(d.file, d.line, "interface " + name + " is defined twice");
                IfaceInfo info;
                info.idl = &i;
                info.name = name;
                info.imported = d.imported;
                info.file = d.file;
                info.dispinterface = i.dispinterface;
                info.guid = uuidOf(i.attrs, d.file, i.line, (i.dispinterface ? "dispinterface " : "interface ") + name);
                ifaces_[name] = info;
                declFile_[&i] = d.file;
                break;
            }
            case IdlDecl::Kind::Coclass: {
                const IdlCoclass& c = file_.coclasses[d.index];
                name = c.name;
                declFile_[&c] = d.file;
                break;
            }
            case IdlDecl::Kind::Enum: {
                const IdlEnum& e = file_.enums[d.index];
                name = e.name;
                enums_[name] = &e;
                declFile_[&e] = d.file;
                break;
            }
            case IdlDecl::Kind::Forward:
                continue;
            }
            if (!names.insert(name).second) fail(d.file, d.line, "'" + name + "' is declared twice");
        }
    }

    static bool isStandardLibrary(const std::string& name) {
        std::string n = std::filesystem::path(name).filename().string();
        for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return n == "stdole2.tlb" || n == "stdole32.tlb";
    }

    // The interfaces and dispinterfaces of a type library named by
    // importlib become known types that live outside this library.
    void importLibrary(const IdlFile::ImportLib& l) {
        if (isStandardLibrary(l.name)) return;
        namespace fs = std::filesystem;
        std::vector<fs::path> candidates{fs::path(l.file).parent_path() / l.name};
        for (const std::string& d : options_.importDirs) candidates.push_back(fs::path(d) / l.name);
        for (const fs::path& c : candidates) {
            std::error_code ec;
            if (!fs::is_regular_file(c, ec)) continue;
            TypeLibrary lib;
            try {
                lib = kvo::com::loadTypeLibraryFile(c.string());
            } catch (const kvo::com::TypeLibraryError& e) {
                fail(l.file, l.line, std::string("cannot read type library: ") + e.what());
            }
            file_.files.push_back(c.string());
            importLibHeaders_.push_back(c.stem().string() + "_h.h");
            for (std::size_t i = 0; i < lib.types.size(); ++i) {
                const TypeData& t = lib.types[i];
                if (t.kind != TypeKind::Interface && t.kind != TypeKind::Dispatch) continue;
                if (ifaces_.count(t.name)) continue;
                IfaceInfo info;
                info.name = t.name;
                info.guid = t.guid;
                info.imported = true;
                info.resolved = true;
                info.file = c.string();
                info.dispinterface = t.kind == TypeKind::Dispatch;
                info.dispatchDerived = info.dispinterface || (t.flags & tfDispatchable);
                info.totalSlots = static_cast<int>(outsideSlots(lib, i, 0));
                info.depth = outsideDepth(lib, i, 0);
                ifaces_[t.name] = info;
            }
            return;
        }
        fail(l.file, l.line, "cannot find imported type library \"" + l.name + "\"");
    }

    static std::size_t outsideSlots(const TypeLibrary& lib, std::size_t i, int guard) {
        const TypeData& t = lib.types[i];
        if (t.kind == TypeKind::Dispatch) return 7;
        std::size_t own = 0;
        for (const FuncData& f : t.funcs) own = std::max<std::size_t>(own, f.vtableSlot + 1u);
        if (own || t.impls.empty() || guard > 64) return own;
        const TypeRef& r = t.impls[0].ref;
        if (r.index >= 0) return outsideSlots(lib, static_cast<std::size_t>(r.index), guard + 1);
        return r.guid == kIidIDispatch ? 7 : 3;
    }

    static int outsideDepth(const TypeLibrary& lib, std::size_t i, int guard) {
        const TypeData& t = lib.types[i];
        if (t.impls.empty() || guard > 64) return 0;
        const TypeRef& r = t.impls[0].ref;
        if (r.index >= 0) return outsideDepth(lib, static_cast<std::size_t>(r.index), guard + 1) + 1;
        return r.guid == kIidIDispatch ? 2 : 1;
    }

    GUID uuidOf(const std::vector<Attribute>& attrs, const std::string& file, int line, const std::string& what,
                bool required = true) {
        for (const Attribute& a : attrs) {
            if (a.name != "uuid") continue;
            if (a.args.size() != 1) fail(file, a.line, "uuid takes one argument");
            auto g = kvo::win::guidFromString(std::string_view(a.args[0]));
            if (!g || a.args[0].size() < 36) fail(file, a.line, "malformed uuid '" + a.args[0] + "'");
            return *g;
        }
        if (required) fail(file, line, what + " has no uuid attribute");
        return GUID{};
    }

    static const Attribute* findAttr(const std::vector<Attribute>& attrs, std::string_view name) {
        for (const Attribute& a : attrs)
            if (a.name == name) return &a;
        return nullptr;
    }

    void checkAttrs(const std::vector<Attribute>& attrs, const std::set<std::string>& allowed,
                    const std::string& file, const std::string& where) const {
        for (const Attribute& a : attrs)
            if (!allowed.count(a.name)) fail(file, a.line, "attribute '" + a.name + "' is not supported on " + where);
    }

    std::string argOf(const Attribute& a, const std::string& file) const {
        if (a.args.size() != 1) fail(file, a.line, "attribute '" + a.name + "' takes one argument");
        return a.args[0];
    }

    long long numberArg(const Attribute& a, const std::string& file) const {
        std::string s = argOf(a, file);
        long long v = 0;
        std::string t = s;
        bool neg = false;
        if (!t.empty() && t[0] == '-') {
            neg = true;
            t = t.substr(1);
            while (!t.empty() && t[0] == ' ') t = t.substr(1);
        }
        auto d = defines_.find(t);
        if (d != defines_.end()) return neg ? -d->second : d->second;
        auto st = stockDispids().find(t);
        if (st != stockDispids().end()) return neg ? -st->second : st->second;
        std::string num = neg ? "-" + t : t;
        char* end = nullptr;
        errno = 0;
        v = std::strtoll(num.c_str(), &end, 0);
        if (num.empty() || *end != '\0' || errno != 0)
            fail(file, a.line, "'" + a.name + "' needs a number, not '" + s + "'");
        return v;
    }

    std::pair<std::uint16_t, std::uint16_t> versionOf(const std::vector<Attribute>& attrs,
                                                      const std::string& file) const {
        const Attribute* a = findAttr(attrs, "version");
        if (!a) return {0, 0};
        std::string v = argOf(*a, file);
        unsigned major = 0, minor = 0;
        char extra = 0;
        int n = std::sscanf(v.c_str(), "%u.%u%c", &major, &minor, &extra);
        if ((n != 1 && n != 2) || major > 0xFFFF || minor > 0xFFFF)
            fail(file, a->line, "malformed version '" + v + "' (expected major.minor)");
        return {static_cast<std::uint16_t>(major), static_cast<std::uint16_t>(minor)};
    }

    std::string helpOf(const std::vector<Attribute>& attrs, const std::string& file) const {
        const Attribute* a = findAttr(attrs, "helpstring");
        return a ? argOf(*a, file) : std::string();
    }

    // ------------------------------------------------------------ interfaces

    IfaceInfo& resolve(IfaceInfo& info, int line, const std::string& file) {
        if (info.resolved) return info;
        if (info.resolving) fail(file, line, "interface " + info.name + " derives from itself");
        info.resolving = true;
        const IdlInterface& i = *info.idl;
        if (i.dispinterface) {
            info.totalSlots = 7 + static_cast<int>(i.methods.size());
            info.depth = 2;
        } else {
            auto b = ifaces_.find(i.base);
            if (b == ifaces_.end())
                fail(info.file, i.line, "unknown base interface '" + i.base + "' of " + i.name);
            if (b->second.dispinterface)
                fail(info.file, i.line, "interface " + i.name + " cannot derive from dispinterface " + i.base);
            IfaceInfo& base = resolve(b->second, i.line, info.file);
            info.totalSlots = base.totalSlots + static_cast<int>(i.methods.size());
            info.depth = base.depth + 1;
        }
        info.resolving = false;
        info.resolved = true;
        return info;
    }

    bool derivesFromIDispatch(const std::string& name) const {
        for (std::string n = name; !n.empty();) {
            if (n == "IDispatch") return true;
            auto it = ifaces_.find(n);
            if (it == ifaces_.end()) return false;
            if (!it->second.idl) return it->second.dispatchDerived;
            n = it->second.idl->base;
        }
        return false;
    }

    // C++ spelling of a type, with the context for messages.
    std::string cppType(const IdlType& t, const std::string& file) const {
        std::string base;
        if (t.safeArray) {
            return std::string(t.isConst ? "const " : "") + "SAFEARRAY*" + std::string(static_cast<std::size_t>(t.pointers), '*');
        }
        auto b = baseTypes().find(t.base);
        if (b != baseTypes().end()) base = b->second.cpp;
        else if (ifaces_.count(t.base) || enums_.count(t.base) || externals_.count(t.base)) base = t.base;
        else fail(file, t.line, "unknown type '" + t.base + "'");
        return std::string(t.isConst ? "const " : "") + base + std::string(static_cast<std::size_t>(t.pointers), '*');
    }

    void checkType(const IdlType& t, const std::string& file, bool isResult) const {
        cppType(t, file);
        if (t.safeArray) {
            if (!baseTypes().count(t.base) && !ifaces_.count(t.base) && !enums_.count(t.base))
                fail(file, t.line, "unknown type '" + t.base + "'");
            return;
        }
        if (ifaces_.count(t.base) && t.pointers == 0)
            fail(file, t.line, "interface " + t.base + " can only be passed by pointer");
        if (externals_.count(t.base) && t.pointers == 0)
            fail(file, t.line, "'" + t.base + "' is declared by typedef only and can only be passed by pointer");
        if (t.base == "void" && t.pointers == 0 && !isResult) fail(file, t.line, "a parameter cannot be void");
    }

    void check(const IdlDecl& d) {
        switch (d.kind) {
        case IdlDecl::Kind::Interface: checkInterface(file_.interfaces[d.index], d.file); break;
        case IdlDecl::Kind::Coclass: checkCoclass(file_.coclasses[d.index], d.file); break;
        case IdlDecl::Kind::Enum:
            checkAttrs(file_.enums[d.index].attrs, {"uuid", "helpstring", "v1_enum", "version", "hidden", "public"},
                       d.file, "an enum");
            break;
        case IdlDecl::Kind::Forward:
            if (!ifaces_.count(d.forwardName))
                fail(d.file, d.line, "interface " + d.forwardName + " is referenced but never defined");
            break;
        }
    }

    void checkInterface(const IdlInterface& i, const std::string& file) {
        if (i.dispinterface)
            checkAttrs(i.attrs, {"uuid", "helpstring", "helpcontext", "hidden", "nonextensible", "version",
                                 "restricted"},
                       file, "a dispinterface");
        else
            checkAttrs(i.attrs, {"object", "uuid", "dual", "oleautomation", "nonextensible", "helpstring",
                                 "helpcontext", "pointer_default", "local", "hidden", "restricted", "version",
                                 "async_uuid", "custom"},
                       file, "an interface");
        bool dual = findAttr(i.attrs, "dual") != nullptr;
        if (dual && !derivesFromIDispatch(i.base))
            fail(file, i.line, "dual interface " + i.name + " must derive from IDispatch");
        std::set<std::pair<long long, int>> ids;
        std::set<std::string> plainNames;
        for (const IdlMethod& m : i.methods) {
            checkAttrs(m.attrs, {"id", "propget", "propput", "propputref", "helpstring", "helpcontext", "hidden",
                                 "restricted", "source", "bindable", "requestedit", "displaybind", "defaultbind",
                                 "nonbrowsable", "vararg", "local", "defaultcollelem", "uidefault", "immediatebind"},
                       file, "a method");
            checkType(m.result, file, true);
            if (dual && m.result.base != "HRESULT")
                fail(file, m.line, "method " + m.name + " of dual interface " + i.name + " must return HRESULT");
            std::uint8_t inv = invokeKind(m);
            if (inv == invFunc && !plainNames.insert(m.name).second)
                fail(file, m.line, "method " + m.name + " is declared twice in " + i.name);
            if (const Attribute* id = findAttr(m.attrs, "id")) {
                long long v = numberArg(*id, file);
                if (!ids.insert({v, inv}).second)
                    fail(file, id->line, "id(" + std::to_string(v) + ") is used twice in " + i.name);
            } else if (i.dispinterface) {
                fail(file, m.line, "method " + m.name + " of dispinterface " + i.name + " needs an id");
            }
            std::set<std::string> paramNames;
            for (const IdlParam& p : m.params) {
                checkAttrs(p.attrs, {"in", "out", "retval", "optional", "defaultvalue", "lcid", "string", "unique",
                                     "ref", "ptr"},
                           file, "a parameter");
                checkType(p.type, file, false);
                if (!paramNames.insert(p.name).second)
                    fail(file, p.line, "parameter " + p.name + " is declared twice in " + m.name);
                if (findAttr(p.attrs, "out") && p.type.pointers == 0 && !p.type.safeArray)
                    fail(file, p.line, "[out] parameter " + p.name + " must be a pointer");
            }
        }
        for (const IdlProperty& p : i.properties) {
            checkAttrs(p.attrs, {"id", "helpstring", "readonly", "hidden", "bindable", "restricted"}, file,
                       "a property");
            if (!plainNames.insert(p.name).second)
                fail(file, p.line, "'" + p.name + "' is declared twice in " + i.name);
            checkType(p.type, file, false);
            const Attribute* id = findAttr(p.attrs, "id");
            if (!id) fail(file, p.line, "property " + p.name + " of dispinterface " + i.name + " needs an id");
            if (!ids.insert({numberArg(*id, file), 0}).second)
                fail(file, id->line, "id(" + id->args[0] + ") is used twice in " + i.name);
        }
    }

    void checkCoclass(const IdlCoclass& c, const std::string& file) {
        checkAttrs(c.attrs, {"uuid", "helpstring", "helpcontext", "control", "hidden", "noncreatable", "licensed",
                             "appobject", "aggregatable", "version", "restricted", "custom"},
                   file, "a coclass");
        uuidOf(c.attrs, file, c.line, "coclass " + c.name);
        for (const IdlCoclassEntry& e : c.entries) {
            checkAttrs(e.attrs, {"default", "source", "restricted", "defaultvtable"}, file, "a coclass entry");
            auto it = ifaces_.find(e.name);
            if (it == ifaces_.end()) fail(file, e.line, "coclass " + c.name + " names unknown interface " + e.name);
            bool isDisp = it->second.dispinterface;
            if (isDisp != e.dispinterface)
                fail(file, e.line, e.name + (isDisp ? " is a dispinterface" : " is not a dispinterface"));
        }
    }

    static std::uint8_t invokeKind(const IdlMethod& m) {
        if (findAttr(m.attrs, "propget")) return invGet;
        if (findAttr(m.attrs, "propput")) return invPut;
        if (findAttr(m.attrs, "propputref")) return invPutRef;
        return invFunc;
    }

    static std::string cppMethodName(const IdlMethod& m) {
        switch (invokeKind(m)) {
        case invGet: return "get_" + m.name;
        case invPut: return "put_" + m.name;
        case invPutRef: return "putref_" + m.name;
        default: return m.name;
        }
    }

    // Dispinterface methods in dispatch-identifier order: their table order.
    std::vector<const IdlMethod*> dispOrder(const IdlInterface& i, const std::string& file) const {
        std::vector<const IdlMethod*> v;
        for (const IdlMethod& m : i.methods) v.push_back(&m);
        std::stable_sort(v.begin(), v.end(), [&](const IdlMethod* a, const IdlMethod* b) {
            return numberArg(*findAttr(a->attrs, "id"), file) < numberArg(*findAttr(b->attrs, "id"), file);
        });
        return v;
    }

    // ------------------------------------------------------------ type library

    TypeLibrary buildLibrary() {
        const IdlLibrary& l = *file_.library;
        checkAttrs(l.attrs, {"uuid", "version", "helpstring", "helpfile", "helpcontext", "lcid", "control",
                             "hidden", "restricted", "custom"},
                   l.file, "a library");
        TypeLibrary lib;
        lib.libid = uuidOf(l.attrs, l.file, l.line, "library " + l.name);
        std::tie(lib.majorVersion, lib.minorVersion) = versionOf(l.attrs, l.file);
        if (const Attribute* a = findAttr(l.attrs, "lcid")) lib.lcid = static_cast<std::uint32_t>(numberArg(*a, l.file));
        if (findAttr(l.attrs, "control")) lib.flags |= lfControl;
        if (findAttr(l.attrs, "hidden")) lib.flags |= lfHidden;
        if (findAttr(l.attrs, "restricted")) lib.flags |= lfRestricted;
        lib.name = l.name;
        lib.doc = helpOf(l.attrs, l.file);
        if (const Attribute* a = findAttr(l.attrs, "helpfile")) lib.helpFile = argOf(*a, l.file);
        if (const Attribute* a = findAttr(l.attrs, "helpcontext"))
            lib.helpContext = static_cast<std::uint32_t>(numberArg(*a, l.file));
        lib_ = &lib;
        for (const IdlDecl& d : file_.decls) {
            if (!d.inLibrary) continue;
            switch (d.kind) {
            case IdlDecl::Kind::Interface: includeInterface(file_.interfaces[d.index].name); break;
            case IdlDecl::Kind::Forward:
                if (ifaces_.at(d.forwardName).idl) includeInterface(d.forwardName);  // else it lives outside
                break;
            case IdlDecl::Kind::Coclass: includeCoclass(file_.coclasses[d.index], d.file); break;
            case IdlDecl::Kind::Enum: includeEnum(file_.enums[d.index].name); break;
            }
        }
        lib_ = nullptr;
        try {
            lib.validate();
        } catch (const kvo::com::TypeLibraryError& e) {
            fail(l.file, l.line, std::string("internal: the library fails its own checks: ") + e.what());
        }
        return lib;
    }

    TypeRef refTo(const std::string& name) {
        TypeRef r;
        auto it = ifaces_.find(name);
        if (it != ifaces_.end() && !it->second.idl) {
            r.index = -1;
            r.guid = it->second.guid;
            r.name = name;
            return r;
        }
        r.index = it != ifaces_.end() ? includeInterface(name) : includeEnum(name);
        r.guid = lib_->types[static_cast<std::size_t>(r.index)].guid;
        r.name = name;
        return r;
    }

    TypeDesc typeDesc(const IdlType& t) {
        if (externals_.count(t.base)) {
            const IdlExternalType& e = *externals_.at(t.base);
            fail(e.file, t.line, "'" + t.base + "' has no type-library form; an interface that uses it must stay "
                                 "outside the library");
        }
        TypeDesc d;
        int wraps = t.pointers;
        auto b = baseTypes().find(t.base);
        if (t.safeArray) {
            TypeDesc elem;
            if (t.base == "IUnknown") elem.vt = vtUnknown;
            else if (t.base == "IDispatch") elem.vt = vtDispatch;
            else if (b != baseTypes().end()) elem.vt = b->second.vt;
            else {
                elem.vt = vtUserDefined;
                elem.ref = refTo(t.base);
            }
            d.vt = vtSafeArray;
            d.inner.push_back(std::move(elem));
        } else if (t.base == "IUnknown" || t.base == "IDispatch") {
            d.vt = t.base == "IUnknown" ? vtUnknown : vtDispatch;
            wraps -= 1;  // the interface pointer itself is the variant type
        } else if (b != baseTypes().end()) {
            d.vt = b->second.vt;
        } else {
            d.vt = vtUserDefined;
            d.ref = refTo(t.base);
        }
        for (int i = 0; i < wraps; ++i) {
            TypeDesc p;
            p.vt = vtPtr;
            p.inner.push_back(std::move(d));
            d = std::move(p);
        }
        return d;
    }

    int includeInterface(const std::string& name) {
        auto found = included_.find(name);
        if (found != included_.end()) return found->second;
        IfaceInfo& info = ifaces_.at(name);
        const IdlInterface& i = *info.idl;
        const std::string& file = info.file;
        TypeRef base;
        if (!i.dispinterface) base = refTo(i.base);  // the base goes first

        int index = static_cast<int>(lib_->types.size());
        included_[name] = index;
        lib_->types.emplace_back();
        TypeData t;
        t.kind = i.dispinterface ? TypeKind::Dispatch : TypeKind::Interface;
        t.guid = info.guid;
        t.name = i.name;
        t.doc = helpOf(i.attrs, file);
        std::tie(t.majorVersion, t.minorVersion) = versionOf(i.attrs, file);
        if (const Attribute* a = findAttr(i.attrs, "helpcontext"))
            t.helpContext = static_cast<std::uint32_t>(numberArg(*a, file));
        if (findAttr(i.attrs, "hidden")) t.flags |= tfHidden;
        if (findAttr(i.attrs, "restricted")) t.flags |= tfRestricted;
        if (findAttr(i.attrs, "nonextensible")) t.flags |= tfNonExtensible;
        if (i.dispinterface) {
            t.flags |= tfDispatchable;
            ImplData d;
            d.ref.index = -1;
            d.ref.guid = kIidIDispatch;
            d.ref.name = "IDispatch";
            t.impls.push_back(d);
        } else {
            if (findAttr(i.attrs, "dual")) t.flags |= tfDual | tfOleAutomation;
            if (findAttr(i.attrs, "oleautomation")) t.flags |= tfOleAutomation;
            if (derivesFromIDispatch(i.base)) t.flags |= tfDispatchable;
            t.impls.push_back(ImplData{base, 0});
        }

        int baseSlots = i.dispinterface ? 7 : info.totalSlots - static_cast<int>(i.methods.size());
        std::map<const IdlMethod*, int> slotOf;
        if (i.dispinterface) {
            auto order = dispOrder(i, file);
            for (std::size_t k = 0; k < order.size(); ++k) slotOf[order[k]] = 7 + static_cast<int>(k);
        }
        for (std::size_t k = 0; k < i.methods.size(); ++k) {
            const IdlMethod& m = i.methods[k];
            FuncData f;
            f.name = m.name;
            f.doc = helpOf(m.attrs, file);
            if (const Attribute* a = findAttr(m.attrs, "id"))
                f.memid = static_cast<std::int32_t>(numberArg(*a, file));
            else  // the automatic member ids: level of the interface in its chain, then position
                f.memid = static_cast<std::int32_t>(0x60000000u | (static_cast<unsigned>(info.depth) << 16) |
                                                    static_cast<unsigned>(k));
            f.invokeKind = invokeKind(m);
            f.funcKind = i.dispinterface ? fkDispatch : fkPureVirtual;
            static const std::pair<const char*, std::uint16_t> funcFlags[] = {
                {"restricted", 0x1}, {"source", 0x2}, {"bindable", 0x4}, {"requestedit", 0x8},
                {"displaybind", 0x10}, {"defaultbind", 0x20}, {"hidden", 0x40}, {"defaultcollelem", 0x100},
                {"uidefault", 0x200}, {"nonbrowsable", 0x400}, {"immediatebind", 0x1000}};
            for (auto [attr, bit] : funcFlags)
                if (findAttr(m.attrs, attr)) f.flags |= bit;
            f.vtableSlot = static_cast<std::uint16_t>(i.dispinterface ? slotOf[&m] : baseSlots + static_cast<int>(k));
            f.result = typeDesc(m.result);
            for (const IdlParam& p : m.params) {
                ParamData pd;
                pd.name = p.name;
                pd.type = typeDesc(p.type);
                if (findAttr(p.attrs, "in")) pd.flags |= pfIn;
                if (findAttr(p.attrs, "out")) pd.flags |= pfOut;
                if (findAttr(p.attrs, "retval")) pd.flags |= pfRetval;
                if (findAttr(p.attrs, "optional")) pd.flags |= pfOpt;
                // The default value itself is not kept, so only "optional" is claimed.
                if (findAttr(p.attrs, "defaultvalue")) pd.flags |= pfOpt;
                if (findAttr(p.attrs, "lcid")) pd.flags |= pfLcid;
                if (!(pd.flags & (pfIn | pfOut))) pd.flags |= pfIn;
                f.params.push_back(std::move(pd));
            }
            t.funcs.push_back(std::move(f));
        }
        for (const IdlProperty& p : i.properties) {
            VarData v;
            v.name = p.name;
            v.doc = helpOf(p.attrs, file);
            v.memid = static_cast<std::int32_t>(numberArg(*findAttr(p.attrs, "id"), file));
            v.type = typeDesc(p.type);
            v.varKind = vkDispatch;
            if (findAttr(p.attrs, "readonly")) v.flags |= 0x1;
            if (findAttr(p.attrs, "hidden")) v.flags |= 0x40;
            t.vars.push_back(std::move(v));
        }
        lib_->types[static_cast<std::size_t>(index)] = std::move(t);
        return index;
    }

    int includeEnum(const std::string& name) {
        auto found = included_.find(name);
        if (found != included_.end()) return found->second;
        const IdlEnum& e = *enums_.at(name);
        const std::string& file = declFile_.at(&e);
        int index = static_cast<int>(lib_->types.size());
        included_[name] = index;
        TypeData t;
        t.kind = TypeKind::Enum;
        t.guid = uuidOf(e.attrs, file, e.line, "enum " + name, false);
        t.name = name;
        t.doc = helpOf(e.attrs, file);
        if (findAttr(e.attrs, "hidden")) t.flags |= tfHidden;
        for (std::size_t k = 0; k < e.members.size(); ++k) {
            VarData v;
            v.name = e.members[k].name;
            v.memid = static_cast<std::int32_t>(0x40000000u + k);
            v.type.vt = vtI4;
            v.varKind = vkConst;
            v.hasValue = true;
            v.value = static_cast<std::int32_t>(e.members[k].value);
            t.vars.push_back(std::move(v));
        }
        lib_->types.push_back(std::move(t));
        return index;
    }

    void includeCoclass(const IdlCoclass& c, const std::string& file) {
        TypeData t;
        t.kind = TypeKind::CoClass;
        t.guid = uuidOf(c.attrs, file, c.line, "coclass " + c.name);
        t.name = c.name;
        t.doc = helpOf(c.attrs, file);
        std::tie(t.majorVersion, t.minorVersion) = versionOf(c.attrs, file);
        if (!findAttr(c.attrs, "noncreatable")) t.flags |= tfCanCreate;
        if (findAttr(c.attrs, "control")) t.flags |= tfControl;
        if (findAttr(c.attrs, "hidden")) t.flags |= tfHidden;
        if (findAttr(c.attrs, "licensed")) t.flags |= tfLicensed;
        if (findAttr(c.attrs, "appobject")) t.flags |= tfAppObject;
        if (findAttr(c.attrs, "aggregatable")) t.flags |= tfAggregatable;
        if (findAttr(c.attrs, "restricted")) t.flags |= tfRestricted;
        for (const IdlCoclassEntry& e : c.entries) {
            ImplData d;
            d.ref = refTo(e.name);
            if (findAttr(e.attrs, "default")) d.flags |= 0x1;
            if (findAttr(e.attrs, "source")) d.flags |= 0x2;
            if (findAttr(e.attrs, "restricted")) d.flags |= 0x4;
            if (findAttr(e.attrs, "defaultvtable")) d.flags |= 0x8;
            t.impls.push_back(std::move(d));
        }
        lib_->types.push_back(std::move(t));
    }

    // ------------------------------------------------------------ header

    std::string paramList(const IdlMethod& m, const std::string& file) const {
        std::string s;
        for (std::size_t k = 0; k < m.params.size(); ++k) {
            const IdlParam& p = m.params[k];
            std::string attrs;
            for (const Attribute& a : p.attrs) {
                if (a.name == "in" || a.name == "out" || a.name == "retval" || a.name == "optional" ||
                    a.name == "defaultvalue" || a.name == "lcid")
                    attrs += (attrs.empty() ? "" : ", ") + a.name;
            }
            if (k) s += ", ";
            if (!attrs.empty()) s += "/* [" + attrs + "] */ ";
            s += cppType(p.type, file) + " " + p.name;
        }
        return s;
    }

    void emitInterface(std::ostringstream& o, const IfaceInfo& info, std::set<std::string>& done) {
        if (!info.idl || info.imported || done.count(info.name)) return;
        const IdlInterface& i = *info.idl;
        if (!i.dispinterface) emitInterface(o, ifaces_.at(i.base), done);
        done.insert(info.name);
        const std::string& file = info.file;
        std::string help = helpOf(i.attrs, file);
        std::string idName = (i.dispinterface ? "DIID_" : "IID_") + i.name;
        o << "\n// " << (i.dispinterface ? "dispinterface " : "interface ") << i.name;
        if (!help.empty()) o << ": " << cppString(help);
        o << "\ninline constexpr IID " << idName << " = " << guidInitializer(info.guid) << ";\n";
        if (i.dispinterface)
            o << "// Sinks are called through their tables: the methods follow IDispatch's seven slots in\n"
                 "// dispatch-identifier order.\n";
        o << "struct " << i.name << " : public " << (i.dispinterface ? "IDispatch" : i.base) << " {\n";
        if (i.dispinterface) {
            for (const IdlProperty& p : i.properties)
                o << "    static constexpr DISPID DISPID_" << p.name << " = "
                  << numberArg(*findAttr(p.attrs, "id"), file) << ";  // property " << cppType(p.type, file) << "\n";
            for (const IdlMethod* m : dispOrder(i, file))
                o << "    static constexpr DISPID DISPID_" << cppMethodName(*m) << " = "
                  << numberArg(*findAttr(m->attrs, "id"), file) << ";\n";
            for (const IdlMethod* m : dispOrder(i, file))
                o << "    virtual HRESULT STDMETHODCALLTYPE " << cppMethodName(*m) << "(" << paramList(*m, file)
                  << ") = 0;\n";
        } else {
            for (const IdlMethod& m : i.methods)
                o << "    virtual " << cppType(m.result, file) << " STDMETHODCALLTYPE " << cppMethodName(m) << "("
                  << paramList(m, file) << ") = 0;\n";
        }
        o << "\nprotected:\n    ~" << i.name << "() = default;\n};\n";
        o << "KVO_INTERFACE_IID_OBJECT(" << i.name << ", " << idName << ");\n";
    }

    std::string header() {
        std::ostringstream o;
        std::string source = std::filesystem::path(file_.path).filename().string();
        o << "// Generated by kvo-midl from " << source << "; do not edit.\n#pragma once\n\n";
        o << "#include <oleauto.h>\n";
        o << "#if __has_include(<ocidl.h>)\n#include <ocidl.h>\n#endif\n";
        for (const std::string& h : file_.importedHeaders) o << "#include \"" << h << "\"\n";
        // Types of imported type libraries come from their own headers when
        // kvo-midl made those too.
        for (const std::string& h : importLibHeaders_)
            o << "#if __has_include(\"" << h << "\")\n#include \"" << h << "\"\n#endif\n";

        bool anyExternal = false;
        for (const IdlExternalType& t : file_.externalTypes) {
            if (t.imported) continue;
            if (!anyExternal) o << "\n";
            anyExternal = true;
            o << "typedef " << (t.isClass ? "class " : "struct ") << t.tag << " " << t.name << ";\n";
        }
        bool any = false;
        for (const IdlDecl& d : file_.decls) {
            if (d.imported || d.kind != IdlDecl::Kind::Interface) continue;
            if (!any) o << "\n";
            any = true;
            o << "struct " << file_.interfaces[d.index].name << ";\n";
        }
        for (const IdlDecl& d : file_.decls) {
            if (d.imported || d.kind != IdlDecl::Kind::Enum) continue;
            const IdlEnum& e = file_.enums[d.index];
            o << "\nenum " << e.name << " {\n";
            for (const IdlEnumerator& m : e.members) o << "    " << m.name << " = " << m.value << ",\n";
            o << "};\n";
        }
        std::set<std::string> done;
        bool libraryDone = false;
        for (const IdlDecl& d : file_.decls) {
            if (d.imported) continue;
            if (d.inLibrary && !libraryDone && file_.library) {
                libraryDone = true;
                GUID libid = uuidOf(file_.library->attrs, file_.library->file, file_.library->line,
                                    "library " + file_.library->name);
                o << "\n// library " << file_.library->name << "\ninline constexpr GUID LIBID_" << file_.library->name
                  << " = " << guidInitializer(libid) << ";\n";
            }
            switch (d.kind) {
            case IdlDecl::Kind::Interface:
                emitInterface(o, ifaces_.at(file_.interfaces[d.index].name), done);
                break;
            case IdlDecl::Kind::Coclass: {
                const IdlCoclass& c = file_.coclasses[d.index];
                GUID g = uuidOf(c.attrs, d.file, c.line, "coclass " + c.name);
                std::string help = helpOf(c.attrs, d.file);
                o << "\n// coclass " << c.name;
                if (!help.empty()) o << ": " << cppString(help);
                o << "\ninline constexpr CLSID CLSID_" << c.name << " = " << guidInitializer(g) << ";\n";
                o << "class " << c.name << ";\nKVO_INTERFACE_IID_OBJECT(" << c.name << ", CLSID_" << c.name << ");\n";
                break;
            }
            default:
                break;
            }
        }
        if (file_.library && !libraryDone) {
            GUID libid = uuidOf(file_.library->attrs, file_.library->file, file_.library->line,
                                "library " + file_.library->name);
            o << "\n// library " << file_.library->name << "\ninline constexpr GUID LIBID_" << file_.library->name
              << " = " << guidInitializer(libid) << ";\n";
        }
        return o.str();
    }

    IdlFile& file_;
    const std::map<std::string, long long>& defines_;
    const Options& options_;
    std::vector<std::string> importLibHeaders_;
    std::map<std::string, IfaceInfo> ifaces_;
    std::map<std::string, const IdlEnum*> enums_;
    std::map<std::string, const IdlExternalType*> externals_;
    std::map<const void*, std::string> declFile_;
    std::map<std::string, int> included_;
    TypeLibrary* lib_ = nullptr;
};

}  // namespace

Result compileSource(std::string_view source, const std::string& fileName, const Options& options) {
    IdlFile file;
    file.path = fileName;
    Parser parser(options);
    parser.parse(source, fileName, file);
    Compiler compiler(file, parser.defines(), options);
    return compiler.run();
}

Result compileFile(const std::string& path, const Options& options) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CompileError(path, 0, "cannot open the file");
    std::ostringstream ss;
    ss << in.rdbuf();
    return compileSource(ss.str(), path, options);
}

}  // namespace kvo::midl
