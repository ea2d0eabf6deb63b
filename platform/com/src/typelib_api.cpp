// ITypeLib and ITypeInfo over the type-library model.
//
// Type infos hold a reference on their library, so a type info outlives
// the caller's library pointer as on Windows. The descriptors handed out
// (TYPEATTR, FUNCDESC, VARDESC, TLIBATTR) are owned by the object that made
// them until the matching Release* call or the object's end.
#include <atomic>
#include <cwctype>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "kvo/com/typelib.h"
#include "objbase.h"
#include "oaidl.h"
#include "typelib_internal.h"

// The model has its own copies of these constants. convert() passes vt values through
// untranslated, so a mismatch must stop the build.
static_assert(kvo::com::tl::VT_PTR_ == VT_PTR && kvo::com::tl::VT_SAFEARRAY_ == VT_SAFEARRAY &&
              kvo::com::tl::VT_USERDEFINED_ == VT_USERDEFINED);
static_assert(kvo::com::tl::TYPE_E_INVDATAREAD_ == TYPE_E_INVDATAREAD &&
              kvo::com::tl::TYPE_E_UNSUPFORMAT_ == TYPE_E_UNSUPFORMAT &&
              kvo::com::tl::TYPE_E_REGISTRYACCESS_ == TYPE_E_REGISTRYACCESS &&
              kvo::com::tl::TYPE_E_LIBNOTREGISTERED_ == TYPE_E_LIBNOTREGISTERED &&
              kvo::com::tl::TYPE_E_ELEMENTNOTFOUND_ == TYPE_E_ELEMENTNOTFOUND &&
              kvo::com::tl::TYPE_E_CANTLOADLIBRARY_ == TYPE_E_CANTLOADLIBRARY);
// TypeKind is cast straight to TYPEKIND in GetTypeInfoType and GetTypeAttr, which works just while
// the numbering agrees.
static_assert(static_cast<int>(kvo::com::TypeKind::CoClass) == TKIND_COCLASS &&
              static_cast<int>(kvo::com::TypeKind::Dispatch) == TKIND_DISPATCH);

namespace kvo::com {

namespace {

// References to types outside a library: the standard library's IUnknown
// and IDispatch get these, anything else kNoType.
constexpr HREFTYPE kOutsideRef = 0x80000000u;
// Has the top bit set as well, so code that tests for kOutsideRef must also check for this value
// before using the remaining bits as an index.
constexpr HREFTYPE kNoType = 0xFFFFFFFFu;

// Passes the length explicitly, so the text is not cut at an embedded null. The caller owns the
// returned string.
BSTR bstr(const std::string& utf8) {
    std::wstring w = typeLibWide(utf8);
    return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

// Compares without case, one wchar_t at a time, after the lengths have matched. The name must be
// non-null and null-terminated.
bool sameName(const std::string& utf8, const wchar_t* name) {
    std::wstring w = typeLibWide(utf8);
    std::size_t n = std::wcslen(name);
    if (w.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::towlower(static_cast<wint_t>(w[i])) != std::towlower(static_cast<wint_t>(name[i]))) return false;
    return true;
}

// Builds a small library in memory that describes IUnknown and IDispatch. Other libraries reach
// these types through references that carry an index into this list, so IUnknown must stay at 0
// and IDispatch at 1.
TypeLibrary makeStandardLibrary() {
    TypeLibrary lib;
    lib.libid = {0x00020430, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    lib.majorVersion = 2;
    lib.name = "stdole";
    lib.doc = "OLE Automation";
    // A pointer type is VT_PTR with the pointed-to type in inner[0]; convert() later turns this
    // nesting into linked TYPEDESC records.
    auto ptr = [](std::uint16_t vt) {
        TypeDesc inner;
        inner.vt = vt;
        TypeDesc p;
        p.vt = VT_PTR;
        p.inner.push_back(inner);
        return p;
    };
    auto ptrptr = [&](std::uint16_t vt) {
        TypeDesc p;
        p.vt = VT_PTR;
        p.inner.push_back(ptr(vt));
        return p;
    };
    auto scalar = [](std::uint16_t vt) {
        TypeDesc t;
        t.vt = vt;
        return t;
    };
    // The slot is a position in the method table, not a byte offset; GetFuncDesc multiplies it by
    // the pointer size.
    auto fn = [](const char* name, std::int32_t memid, std::uint16_t slot, TypeDesc result,
                 std::vector<ParamData> params) {
        FuncData f;
        f.name = name;
        f.memid = memid;
        f.funcKind = FUNC_PUREVIRTUAL;
        f.flags = FUNCFLAG_FRESTRICTED;
        f.vtableSlot = slot;
        f.result = std::move(result);
        f.params = std::move(params);
        return f;
    };
    TypeData unk;
    unk.kind = TypeKind::Interface;
    unk.guid = IID_IUnknown;
    unk.name = "IUnknown";
    unk.flags = TYPEFLAG_FHIDDEN;
    unk.funcs.push_back(fn("QueryInterface", 0x60000000, 0, scalar(VT_HRESULT),
                           {{"riid", ptr(VT_VOID), PARAMFLAG_FIN}, {"ppvObj", ptrptr(VT_VOID), PARAMFLAG_FOUT}}));
    unk.funcs.push_back(fn("AddRef", 0x60000001, 1, scalar(VT_UI4), {}));
    unk.funcs.push_back(fn("Release", 0x60000002, 2, scalar(VT_UI4), {}));
    // Pushed first, which gives IUnknown the index 0 that IDispatch's base reference uses.
    lib.types.push_back(unk);

    TypeData disp;
    disp.kind = TypeKind::Interface;
    disp.guid = IID_IDispatch;
    disp.name = "IDispatch";
    disp.flags = 0;
    ImplData base;
    // An index of 0 or more means a type in the same library, so this names IUnknown without a
    // GUID lookup.
    base.ref.index = 0;
    disp.impls.push_back(base);
    // Slots 3 to 6 continue after IUnknown's 0 to 2, so slotCount reports 7 for this interface.
    disp.funcs.push_back(fn("GetTypeInfoCount", 0x60010000, 3, scalar(VT_HRESULT),
                            {{"pctinfo", ptr(VT_UINT), PARAMFLAG_FOUT}}));
    disp.funcs.push_back(fn("GetTypeInfo", 0x60010001, 4, scalar(VT_HRESULT),
                            {{"itinfo", scalar(VT_UINT), PARAMFLAG_FIN},
                             {"lcid", scalar(VT_UI4), PARAMFLAG_FIN},
                             {"pptinfo", ptrptr(VT_VOID), PARAMFLAG_FOUT}}));
    disp.funcs.push_back(fn("GetIDsOfNames", 0x60010002, 5, scalar(VT_HRESULT),
                            {{"riid", ptr(VT_VOID), PARAMFLAG_FIN},
                             {"rgszNames", ptrptr(VT_I1), PARAMFLAG_FIN},
                             {"cNames", scalar(VT_UINT), PARAMFLAG_FIN},
                             {"lcid", scalar(VT_UI4), PARAMFLAG_FIN},
                             {"rgdispid", ptr(VT_I4), PARAMFLAG_FOUT}}));
    disp.funcs.push_back(fn("Invoke", 0x60010003, 6, scalar(VT_HRESULT),
                            {{"dispidMember", scalar(VT_I4), PARAMFLAG_FIN},
                             {"riid", ptr(VT_VOID), PARAMFLAG_FIN},
                             {"lcid", scalar(VT_UI4), PARAMFLAG_FIN},
                             {"wFlags", scalar(VT_UI2), PARAMFLAG_FIN},
                             {"pdispparams", ptr(VT_VOID), PARAMFLAG_FIN},
                             {"pvarResult", ptr(VT_VARIANT), PARAMFLAG_FOUT},
                             {"pexcepinfo", ptr(VT_VOID), PARAMFLAG_FOUT},
                             {"puArgErr", ptr(VT_UINT), PARAMFLAG_FOUT}}));
    lib.types.push_back(disp);
    // The index still decides where the reference leads; hrefOf and chain read the GUID just when
    // the index is negative.
    lib.types[1].impls[0].ref.guid = IID_IUnknown;
    lib.types[1].impls[0].ref.name = "IUnknown";
    return lib;
}

class TypeLibImpl;
// Declared early because TypeInfoImpl resolves outside references through it, while its definition
// needs TypeLibImpl to be complete.
TypeLibImpl& standardLibrary();

// Owns the model by value and does not change it after construction, so the query methods read it
// without a lock. GetTypeInfo makes a new object on each call, and each of those holds a reference
// here, which keeps the model's addresses valid for them.
class TypeLibImpl final : public ITypeLib {
public:
    explicit TypeLibImpl(TypeLibrary lib, bool permanent = false) : lib_(std::move(lib)), permanent_(permanent) {}
    const TypeLibrary& model() const { return lib_; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITypeLib) {
            *ppv = static_cast<ITypeLib*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG n = --refs_;
        // The permanent instance has static storage and must not be passed to delete, even if its
        // count reaches zero.
        if (n == 0 && !permanent_) delete this;
        return n;
    }

    UINT GetTypeInfoCount() override { return static_cast<UINT>(lib_.types.size()); }
    HRESULT GetTypeInfo(UINT index, ITypeInfo** out) override;
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
        if (!kind) return E_INVALIDARG;
        if (index >= lib_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *kind = static_cast<TYPEKIND>(lib_.types[index].kind);
        return S_OK;
    }
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        // A negative index means the GUID is not in this library.
        int i = lib_.indexOf(guid);
        if (i < 0) return TYPE_E_ELEMENTNOTFOUND;
        return GetTypeInfo(static_cast<UINT>(i), out);
    }
    HRESULT GetLibAttr(TLIBATTR** out) override {
        if (!out) return E_INVALIDARG;
        // The caller hands this back to ReleaseTLibAttr, which deletes it; the library keeps no
        // record of it.
        auto* a = new TLIBATTR{};
        a->guid = lib_.libid;
        a->lcid = lib_.lcid;
        a->syskind = static_cast<SYSKIND>(lib_.syskind);
        a->wMajorVerNum = lib_.majorVersion;
        a->wMinorVerNum = lib_.minorVersion;
        a->wLibFlags = lib_.flags;
        *out = a;
        return S_OK;
    }
    HRESULT GetTypeComp(ITypeComp** out) override {
        // Clears the output even on failure, so the caller does not go on with a stale pointer.
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override {
        // Index -1 asks about the library itself and other values select a type. Each output is
        // optional, and the caller frees the strings it gets.
        if (index == -1) {
            if (name) *name = bstr(lib_.name);
            if (doc) *doc = bstr(lib_.doc);
            if (helpContext) *helpContext = lib_.helpContext;
        } else {
            if (index < 0 || static_cast<std::size_t>(index) >= lib_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
            const TypeData& t = lib_.types[static_cast<std::size_t>(index)];
            if (name) *name = bstr(t.name);
            if (doc) *doc = bstr(t.doc);
            if (helpContext) *helpContext = t.helpContext;
        }
        // The help file belongs to the library, so a type reports the same one. An empty name
        // gives a null string.
        if (helpFile) *helpFile = lib_.helpFile.empty() ? nullptr : bstr(lib_.helpFile);
        return S_OK;
    }
    // Type and member names, without case; a match is copied back in the
    // library's own spelling.
    HRESULT IsName(LPOLESTR nameBuf, ULONG, BOOL* found) override {
        if (!nameBuf || !found) return E_INVALIDARG;
        *found = FALSE;
        // Writing back in place fits the caller's buffer because sameName has already required
        // equal lengths. The terminator is left where it was.
        auto hit = [&](const std::string& n) {
            if (!sameName(n, nameBuf)) return false;
            std::wstring w = typeLibWide(n);
            std::copy(w.begin(), w.end(), nameBuf);
            *found = TRUE;
            return true;
        };
        // For each type the order is its name, its functions with their parameters, then its
        // variables. The first match ends the search, and no match still returns S_OK with *found
        // left FALSE.
        for (const TypeData& t : lib_.types) {
            if (hit(t.name)) return S_OK;
            for (const FuncData& f : t.funcs) {
                if (hit(f.name)) return S_OK;
                for (const ParamData& p : f.params)
                    if (hit(p.name)) return S_OK;
            }
            for (const VarData& v : t.vars)
                if (hit(v.name)) return S_OK;
        }
        return S_OK;
    }
    HRESULT FindName(LPOLESTR nameBuf, ULONG, ITypeInfo** infos, MEMBERID* memids, USHORT* count) override {
        if (!nameBuf || !infos || !memids || !count) return E_INVALIDARG;
        // *count is the room in both arrays on entry and the number of hits on return. A type adds
        // at most one hit, however many of its members match.
        USHORT max = *count, n = 0;
        for (std::size_t i = 0; i < lib_.types.size() && n < max; ++i) {
            const TypeData& t = lib_.types[i];
            // Stays MEMBERID_NIL when the type's own name matches, which tells the caller that the
            // hit is the type and not a member.
            MEMBERID id = MEMBERID_NIL;
            bool match = sameName(t.name, nameBuf);
            // The !match test keeps the first hit: the type name wins over functions, and
            // functions win over variables.
            for (const FuncData& f : t.funcs)
                if (!match && sameName(f.name, nameBuf)) match = true, id = f.memid;
            for (const VarData& v : t.vars)
                if (!match && sameName(v.name, nameBuf)) match = true, id = v.memid;
            if (!match) continue;
            // n moves on just after a type info was stored, so the first n entries are filled and
            // each holds a reference that the caller must release.
            if (FAILED(GetTypeInfo(static_cast<UINT>(i), &infos[n]))) break;
            memids[n++] = id;
        }
        *count = n;
        return S_OK;
    }
    void ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }

private:
    TypeLibrary lib_;
    std::atomic<ULONG> refs_{1};
    bool permanent_;
};

// A view of one type, made of a library pointer and an index, with no copy of the type data.
// Besides the reference count, its changing state is descs_, which holds the function and variable
// descriptors handed out and is guarded by mutex_.
class TypeInfoImpl final : public ITypeInfo {
public:
    // Pairs with the Release in the destructor, so the model behind type() outlives this object.
    TypeInfoImpl(TypeLibImpl* lib, std::size_t index) : lib_(lib), index_(index) { lib_->AddRef(); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
            *ppv = static_cast<ITypeInfo*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG n = --refs_;
        // Also destroys descs_, so FUNCDESC and VARDESC pointers that were not released become
        // invalid here.
        if (n == 0) delete this;
        return n;
    }

    HRESULT GetTypeAttr(TYPEATTR** out) override {
        if (!out) return E_INVALIDARG;
        const TypeData& t = type();
        // Unlike function and variable descriptors, this record is not kept in descs_;
        // ReleaseTypeAttr deletes it.
        auto* a = new TYPEATTR{};
        a->guid = t.guid;
        a->lcid = lib().lcid;
        a->memidConstructor = MEMBERID_NIL;
        a->memidDestructor = MEMBERID_NIL;
        a->typekind = static_cast<TYPEKIND>(t.kind);
        a->cFuncs = static_cast<WORD>(t.funcs.size());
        a->cVars = static_cast<WORD>(t.vars.size());
        a->cImplTypes = static_cast<WORD>(t.impls.size());
        bool isEnum = t.kind == TypeKind::Enum;
        // Enums report 4 bytes, and other kinds report the size of a pointer.
        a->cbSizeInstance = isEnum ? 4 : sizeof(void*);
        a->cbAlignment = isEnum ? 4 : alignof(void*);
        // The table size is in bytes, so a dispinterface with 7 slots reports 56 where pointers
        // take 8 bytes.
        if (t.kind == TypeKind::Interface || t.kind == TypeKind::Dispatch)
            a->cbSizeVft = static_cast<WORD>(slotCount(lib_, index_) * sizeof(void*));
        a->wTypeFlags = t.flags;
        a->wMajorVerNum = t.majorVersion;
        a->wMinorVerNum = t.minorVersion;
        a->tdescAlias.vt = VT_EMPTY;
        *out = a;
        return S_OK;
    }
    HRESULT GetTypeComp(ITypeComp** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetFuncDesc(UINT index, FUNCDESC** out) override {
        if (!out) return E_INVALIDARG;
        const TypeData& t = type();
        if (index >= t.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
        const FuncData& f = t.funcs[index];
        // The descriptor points at parameters and nested types stored in the same Descs, so they
        // are allocated and freed as one unit.
        auto h = std::make_unique<Descs>();
        FUNCDESC& d = h->func;
        d.memid = f.memid;
        d.funckind = static_cast<FUNCKIND>(f.funcKind);
        d.invkind = static_cast<INVOKEKIND>(f.invokeKind);
        d.callconv = CC_STDCALL;
        d.cParams = static_cast<SHORT>(f.params.size());
        // Dispinterface methods carry their table offset too: sinks are
        // called through their tables in this system.
        d.oVft = static_cast<SHORT>(f.vtableSlot * sizeof(void*));
        d.wFuncFlags = f.flags;
        convert(*h, f.result, d.elemdescFunc.tdesc);
        // Sized once, before its address is taken below. Growing the vector later would leave
        // lprgelemdescParam dangling.
        h->params.resize(f.params.size());
        for (std::size_t i = 0; i < f.params.size(); ++i) {
            convert(*h, f.params[i].type, h->params[i].tdesc);
            h->params[i].paramdesc.wParamFlags = f.params[i].flags;
            // Counts the parameters flagged optional, wherever they stand in the list.
            if (f.params[i].flags & PARAMFLAG_FOPT) ++d.cParamsOpt;
        }
        d.lprgelemdescParam = h->params.empty() ? nullptr : h->params.data();
        *out = &d;
        // Moving the unique_ptr does not move the Descs itself, so d keeps its address. That
        // address is the key with which ReleaseFuncDesc finds the record.
        keep(std::move(h), &d);
        return S_OK;
    }
    HRESULT GetVarDesc(UINT index, VARDESC** out) override {
        if (!out) return E_INVALIDARG;
        const TypeData& t = type();
        if (index >= t.vars.size()) return TYPE_E_ELEMENTNOTFOUND;
        const VarData& v = t.vars[index];
        auto h = std::make_unique<Descs>();
        VARDESC& d = h->var;
        d.memid = v.memid;
        d.varkind = static_cast<VARKIND>(v.varKind);
        d.wVarFlags = v.flags;
        convert(*h, v.type, d.elemdescVar.tdesc);
        // The constant is exposed as a VT_I4 variant inside the same Descs, so lpvarValue lives as
        // long as the descriptor. Without a value the pointer stays null from the zero
        // initialisation.
        if (v.hasValue) {
            VariantInit(&h->value);
            h->value.vt = VT_I4;
            h->value.lVal = v.value;
            d.lpvarValue = &h->value;
        }
        *out = &d;
        keep(std::move(h), &d);
        return S_OK;
    }
    // Returns the member's name followed by its parameter names, cut off at maxNames. For
    // IDispatch's Invoke with room for 2, the result is Invoke and dispidMember with a count of 2.
    // The caller frees the strings.
    HRESULT GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) override {
        if (!names || !count) return E_INVALIDARG;
        *count = 0;
        // Starts with this type and moves on to its bases, so a member of the derived type wins
        // over a base member with the same id.
        for (auto [lib, index] : chain()) {
            const TypeData& t = lib->model().types[index];
            for (const FuncData& f : t.funcs) {
                if (f.memid != memid) continue;
                UINT n = 0;
                if (n < maxNames) names[n++] = bstr(f.name);
                for (const ParamData& p : f.params)
                    if (n < maxNames) names[n++] = bstr(p.name);
                *count = n;
                return S_OK;
            }
            for (const VarData& v : t.vars) {
                if (v.memid != memid) continue;
                // With no room the member still counts as found: the result is S_OK and *count
                // stays 0.
                if (maxNames > 0) {
                    names[0] = bstr(v.name);
                    *count = 1;
                }
                return S_OK;
            }
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* out) override {
        if (!out) return E_INVALIDARG;
        const TypeData& t = type();
        if (index >= t.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
        *out = hrefOf(t.impls[index].ref);
        return S_OK;
    }
    HRESULT GetImplTypeFlags(UINT index, INT* out) override {
        if (!out) return E_INVALIDARG;
        const TypeData& t = type();
        if (index >= t.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
        *out = t.impls[index].flags;
        return S_OK;
    }
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
        if (!names || !ids || count == 0) return E_INVALIDARG;
        // Set up front so that a name left unresolved can be recognised by its MEMBERID_NIL.
        for (UINT i = 0; i < count; ++i) ids[i] = MEMBERID_NIL;
        for (auto [lib, index] : chain()) {
            const TypeData& t = lib->model().types[index];
            for (const FuncData& f : t.funcs) {
                if (!sameName(f.name, names[0])) continue;
                ids[0] = f.memid;
                HRESULT hr = S_OK;
                // Names after the first are parameters and resolve to their zero-based position:
                // Invoke with riid gives 1. The loop goes on after an unknown name, so the caller
                // can see which ones failed.
                for (UINT i = 1; i < count; ++i) {
                    for (std::size_t p = 0; p < f.params.size(); ++p)
                        if (sameName(f.params[p].name, names[i])) ids[i] = static_cast<MEMBERID>(p);
                    if (ids[i] == MEMBERID_NIL) hr = DISP_E_UNKNOWNNAME;
                }
                return hr;
            }
            for (const VarData& v : t.vars) {
                if (!sameName(v.name, names[0])) continue;
                ids[0] = v.memid;
                // A variable has no parameters, so extra names cannot resolve; ids[0] is still
                // filled in.
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override {
        const TypeData& t = type();
        // These point into a library model and not at copies. They stay valid during the call
        // because this object holds its library and the standard library is permanent.
        const std::string* n = nullptr;
        const std::string* d = nullptr;
        DWORD context = 0;
        // MEMBERID_NIL asks about the type itself. Just this branch sets the help context; for a
        // member it is reported as 0.
        if (memid == MEMBERID_NIL) {
            n = &t.name;
            d = &t.doc;
            context = t.helpContext;
        } else {
            for (auto [lib, index] : chain()) {
                const TypeData& c = lib->model().types[index];
                // The !n test keeps the first match, so functions win over variables and a derived
                // type wins over its bases.
                for (const FuncData& f : c.funcs)
                    if (!n && f.memid == memid) n = &f.name, d = &f.doc;
                for (const VarData& v : c.vars)
                    if (!n && v.memid == memid) n = &v.name, d = &v.doc;
                if (n) break;
            }
            if (!n) return TYPE_E_ELEMENTNOTFOUND;
        }
        if (name) *name = bstr(*n);
        if (doc) *doc = bstr(*d);
        if (helpContext) *helpContext = context;
        if (helpFile) *helpFile = lib().helpFile.empty() ? nullptr : bstr(lib().helpFile);
        return S_OK;
    }
    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return TYPE_E_BADMODULEKIND; }
    HRESULT GetRefTypeInfo(HREFTYPE href, ITypeInfo** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        // The top bit sends the reference to the standard library: 0x80000001 becomes index 1, its
        // IDispatch. kNoType also carries this bit and must be caught before the mask turns it
        // into an index.
        if (href & kOutsideRef) {
            if (href == kNoType) return TYPE_E_CANTLOADLIBRARY;
            return standardLibrary().GetTypeInfo(href & ~kOutsideRef, out);
        }
        // A plain reference is an index into this library, and GetTypeInfo rejects one that is out
        // of range.
        return lib_->GetTypeInfo(href, out);
    }
    HRESULT AddressOfMember(MEMBERID, INVOKEKIND, PVOID* ppv) override {
        if (ppv) *ppv = nullptr;
        return TYPE_E_BADMODULEKIND;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, PVOID* ppv) override {
        if (!ppv) return E_INVALIDARG;
        *ppv = nullptr;
        // Other kinds have no class to create, and a coclass is requested as an in-process server.
        if (type().kind != TypeKind::CoClass) return TYPE_E_WRONGTYPEKIND;
        return CoCreateInstance(type().guid, outer, CLSCTX_INPROC_SERVER, riid, ppv);
    }
    HRESULT GetMops(MEMBERID, BSTR* mops) override {
        if (mops) *mops = nullptr;
        return S_OK;
    }
    HRESULT GetContainingTypeLib(ITypeLib** out, UINT* index) override {
        if (out) {
            *out = lib_;
            // The caller gets its own reference to the library and must release it.
            lib_->AddRef();
        }
        if (index) *index = static_cast<UINT>(index_);
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }
    // Erasing by address does nothing for a pointer that is not in the map, so an unknown or null
    // descriptor is ignored.
    void ReleaseFuncDesc(FUNCDESC* desc) override { drop(desc); }
    void ReleaseVarDesc(VARDESC* desc) override { drop(desc); }

private:
    // A descriptor with the records it points into.
    struct Descs {
        // func and var have different addresses in one Descs, and whichever one was handed out
        // serves as the key in descs_.
        FUNCDESC func{};
        VARDESC var{};
        std::vector<ELEMDESC> params;
        std::deque<TYPEDESC> types;  // deque: addresses stay put as it grows
        VARIANT value{};
    };

    // Private, so outside code cannot delete the object directly; its life ends through Release().
    ~TypeInfoImpl() { lib_->Release(); }

    const TypeLibrary& lib() const { return lib_->model(); }
    const TypeData& type() const { return lib_->model().types[index_]; }

    // Encodes a reference as a number that GetRefTypeInfo can decode. Index 5 in this library
    // stays 5, an outside reference to IUnknown becomes 0x80000000, and an outside GUID that the
    // standard library lacks becomes kNoType.
    HREFTYPE hrefOf(const TypeRef& r) const {
        if (r.index >= 0) return static_cast<HREFTYPE>(r.index);
        int i = standardLibrary().model().indexOf(r.guid);
        return i < 0 ? kNoType : (kOutsideRef | static_cast<HREFTYPE>(i));
    }

    // Copies a nested type into linked TYPEDESC records. A pointer to VT_I4 fills `to` with VT_PTR
    // and adds one record holding VT_I4, which lptdesc points at. Just inner[0] is followed.
    void convert(Descs& h, const TypeDesc& from, TYPEDESC& to) const {
        to.vt = from.vt;
        if (!from.inner.empty()) {
            h.types.emplace_back();
            TYPEDESC& inner = h.types.back();
            to.lptdesc = &inner;
            // The recursion may append further records while `inner` is still in use, which is why
            // the storage must not move its elements.
            convert(h, from.inner[0], inner);
        } else if (from.vt == VT_USERDEFINED) {
            to.hreftype = hrefOf(from.ref);
        }
    }

    // This type, then its bases (members named in a base answer too).
    std::vector<std::pair<TypeLibImpl*, std::size_t>> chain() const {
        // For an interface whose base is an outside IDispatch, the result is the interface itself,
        // then the standard library's IDispatch, then its IUnknown.
        std::vector<std::pair<TypeLibImpl*, std::size_t>> out;
        TypeLibImpl* l = lib_;
        std::size_t i = index_;
        // Caps the walk at 4096 entries, so bases that refer back to each other cannot loop
        // forever.
        for (std::size_t guard = 0; guard < 4096; ++guard) {
            out.emplace_back(l, i);
            const TypeData& t = l->model().types[i];
            // A coclass also has impls, but those are the interfaces it offers and not bases, so
            // the walk ends there.
            if ((t.kind != TypeKind::Interface && t.kind != TypeKind::Dispatch) || t.impls.empty()) break;
            const TypeRef& r = t.impls[0].ref;
            if (r.index >= 0) {
                i = static_cast<std::size_t>(r.index);
            } else {
                int s = standardLibrary().model().indexOf(r.guid);
                // The walk moves to the standard library at most once; a GUID lookup from inside
                // it ends the chain, as does a GUID it does not know.
                if (s < 0 || l == &standardLibrary()) break;
                l = &standardLibrary();
                i = static_cast<std::size_t>(s);
            }
        }
        return out;
    }

    // Table size of an interface: its own last slot, else its base's. A
    // loop, not recursion: a hostile file may chain thousands of bases.
    static std::size_t slotCount(TypeLibImpl* lib, std::size_t index) {
        // A cycle of bases without functions of their own uses up the guard and ends with 0.
        for (std::size_t guard = 0; guard <= 0x10000; ++guard) {
            const TypeData& t = lib->model().types[index];
            // A dispinterface is called through IDispatch, whose table has 3 slots from IUnknown
            // and 4 of its own.
            if (t.kind == TypeKind::Dispatch) return 7;
            std::size_t own = 0;
            // Takes the highest slot, so the functions may be listed in any order. Slot numbers
            // count from the start of the whole table, so the base's slots are already included.
            for (const FuncData& f : t.funcs) own = std::max<std::size_t>(own, f.vtableSlot + 1u);
            if (own) return own;
            if (t.impls.empty()) return 0;
            const TypeRef& r = t.impls[0].ref;
            if (r.index >= 0) {
                index = static_cast<std::size_t>(r.index);
            } else {
                int s = standardLibrary().model().indexOf(r.guid);
                // An outside base that cannot be found gives a table size of 0.
                if (s < 0 || lib == &standardLibrary()) return 0;
                lib = &standardLibrary();
                index = static_cast<std::size_t>(s);
            }
        }
        return 0;
    }

    void keep(std::unique_ptr<Descs> h, const void* key) {
        // The lock covers just the map, so several threads may request and release descriptors of
        // one type info at the same time.
        std::lock_guard<std::mutex> lock(mutex_);
        descs_[key] = std::move(h);
    }
    void drop(const void* key) {
        std::lock_guard<std::mutex> lock(mutex_);
        descs_.erase(key);
    }

    TypeLibImpl* lib_;
    std::size_t index_;
    std::atomic<ULONG> refs_{1};
    std::mutex mutex_;
    // Keyed by the address handed to the caller; erasing an entry frees the descriptor with
    // everything it points at.
    std::map<const void*, std::unique_ptr<Descs>> descs_;
};

// Defined down here because it needs TypeInfoImpl to be complete. The new object starts with one
// reference, which passes to the caller.
HRESULT TypeLibImpl::GetTypeInfo(UINT index, ITypeInfo** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (index >= lib_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *out = new TypeInfoImpl(this, index);
    return S_OK;
}

TypeLibImpl& standardLibrary() {
    // The language runs this initialiser once, on first use, even when several threads arrive
    // together.
    static TypeLibImpl* lib = [] {
        // Lives for the whole process: type infos of every library point at it.
        static TypeLibImpl instance(makeStandardLibrary(), true);
        return &instance;
    }();
    return *lib;
}

}  // namespace

// Takes the model by value and moves it into the new object. The caller receives the single
// initial reference.
HRESULT createTypeLib(TypeLibrary library, ITypeLib** out) {
    if (!out) return E_POINTER;
    *out = new TypeLibImpl(std::move(library));
    return S_OK;
}

// Returns null for a null pointer or for an ITypeLib of another class. The model is borrowed, so
// the caller must keep the library referenced while using it.
const TypeLibrary* typeLibraryOf(ITypeLib* library) {
    auto* impl = dynamic_cast<TypeLibImpl*>(library);
    return impl ? &impl->model() : nullptr;
}

}  // namespace kvo::com
