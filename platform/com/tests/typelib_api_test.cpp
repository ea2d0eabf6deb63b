// ITypeLib / ITypeInfo over a loaded library, and registration under
// HKEY_CLASSES_ROOT against a private registry folder.
#include <gtest/gtest.h>

#include <fstream>
#include <atomic>
#include <optional>
#include <thread>

#include "kvo/com/typelib.h"
#include "kvo/win/registry.h"
#include "oaidl.h"
#include "typelib_fixture.h"

namespace {

using namespace typelib_fixture;

// Releases a COM pointer at scope end.
template <class T>
struct Ref {
    // The object owns one reference. Pass it by reference, since a copy would release the same
    // pointer a second time.
    T* p = nullptr;
    ~Ref() {
        if (p) p->Release();
    }
    // Gives the address as it is and releases nothing first, so the object should be empty when it
    // is handed to a call that fills it.
    T** out() { return &p; }
    T* operator->() const { return p; }
};

struct Bstr {
    BSTR b = nullptr;
    // SysFreeString accepts null, so a string that was never filled needs no check.
    ~Bstr() { SysFreeString(b); }
    // A null BSTR counts as an empty string, so both read the same here.
    std::wstring str() const { return b ? std::wstring(b) : std::wstring(); }
};

// Reads a string value under HKEY_CLASSES_ROOT, or the key's default value when no name is given.
// A missing key, a value of another type and text too long for the buffer all give nullopt.
std::optional<std::wstring> regDefault(const std::wstring& path, const wchar_t* value = nullptr) {
    wchar_t buf[512];
    DWORD size = sizeof buf;
    // RRF_RT_REG_SZ makes the call fail for any other type, and RegGetValueW makes sure that the
    // text is terminated.
    if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), value, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buf);
}

bool regExists(const std::wstring& path) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

// The key that holds all registered versions of the sample library.
const std::wstring kLib = L"TypeLib\\" + kvo::win::guidToString(kLibId);

class TypeLibApi : public ::testing::Test {
protected:
    RegistryDir registry;
    std::wstring tlbPath;

    void SetUp() override {
        // The library is built in memory and written to a real file, because the loading functions
        // under test take a path.
        auto bytes = kvo::com::serializeTypeLibrary(sampleLibrary());
        std::string path = (registry.path() / "meter.tlb").string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before a test loads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        tlbPath = kvo::com::typeLibWide(path);
    }

    // REGKIND_NONE loads without touching the registry, so tests that check registration start
    // clean. The result comes back through the argument because ASSERT_EQ can be used only in
    // functions that return void.
    void load(Ref<ITypeLib>& lib) { ASSERT_EQ(LoadTypeLibEx(tlbPath.c_str(), REGKIND_NONE, lib.out()), S_OK); }
};

TEST_F(TypeLibApi, LibraryAttributesAndDocumentation) {
    Ref<ITypeLib> lib;
    load(lib);
    EXPECT_EQ(lib->GetTypeInfoCount(), 7u);
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, kLibId);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    // The minor version is 10 on purpose: the registry writes versions in hexadecimal, so it
    // appears there as 1.a.
    EXPECT_EQ(attr->wMinorVerNum, 10);
    EXPECT_EQ(attr->syskind, SYS_WIN64);
    // Attribute blocks belong to the interface that handed them out and go back through its own
    // release method, not through a general free.
    lib->ReleaseTLibAttr(attr);
    Bstr name, doc;
    // Index -1 asks for the documentation of the library itself instead of one of its types.
    ASSERT_EQ(lib->GetDocumentation(-1, &name.b, &doc.b, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.str(), L"MeterLib");
    EXPECT_EQ(doc.str(), L"Meter 1.0 Type Library");
    TYPEKIND kind;
    ASSERT_EQ(lib->GetTypeInfoType(4, &kind), S_OK);
    EXPECT_EQ(kind, TKIND_COCLASS);
    // Seven types have the indexes 0 to 6, so 7 is the first one out of range.
    EXPECT_EQ(lib->GetTypeInfoType(7, &kind), TYPE_E_ELEMENTNOTFOUND);
    Ref<ITypeInfo> none;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(GUID_NULL, none.out()), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(none.p, nullptr);

    // A writable array, because IsName ignores case when it searches and then overwrites the text
    // with the spelling stored in the library.
    wchar_t buf[] = L"imeterex";
    BOOL found = FALSE;
    ASSERT_EQ(lib->IsName(buf, 0, &found), S_OK);
    EXPECT_TRUE(found);
    EXPECT_STREQ(buf, L"IMeterEx");  // the library's spelling comes back
    EXPECT_NE(kvo::com::typeLibraryOf(lib.p), nullptr);
}

TEST_F(TypeLibApi, CoclassLeadsToItsInterfacesAndTheirBases) {
    Ref<ITypeLib> lib;
    load(lib);
    Ref<ITypeInfo> coclass;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(kClsidMeter, coclass.out()), S_OK);
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&ta), S_OK);
    EXPECT_EQ(ta->typekind, TKIND_COCLASS);
    EXPECT_EQ(ta->cImplTypes, 3);
    EXPECT_EQ(ta->wTypeFlags, TYPEFLAG_FCANCREATE);
    coclass->ReleaseTypeAttr(ta);

    // Expected entries of the coclass in order. The default flag appears twice, once for the
    // interface it implements and once for the event interface it calls, which also carries the
    // source flag.
    const struct {
        UINT index;
        INT flags;
        GUID iid;
        TYPEKIND kind;
    } impls[] = {{0, IMPLTYPEFLAG_FDEFAULT, kIidMeter, TKIND_INTERFACE},
                 {1, 0, kIidMeterEx, TKIND_INTERFACE},
                 {2, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE, kDiidEvents, TKIND_DISPATCH}};
    for (const auto& i : impls) {
        SCOPED_TRACE(i.index);
        // Starts at -1 because 0 is a valid answer, expected for the second entry.
        INT flags = -1;
        ASSERT_EQ(coclass->GetImplTypeFlags(i.index, &flags), S_OK);
        EXPECT_EQ(flags, i.flags);
        HREFTYPE href = 0;
        // Reaching an implemented type takes two steps: the index gives a reference handle, and
        // the handle gives the type description.
        ASSERT_EQ(coclass->GetRefTypeOfImplType(i.index, &href), S_OK);
        Ref<ITypeInfo> itf;
        ASSERT_EQ(coclass->GetRefTypeInfo(href, itf.out()), S_OK);
        ASSERT_EQ(itf->GetTypeAttr(&ta), S_OK);
        EXPECT_EQ(ta->guid, i.iid);
        EXPECT_EQ(ta->typekind, i.kind);
        itf->ReleaseTypeAttr(ta);
    }
    HREFTYPE href;
    EXPECT_EQ(coclass->GetRefTypeOfImplType(3, &href), TYPE_E_ELEMENTNOTFOUND);

    // IMeterEx -> IMeter -> IDispatch -> IUnknown, across into the standard library.
    Ref<ITypeInfo> current;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(kIidMeterEx, current.out()), S_OK);
    std::vector<std::wstring> chain;
    std::vector<WORD> tableSizes;
    // The limit of 8 steps ends the walk even if the bases formed a loop. The expected chain has
    // four members.
    for (int guard = 0; guard < 8 && current.p; ++guard) {
        Bstr name;
        current->GetDocumentation(MEMBERID_NIL, &name.b, nullptr, nullptr, nullptr);
        chain.push_back(name.str());
        ASSERT_EQ(current->GetTypeAttr(&ta), S_OK);
        tableSizes.push_back(ta->cbSizeVft);
        // Copied out first, because the attribute block may not be read after it is released.
        WORD impls = ta->cImplTypes;
        current->ReleaseTypeAttr(ta);
        // IUnknown has no base, so the walk ends here.
        if (impls == 0) break;
        ASSERT_EQ(current->GetRefTypeOfImplType(0, &href), S_OK);
        Ref<ITypeInfo> base;
        ASSERT_EQ(current->GetRefTypeInfo(href, base.out()), S_OK);
        // After the swap, base holds the type just visited and releases it at the end of this
        // round, while current keeps the new one.
        std::swap(current.p, base.p);
    }
    EXPECT_EQ(chain, (std::vector<std::wstring>{L"IMeterEx", L"IMeter", L"IDispatch", L"IUnknown"}));
    // Table sizes at 8 bytes per slot: IUnknown has 3 methods, IDispatch adds 4 to make 7, IMeter
    // adds 3 to make 10, and IMeterEx adds 1 to make 11.
    EXPECT_EQ(tableSizes, (std::vector<WORD>{11 * 8, 10 * 8, 7 * 8, 3 * 8}));
}

TEST_F(TypeLibApi, FunctionsNamesAndIds) {
    Ref<ITypeLib> lib;
    load(lib);
    Ref<ITypeInfo> events;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(kDiidEvents, events.out()), S_OK);
    // Declared OnLevel (2), OnStart (1): the table offsets follow the dispids.
    const struct {
        UINT index;
        MEMBERID memid;
        SHORT slot;
        const wchar_t* name;
    } funcs[] = {{0, 2, 8, L"OnLevel"}, {1, 1, 7, L"OnStart"}};
    for (const auto& f : funcs) {
        SCOPED_TRACE(f.index);
        FUNCDESC* fd = nullptr;
        ASSERT_EQ(events->GetFuncDesc(f.index, &fd), S_OK);
        EXPECT_EQ(fd->memid, f.memid);
        EXPECT_EQ(fd->funckind, FUNC_DISPATCH);
        EXPECT_EQ(fd->invkind, INVOKE_FUNC);
        // The slots follow the 7 of IDispatch. Dispid 1 gets slot 7, offset 56, and dispid 2 gets
        // slot 8, offset 64, although OnLevel is declared first.
        EXPECT_EQ(fd->oVft, f.slot * 8);
        EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_VOID);
        ASSERT_GE(fd->cParams, 1);
        EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.vt, VT_I4);
        EXPECT_EQ(fd->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
        events->ReleaseFuncDesc(fd);
        // GetNames returns the method's name first and its parameter names after it. The strings
        // belong to the caller, which frees as many as count reports.
        BSTR names[4] = {};
        UINT count = 0;
        ASSERT_EQ(events->GetNames(f.memid, names, 4, &count), S_OK);
        ASSERT_GE(count, 2u);
        EXPECT_STREQ(names[0], f.name);
        EXPECT_STREQ(names[1], L"channel");
        for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
    }
    FUNCDESC* fd = nullptr;
    // The two functions have the indexes 0 and 1. Variables are numbered separately, so index 0
    // below is a property and not OnLevel.
    EXPECT_EQ(events->GetFuncDesc(2, &fd), TYPE_E_ELEMENTNOTFOUND);
    VARDESC* vd = nullptr;
    ASSERT_EQ(events->GetVarDesc(0, &vd), S_OK);
    EXPECT_EQ(vd->memid, 10);
    EXPECT_EQ(vd->varkind, VAR_DISPATCH);
    events->ReleaseVarDesc(vd);

    // Names resolve through the base chain, parameters by position.
    Ref<ITypeInfo> meterEx;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(kIidMeterEx, meterEx.out()), S_OK);
    // Writable arrays, because LPOLESTR is a pointer to non-const text.
    wchar_t zero[] = L"zero", label[] = L"Label", bogus[] = L"Bogus";
    LPOLESTR names[] = {zero, label};
    MEMBERID ids[2] = {};
    // The first name is the member, the others are its parameters. So zero gives the member id 2,
    // while Label gives 1, its position counted from 0.
    ASSERT_EQ(meterEx->GetIDsOfNames(names, 2, ids), S_OK);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 1);
    LPOLESTR unknown[] = {bogus};
    EXPECT_EQ(meterEx->GetIDsOfNames(unknown, 1, ids), DISP_E_UNKNOWNNAME);
    // An unknown name also sets its id to MEMBERID_NIL, so the 2 from the call before does not
    // remain.
    EXPECT_EQ(ids[0], MEMBERID_NIL);
    Bstr doc;
    ASSERT_EQ(meterEx->GetDocumentation(1, nullptr, &doc.b, nullptr, nullptr), S_OK);
    EXPECT_EQ(doc.str(), L"Current value");
    FUNCDESC* get = nullptr;
    Ref<ITypeInfo> meter;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(kIidMeter, meter.out()), S_OK);
    ASSERT_EQ(meter->GetFuncDesc(0, &get), S_OK);
    EXPECT_EQ(get->invkind, INVOKE_PROPERTYGET);
    // The getter returns its value through a pointer parameter marked as out and return value, so
    // the double is found one level down, behind VT_PTR.
    ASSERT_EQ(get->lprgelemdescParam[0].tdesc.vt, VT_PTR);
    EXPECT_EQ(get->lprgelemdescParam[0].tdesc.lptdesc->vt, VT_R8);
    EXPECT_EQ(get->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
    meter->ReleaseFuncDesc(get);

    Ref<ITypeLib> containing;
    UINT index = 0;
    ASSERT_EQ(meter->GetContainingTypeLib(containing.out(), &index), S_OK);
    // The type leads back to the very object it was loaded from, not to a second wrapper around
    // the same data.
    EXPECT_EQ(containing.p, lib.p);
    EXPECT_EQ(index, 0u);
}

TEST_F(TypeLibApi, EnumMembersCarryTheirValues) {
    Ref<ITypeLib> lib;
    load(lib);
    Ref<ITypeInfo> mode;
    ASSERT_EQ(lib->GetTypeInfo(3, mode.out()), S_OK);
    VARDESC* vd = nullptr;
    ASSERT_EQ(mode->GetVarDesc(1, &vd), S_OK);
    EXPECT_EQ(vd->varkind, VAR_CONST);
    // The value pointer is meaningful for constants, which is why varkind is checked first and the
    // pointer before it is followed.
    ASSERT_NE(vd->lpvarValue, nullptr);
    EXPECT_EQ(vd->lpvarValue->vt, VT_I4);
    EXPECT_EQ(vd->lpvarValue->lVal, 5);
    mode->ReleaseVarDesc(vd);
}

// The inner block releases the test's library pointer, so the type description has to keep the
// data it reads alive by itself.
TEST_F(TypeLibApi, TypeInfoOutlivesTheLibraryPointer) {
    Ref<ITypeInfo> info;
    {
        Ref<ITypeLib> lib;
        load(lib);
        ASSERT_EQ(lib->GetTypeInfo(0, info.out()), S_OK);
    }
    Bstr name;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name.b, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.str(), L"IMeter");
}

TEST_F(TypeLibApi, SharedObjectsServeSeveralThreads) {
    Ref<ITypeLib> lib;
    load(lib);
    Ref<ITypeInfo> shared;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(kIidMeter, shared.out()), S_OK);
    // The threads only count failures, and the total is checked once after all of them have been
    // joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                FUNCDESC* fd = nullptr;
                // The remainder keeps the index within IMeter's three functions, all of which have
                // at least one parameter. Below, the same is done for the seven types.
                if (shared->GetFuncDesc(static_cast<UINT>(i % 3), &fd) != S_OK || fd->cParams < 1) ++failures;
                if (fd) shared->ReleaseFuncDesc(fd);
                ITypeInfo* info = nullptr;
                if (lib->GetTypeInfo(static_cast<UINT>(i % 7), &info) != S_OK) ++failures;
                if (info) info->Release();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(TypeLibChains, LongBaseChainsAreWalkedWithoutRecursion) {
    // A hostile file may chain many bases; reading and sizing must stay
    // linear and flat.
    kvo::com::TypeLibrary lib;
    lib.name = "Chain";
    // A walk that called itself once per base would need 30000 nested calls here.
    const int n = 30000;
    for (int i = 0; i < n; ++i) {
        kvo::com::TypeData t;
        t.kind = kvo::com::TypeKind::Interface;
        // Counting from 1 gives every interface an id of its own.
        t.guid = {static_cast<DWORD>(i + 1), 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}};
        t.name = "I" + std::to_string(i);
        // The first interface names IDispatch by its id, with index -1 because it is not in this
        // library. The others refer to their predecessor by index: type 5 has base 4.
        if (i == 0)
            t.impls.push_back({kvo::com::TypeRef{-1, kIidDispatch, "IDispatch"}, 0});
        else
            t.impls.push_back({kvo::com::TypeRef{i - 1, {}, ""}, 0});
        lib.types.push_back(std::move(t));
    }
    // Writing and reading back sends the long chain through the file format code too, not just
    // through the type descriptions.
    auto back = kvo::com::parseTypeLibrary(kvo::com::serializeTypeLibrary(lib));
    Ref<ITypeLib> tl;
    ASSERT_EQ(kvo::com::createTypeLib(std::move(back), tl.out()), S_OK);
    Ref<ITypeInfo> last;
    ASSERT_EQ(tl->GetTypeInfo(n - 1, last.out()), S_OK);
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(last->GetTypeAttr(&ta), S_OK);
    // None of the interfaces adds a method, so even the last one has just the 7 slots of
    // IDispatch.
    EXPECT_EQ(ta->cbSizeVft, 7 * sizeof(void*));
    last->ReleaseTypeAttr(ta);
}

TEST_F(TypeLibApi, BadFilesAndArguments) {
    Ref<ITypeLib> lib;
    lib.p = reinterpret_cast<ITypeLib*>(0x1);  // must be cleared on failure
    std::wstring missing = tlbPath + L".missing";
    EXPECT_EQ(LoadTypeLib(missing.c_str(), lib.out()), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(lib.p, nullptr);

    std::string cut = kvo::com::typeLibNarrow(tlbPath) + ".cut";
    auto bytes = kvo::com::serializeTypeLibrary(sampleLibrary());
    // The first 100 bytes give a file that begins correctly and then breaks off. That is reported
    // as unreadable data, unlike the missing file above, which cannot be loaded at all.
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 100);
    EXPECT_EQ(LoadTypeLib(kvo::com::typeLibWide(cut).c_str(), lib.out()), TYPE_E_INVDATAREAD);
    EXPECT_EQ(lib.p, nullptr);
    EXPECT_EQ(LoadTypeLib(nullptr, lib.out()), E_INVALIDARG);
    EXPECT_EQ(LoadTypeLib(tlbPath.c_str(), nullptr), E_POINTER);
    // Loading from a full path registers nothing.
    ASSERT_EQ(LoadTypeLib(tlbPath.c_str(), lib.out()), S_OK);
    EXPECT_FALSE(regExists(kLib));
}

TEST_F(TypeLibApi, RegisterWritesTheWindowsLayout) {
    Ref<ITypeLib> lib;
    load(lib);
    ASSERT_EQ(RegisterTypeLib(lib.p, tlbPath.c_str(), L"/help"), S_OK);
    const std::wstring libid = kvo::win::guidToString(kLibId);
    // The class id of the standard automation marshaler, which works from the type library. It is
    // expected as the proxy of a registered interface.
    const std::wstring proxy = L"{00020424-0000-0000-C000-000000000046}";
    struct Expect {
        std::wstring key;
        const wchar_t* value;
        std::wstring data;
    };
    auto iface = [](const GUID& g) { return L"Interface\\" + kvo::win::guidToString(g); };
    // The version key is written in hexadecimal, so 1.10 becomes 1.a. Below it, 0 is the neutral
    // locale and win64 holds the path of the file. The Version value of an interface uses the same
    // spelling.
    const Expect expected[] = {
        {kLib + L"\\1.a", nullptr, L"Meter 1.0 Type Library"},
        {kLib + L"\\1.a\\0\\win64", nullptr, tlbPath},
        {kLib + L"\\1.a\\FLAGS", nullptr, L"0"},
        {kLib + L"\\1.a\\HELPDIR", nullptr, L"/help"},
        {iface(kIidMeter), nullptr, L"IMeter"},
        {iface(kIidMeter) + L"\\ProxyStubClsid32", nullptr, proxy},
        {iface(kIidMeter) + L"\\ProxyStubClsid", nullptr, proxy},
        {iface(kIidMeter) + L"\\TypeLib", nullptr, libid},
        {iface(kIidMeter) + L"\\TypeLib", L"Version", L"1.a"},
        {iface(kIidMeterEx), nullptr, L"IMeterEx"},
        {iface(kDiidEvents), nullptr, L"_IMeterEvents"},
        {iface(kDiidEvents) + L"\\TypeLib", nullptr, libid},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(kvo::com::typeLibNarrow(e.key));
        // The expected text is wrapped in an optional, so a missing value shows up as a failed
        // comparison and not as an empty string.
        EXPECT_EQ(regDefault(e.key, e.value), std::optional<std::wstring>(e.data));
    }
    // Not an automation interface, and coclasses are the registrar's business.
    EXPECT_FALSE(regExists(iface(kIidPrivate)));
    EXPECT_FALSE(regExists(L"CLSID\\" + kvo::win::guidToString(kClsidMeter)));

    // Looking the library up again by its identifier.
    Bstr path;
    // A lookup needs the same major version and a registered minor version at least as high as the
    // one asked for. With 1.10 registered, 1.10 and 1.0 are found, while 1.11 and 2.0 are not.
    ASSERT_EQ(QueryPathOfRegTypeLib(kLibId, 1, 10, 0, &path.b), S_OK);
    EXPECT_EQ(path.str(), tlbPath);
    Bstr viaLanguage;
    EXPECT_EQ(QueryPathOfRegTypeLib(kLibId, 1, 0, 0x409, &viaLanguage.b), S_OK);  // newer minor, neutral locale
    Bstr none;
    EXPECT_EQ(QueryPathOfRegTypeLib(kLibId, 1, 11, 0, &none.b), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(QueryPathOfRegTypeLib(kLibId, 2, 0, 0, &none.b), TYPE_E_LIBNOTREGISTERED);
    Ref<ITypeLib> again;
    // Goes from the identifier through the registered path to the file, so it proves that the
    // stored path can be loaded.
    ASSERT_EQ(LoadRegTypeLib(kLibId, 1, 10, 0, again.out()), S_OK);
    EXPECT_EQ(again->GetTypeInfoCount(), 7u);
}

TEST_F(TypeLibApi, UnregisterRemovesWhatRegisterWrote) {
    struct Case {
        const char* name;
        bool foreignMark;  // a module's own subkey under the LIBID key
    };
    // Both rows use the same registry, so the first has to leave nothing behind that the second
    // would trip over.
    for (const Case c : {Case{"alone", false}, Case{"with a foreign subkey", true}}) {
        SCOPED_TRACE(c.name);
        Ref<ITypeLib> lib;
        load(lib);
        ASSERT_EQ(RegisterTypeLib(lib.p, tlbPath.c_str(), nullptr), S_OK);
        if (c.foreignMark) {
            HKEY k = nullptr;
            ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (kLib + L"\\Marks").c_str(), 0, nullptr, 0, KEY_WRITE,
                                      nullptr, &k, nullptr),
                      ERROR_SUCCESS);
            RegCloseKey(k);
        }
        // Removes the version and the interface entries. The library's own key goes only when
        // nothing else is left below it, which is what the foreign subkey tests.
        ASSERT_EQ(UnRegisterTypeLib(kLibId, 1, 10, 0, SYS_WIN64), S_OK);
        EXPECT_FALSE(regExists(kLib + L"\\1.a"));
        EXPECT_FALSE(regExists(L"Interface\\" + kvo::win::guidToString(kIidMeter)));
        EXPECT_FALSE(regExists(L"Interface\\" + kvo::win::guidToString(kDiidEvents)));
        EXPECT_EQ(regExists(kLib), c.foreignMark);
        EXPECT_EQ(regExists(kLib + L"\\Marks"), c.foreignMark);
        Bstr path;
        EXPECT_EQ(QueryPathOfRegTypeLib(kLibId, 1, 10, 0, &path.b), TYPE_E_LIBNOTREGISTERED);
        // The kept key is cleared by hand, so that the last check after the loop finds no trace of
        // the library.
        if (c.foreignMark) RegDeleteTreeW(HKEY_CLASSES_ROOT, kLib.c_str());
    }
    // Nothing registered: nothing to remove.
    EXPECT_EQ(UnRegisterTypeLib(kLibId, 1, 10, 0, SYS_WIN64), TYPE_E_REGISTRYACCESS);
}

TEST_F(TypeLibApi, UnregisterKeepsInterfaceKeysTakenOverByAnotherLibrary) {
    Ref<ITypeLib> lib;
    load(lib);
    ASSERT_EQ(RegisterTypeLib(lib.p, tlbPath.c_str(), nullptr), S_OK);
    // Another library registered IMeter since.
    const std::wstring key = L"Interface\\" + kvo::win::guidToString(kIidMeter) + L"\\TypeLib";
    std::wstring other = L"{00000000-1111-2222-3333-444444444444}";
    // Replaces just the library id under IMeter, as another registration would. The size is
    // counted in bytes and includes the terminator.
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, other.c_str(),
                           static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    ASSERT_EQ(UnRegisterTypeLib(kLibId, 1, 10, 0, SYS_WIN64), S_OK);
    // IMeter now names another library, so its entry survives. IMeterEx still names this one and
    // is removed with it.
    EXPECT_EQ(regDefault(key), std::optional<std::wstring>(other));
    EXPECT_FALSE(regExists(L"Interface\\" + kvo::win::guidToString(kIidMeterEx)));
    EXPECT_FALSE(regExists(kLib));
}

TEST_F(TypeLibApi, LoadWithRegisterKindRegisters) {
    Ref<ITypeLib> lib;
    // The counterpart to load, which passes REGKIND_NONE: with this kind, loading from a path also
    // writes the registry entries.
    ASSERT_EQ(LoadTypeLibEx(tlbPath.c_str(), REGKIND_REGISTER, lib.out()), S_OK);
    EXPECT_EQ(regDefault(kLib + L"\\1.a\\0\\win64"), std::optional<std::wstring>(tlbPath));
}

}  // namespace
