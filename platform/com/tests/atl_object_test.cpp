// Objects, interface maps, creators, class factories and the module object.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "atlcom.h"

// Declares a second method table beside IKvoSecond. Each method writes a different number, and
// within one object the two bases have different addresses, so a test can tell which interface it
// was given.
struct IKvoFirst : public IUnknown {
    virtual HRESULT First(LONG* v) = 0;
};
// Ties the IID to the type, which is what lets __uuidof(IKvoFirst) be used below.
KVO_INTERFACE_IID(IKvoFirst, "{0E7B9A31-21C4-4D8E-A5F0-3B1C6D2E9A01}");

struct IKvoSecond : public IUnknown {
    virtual HRESULT Second(LONG* v) = 0;
};
KVO_INTERFACE_IID(IKvoSecond, "{0E7B9A31-21C4-4D8E-A5F0-3B1C6D2E9A02}");

namespace {

// Belongs to no interface of its own; CTwoFaces lists it twice to test which entry answers.
constexpr IID IID_Shared = kvo::com::guidLiteral("{0E7B9A31-21C4-4D8E-A5F0-3B1C6D2E9A03}");
constexpr CLSID CLSID_TwoFaces = kvo::com::guidLiteral("{0E7B9A31-21C4-4D8E-A5F0-3B1C6D2E9B01}");
constexpr CLSID CLSID_Counted = kvo::com::guidLiteral("{0E7B9A31-21C4-4D8E-A5F0-3B1C6D2E9B02}");
constexpr CLSID CLSID_RegA = kvo::com::guidLiteral("{0E7B9A31-21C4-4D8E-A5F0-3B1C6D2E9B03}");
constexpr CLSID CLSID_RegB = kvo::com::guidLiteral("{0E7B9A31-21C4-4D8E-A5F0-3B1C6D2E9B04}");
constexpr CLSID CLSID_RegFail = kvo::com::guidLiteral("{0E7B9A31-21C4-4D8E-A5F0-3B1C6D2E9B05}");

// Shared between the tests and the objects they create, because a destroyed object can't be asked
// how often its hooks ran. finalConstructResult works the other way: a test sets it to make the
// next construction fail.
struct Counters {
    int finalConstructs = 0;
    int finalReleases = 0;
    HRESULT finalConstructResult = S_OK;
};
Counters g_counters;

// The main test object, with a multithreaded reference count because one test shares it between
// threads. IKvoFirst stands first in the map and so also answers for IUnknown.
class CTwoFaces : public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<CTwoFaces, &CLSID_TwoFaces>,
                  public IKvoFirst,
                  public IKvoSecond {
public:
    DECLARE_NO_REGISTRY()

    // The same IID twice: the earlier entry answers.
    BEGIN_COM_MAP(CTwoFaces)
    COM_INTERFACE_ENTRY(IKvoFirst)
    COM_INTERFACE_ENTRY(IKvoSecond)
    COM_INTERFACE_ENTRY_IID(IID_Shared, IKvoSecond)
    COM_INTERFACE_ENTRY_IID(IID_Shared, IKvoFirst)
    END_COM_MAP()

    HRESULT FinalConstruct() {
        // Counted before the result is returned, so an attempt that is made to fail counts too.
        ++g_counters.finalConstructs;
        return g_counters.finalConstructResult;
    }
    void FinalRelease() { ++g_counters.finalReleases; }

    HRESULT First(LONG* v) override {
        *v = 1;
        return S_OK;
    }
    HRESULT Second(LONG* v) override {
        *v = 2;
        return S_OK;
    }
};

// FinalConstruct takes and drops a reference to itself: only the protection
// keeps the object alive through it.
class CProtected : public CComObjectRootEx<CComSingleThreadModel>, public IKvoFirst {
public:
    // Without this the count would go from 0 to 1 at QueryInterface and back to 0 at Release,
    // destroying the object in the middle of its own FinalConstruct. With one reference held
    // around the call it goes from 1 to 2 and back to 1.
    DECLARE_PROTECT_FINAL_CONSTRUCT()
    BEGIN_COM_MAP(CProtected)
    COM_INTERFACE_ENTRY(IKvoFirst)
    END_COM_MAP()
    HRESULT FinalConstruct() {
        IUnknown* self = nullptr;
        HRESULT hr = QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self));
        if (SUCCEEDED(hr)) self->Release();
        return hr;
    }
    HRESULT First(LONG* v) override {
        *v = 7;
        return S_OK;
    }
};

int g_factoriesDestroyed = 0;
// Behaves as the standard factory but counts its destructions, which shows when the module's cache
// lets go of it.
class CCountingFactory : public CComClassFactory {
public:
    ~CCountingFactory() { ++g_factoriesDestroyed; }
};

class CCounted : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CCounted, &CLSID_Counted>,
                 public IKvoFirst {
public:
    // Makes the class object for CCounted a CCountingFactory instead of the default factory.
    DECLARE_CLASSFACTORY_EX(CCountingFactory)
    DECLARE_NO_REGISTRY()
    BEGIN_COM_MAP(CCounted)
    COM_INTERFACE_ENTRY(IKvoFirst)
    END_COM_MAP()
    HRESULT First(LONG* v) override {
        *v = 3;
        return S_OK;
    }
};

// Log of the calls in the order they came, so the tests can compare both order and extent.
std::vector<std::wstring> g_calls;

// Stands in for a class in an object map without being creatable. Name tells the entries apart in
// the log, and Result is what registration reports.
template <const wchar_t* Name, HRESULT Result>
class CRecorder : public CComObjectRoot {
public:
    static HRESULT UpdateRegistry(BOOL bRegister) {
        // Logged before Result is returned, so a failing entry still appears in the log.
        g_calls.push_back(std::wstring(bRegister ? L"reg " : L"unreg ") + Name);
        return Result;
    }
    static void ObjectMain(bool starting) { g_calls.push_back(std::wstring(starting ? L"start " : L"end ") + Name); }
};
// These are named arrays because a string literal can't be a template argument; an object with
// static storage can.
constexpr wchar_t kA[] = L"A";
constexpr wchar_t kB[] = L"B";
constexpr wchar_t kFail[] = L"Fail";
using CRegA = CRecorder<kA, S_OK>;
using CRegB = CRecorder<kB, S_OK>;
using CRegFail = CRecorder<kFail, E_ACCESSDENIED>;

class ModuleTest : public ::testing::Test {
protected:
    // The fixture is built anew for each test, but these globals outlive it and would carry counts
    // over from the test before.
    void SetUp() override {
        g_counters = Counters{};
        g_calls.clear();
        g_factoriesDestroyed = 0;
    }
    LONG locks() { return module.GetLockCount(); }

    CComModule module;  // becomes this program's _pAtlModule
};

TEST_F(ModuleTest, QueryInterfaceAnswersInMapOrderAndTheObjectLocksTheModule) {
    CComObject<CTwoFaces>* obj = nullptr;
    ASSERT_EQ(CComObject<CTwoFaces>::CreateInstance(&obj), S_OK);
    EXPECT_EQ(g_counters.finalConstructs, 1);
    EXPECT_EQ(locks(), 1) << "a live object keeps the module loaded";
    // Since the new object starts at 0, this first AddRef gives the test its own reference; a
    // Release before it would have nothing to drop.
    EXPECT_EQ(obj->AddRef(), 1u) << "CreateInstance hands out a count of 0";

    // expected holds the exact address of one base, so a pointer to the right object but the wrong
    // interface fails the test.
    struct Case {
        const char* what;
        IID iid;
        void* expected;
    };
    Case cases[] = {
        {"IUnknown is the first entry", IID_IUnknown, static_cast<IKvoFirst*>(obj)},
        {"first interface", __uuidof(IKvoFirst), static_cast<IKvoFirst*>(obj)},
        {"second interface", __uuidof(IKvoSecond), static_cast<IKvoSecond*>(obj)},
        {"repeated IID: earlier entry wins", IID_Shared, static_cast<IKvoSecond*>(obj)},
        {"not in the map", IID_IDispatch, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A non-null start value shows that a failed query really writes null and doesn't just
        // leave the variable alone.
        void* p = reinterpret_cast<void*>(0x1);
        HRESULT hr = obj->QueryInterface(c.iid, &p);
        EXPECT_EQ(hr, c.expected ? S_OK : E_NOINTERFACE);
        EXPECT_EQ(p, c.expected);
        // Gives back the reference from the successful query, so each case starts again at a count
        // of 1.
        if (p) static_cast<IUnknown*>(p)->Release();
    }
    EXPECT_EQ(obj->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    IKvoSecond* second = nullptr;
    ASSERT_EQ(obj->QueryInterface(&second), S_OK);
    // The test's own reference, the query and this AddRef make 3. The two releases that follow
    // leave 1, so the object must survive them and die at obj->Release().
    EXPECT_EQ(second->AddRef(), 3u);
    EXPECT_EQ(second->Release(), 2u);
    second->Release();
    EXPECT_EQ(g_counters.finalReleases, 0);
    EXPECT_EQ(obj->Release(), 0u);
    EXPECT_EQ(g_counters.finalReleases, 1);
    EXPECT_EQ(locks(), 0);
}

TEST_F(ModuleTest, FailedFinalConstructDestroysTheObject) {
    // Makes FinalConstruct fail in both ways of creation used below.
    g_counters.finalConstructResult = E_OUTOFMEMORY;
    CComObject<CTwoFaces>* obj = reinterpret_cast<CComObject<CTwoFaces>*>(0x1);
    EXPECT_EQ(CComObject<CTwoFaces>::CreateInstance(&obj), E_OUTOFMEMORY);
    EXPECT_EQ(obj, nullptr);
    // A lock count of 0 shows that the half-built object is gone, since a live one holds a lock.
    EXPECT_EQ(locks(), 0);
    void* p = reinterpret_cast<void*>(0x1);
    // The same failure through the creator that class factories use, which takes an IID and a void
    // pointer.
    EXPECT_EQ(CTwoFaces::_CreatorClass::CreateInstance(nullptr, IID_IUnknown, &p), E_OUTOFMEMORY);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(locks(), 0);
}

TEST_F(ModuleTest, CreatorsRefuseAggregationAndNullOutPointers) {
    int outerObject = 0;  // never called: only its address matters
    // outPointer says whether the call gets an address to write to; without one there is no result
    // to check, only the code.
    struct Case {
        const char* what;
        void* outer;
        bool outPointer;
        IID iid;
        HRESULT hr;
    };
    // The fourth case breaks two rules at once and fixes their order: the missing out pointer is
    // reported before the refused aggregation.
    Case cases[] = {
        {"plain creation", nullptr, true, __uuidof(IKvoSecond), S_OK},
        {"an outer object", reinterpret_cast<void*>(&outerObject), true, IID_IUnknown, CLASS_E_NOAGGREGATION},
        {"no out pointer", nullptr, false, IID_IUnknown, E_POINTER},
        {"outer and no out pointer", reinterpret_cast<void*>(&outerObject), false, IID_IUnknown, E_POINTER},
        {"interface not offered", nullptr, true, IID_IDispatch, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* p = reinterpret_cast<void*>(0x1);
        HRESULT hr = CTwoFaces::_CreatorClass::CreateInstance(c.outer, c.iid, c.outPointer ? &p : nullptr);
        EXPECT_EQ(hr, c.hr);
        if (c.outPointer) {
            EXPECT_EQ(p != nullptr, SUCCEEDED(c.hr)) << "the out pointer is null on failure";
            if (SUCCEEDED(hr)) static_cast<IUnknown*>(p)->Release();
        }
        // This matters most for the interface that isn't offered: an object made for the request
        // must not outlive the failed query.
        EXPECT_EQ(locks(), 0) << "nothing is left alive";
    }
}

TEST_F(ModuleTest, ProtectedFinalConstructSurvivesItsOwnReferences) {
    IKvoFirst* p = nullptr;
    // Goes through CComCreator directly, so the reference held by the caller is the one from the
    // final query.
    ASSERT_EQ(CComCreator<CComObject<CProtected>>::CreateInstance(nullptr, __uuidof(IKvoFirst),
                                                                  reinterpret_cast<void**>(&p)),
              S_OK);
    LONG v = 0;
    EXPECT_EQ(p->First(&v), S_OK);
    EXPECT_EQ(v, 7);
    // A result of 0 shows that the protecting reference was taken back; had it stayed, this would
    // return 1 and the object would leak.
    EXPECT_EQ(p->Release(), 0u);
}

// The order matters to the test below, which looks at the entries by index: 0 is CTwoFaces and 1
// is CCounted.
BEGIN_OBJECT_MAP(FactoryMap)
OBJECT_ENTRY(CLSID_TwoFaces, CTwoFaces)
OBJECT_ENTRY(CLSID_Counted, CCounted)
END_OBJECT_MAP()

TEST_F(ModuleTest, ClassFactoryIsCachedPerEntryUntilTerm) {
    ASSERT_EQ(module.Init(FactoryMap, GetModuleHandleW(nullptr)), S_OK);
    EXPECT_EQ(module.GetModuleInstance(), GetModuleHandleW(nullptr));
    EXPECT_EQ(module.GetResourceInstance(), GetModuleHandleW(nullptr));

    void* p = reinterpret_cast<void*>(0x1);
    // IID_IDispatch serves here as a class ID that isn't in the map.
    EXPECT_EQ(module.GetClassObject(IID_IDispatch, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(module.GetClassObject(CLSID_Counted, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(FactoryMap[1].pCF, nullptr) << "made at the first request only";

    IClassFactory* a = nullptr;
    IClassFactory* b = nullptr;
    ASSERT_EQ(module.GetClassObject(CLSID_Counted, IID_IClassFactory, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(module.GetClassObject(CLSID_Counted, IID_IClassFactory, reinterpret_cast<void**>(&b)), S_OK);
    // Both requests return the same object, so the second was answered from the cache.
    EXPECT_EQ(a, b);
    EXPECT_NE(FactoryMap[1].pCF, nullptr);
    EXPECT_EQ(FactoryMap[0].pCF, nullptr) << "each entry has its own factory";
    // a and b are two references to one factory, and together they count as one lock. If the
    // cache's reference counted as well, the module could not become free to unload while a
    // factory was cached.
    EXPECT_EQ(locks(), 1) << "client references lock the module, the cache's does not";

    IKvoFirst* obj = nullptr;
    EXPECT_EQ(a->CreateInstance(nullptr, __uuidof(IKvoFirst), reinterpret_cast<void**>(&obj)), S_OK);
    // One lock for the factory and one for the new object.
    EXPECT_EQ(locks(), 2);
    obj->Release();
    // The factory has to refuse a non-null outer object, so its own pointer will do as one.
    EXPECT_EQ(a->CreateInstance(reinterpret_cast<IUnknown*>(a), __uuidof(IKvoFirst), reinterpret_cast<void**>(&obj)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(a->LockServer(TRUE), S_OK);
    a->Release();
    b->Release();
    EXPECT_EQ(locks(), 1) << "LockServer holds the module";
    // Both client references are gone by now. Using a here works only because the cache still owns
    // a reference to the factory; after Term the pointer must not be used.
    EXPECT_EQ(a->LockServer(FALSE), S_OK) << "the cache still holds the factory";
    EXPECT_EQ(locks(), 0);
    EXPECT_EQ(g_factoriesDestroyed, 0);

    module.Term();
    EXPECT_EQ(g_factoriesDestroyed, 1) << "Term releases the cached factory";
    EXPECT_EQ(FactoryMap[1].pCF, nullptr);
    // After Term the class is no longer found, although FactoryMap itself still lists it.
    EXPECT_EQ(module.GetClassObject(CLSID_Counted, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
}

// The fourth entry uses CRegA again under another class ID. It stands behind the failing one, so a
// missing second "reg A" in the log shows that the walk stopped.
BEGIN_OBJECT_MAP(RegistrationMap)
OBJECT_ENTRY_NON_CREATEABLE_EX(CLSID_RegA, CRegA)
OBJECT_ENTRY_NON_CREATEABLE_EX(CLSID_RegB, CRegB)
OBJECT_ENTRY_NON_CREATEABLE_EX(CLSID_RegFail, CRegFail)
OBJECT_ENTRY_NON_CREATEABLE_EX(CLSID_TwoFaces, CRegA)
END_OBJECT_MAP()

TEST_F(ModuleTest, RegistrationWalksTheMapInOrderAndStopsAtAFailure) {
    ASSERT_EQ(module.Init(RegistrationMap, GetModuleHandleW(nullptr)), S_OK);
    // Init calls ObjectMain for each entry, the failing one included, because Result affects
    // registration only.
    EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"start A", L"start B", L"start Fail", L"start A"}));
    g_calls.clear();
    EXPECT_EQ(module.RegisterServer(FALSE), E_ACCESSDENIED);
    // The failing entry is the last one called. A and B are not unregistered again, or the log
    // would hold "unreg" lines.
    EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"reg A", L"reg B", L"reg Fail"}));
    g_calls.clear();
    // With a class ID only the matching entry is called, so the failing entry plays no part.
    EXPECT_EQ(module.RegisterServer(FALSE, &CLSID_RegB), S_OK);
    EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"reg B"}));
    g_calls.clear();
    EXPECT_EQ(module.UnregisterServer(FALSE, &CLSID_RegA), S_OK);
    EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"unreg A"}));
    g_calls.clear();
    module.Term();
    // Term walks the map in the same order as Init, not in reverse.
    EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"end A", L"end B", L"end Fail", L"end A"}));
    EXPECT_EQ(CTwoFaces::UpdateRegistry(TRUE), S_OK) << "DECLARE_NO_REGISTRY writes nothing and succeeds";
}

TEST_F(ModuleTest, ReferenceCountingIsAtomicAcrossThreads) {
    CComObject<CTwoFaces>* obj = nullptr;
    ASSERT_EQ(CComObject<CTwoFaces>::CreateInstance(&obj), S_OK);
    // This reference is held throughout, so correct counting keeps the count at 1 or more while
    // the threads run, and none of them destroys the object.
    obj->AddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([obj] {
            // Four threads make 80,000 pairs of AddRef and Release. A lost update would either
            // destroy the object early or leave the count off at the end. Lock and Unlock add
            // contention on the object's own lock.
            for (int i = 0; i < 20000; ++i) {
                obj->AddRef();
                obj->Lock();
                obj->Unlock();
                obj->Release();
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(g_counters.finalReleases, 0);
    // Exactly 0 is expected, because the pairs cancel out and only the test's own reference is
    // left.
    EXPECT_EQ(obj->Release(), 0u);
    EXPECT_EQ(g_counters.finalReleases, 1);
}

TEST_F(ModuleTest, SmartPointersAndWrappers) {
    CComObject<CTwoFaces>* obj = nullptr;
    // No AddRef follows here, so the smart pointers below own the only references and the object
    // dies with the last of them.
    ASSERT_EQ(CComObject<CTwoFaces>::CreateInstance(&obj), S_OK);
    {
        CComPtr<IKvoFirst> first(obj);
        EXPECT_EQ(obj->m_dwRef, 1);
        CComPtr<IKvoFirst> copy = first;
        EXPECT_EQ(obj->m_dwRef, 2);
        // Asks the object for the other interface through QueryInterface, which raises the count
        // to 3.
        CComQIPtr<IKvoSecond> second(static_cast<IUnknown*>(first.p));
        ASSERT_TRUE(second);
        EXPECT_EQ(second.p, static_cast<IKvoSecond*>(obj));
        CComQIPtr<IKvoSecond> none(static_cast<IUnknown*>(nullptr));
        EXPECT_FALSE(none);
        // The two pointers differ in type and address, so identity has to be decided by the object
        // behind them.
        EXPECT_TRUE(first.IsEqualObject(second));
        CComPtr<IKvoSecond> viaAssign;
        viaAssign = copy;  // another interface: asks the object
        EXPECT_EQ(viaAssign.p, static_cast<IKvoSecond*>(obj));
        // first, copy, second and viaAssign hold one reference each; none is null and adds
        // nothing.
        EXPECT_EQ(obj->m_dwRef, 4);
    }
    EXPECT_EQ(g_counters.finalReleases, 1) << "the last smart pointer released the object";

    CComBSTR s(L"abc");
    s += L"def";
    s.Append(L'g');
    EXPECT_EQ(s.Length(), 7u);
    EXPECT_TRUE(s == L"abcdefg");
    CComBSTR empty;
    EXPECT_TRUE(empty == L"") << "a null BSTR compares equal to empty text";
    BSTR copy = nullptr;
    EXPECT_EQ(s.CopyTo(&copy), S_OK);
    // The caller gets a string of its own, which is why it is freed here and s stays usable.
    EXPECT_NE(copy, s.m_str);
    SysFreeString(copy);
    CComBSTR moved(std::move(s));
    // The string was handed over, not copied, so only moved frees it.
    EXPECT_EQ(s.m_str, nullptr);
    EXPECT_EQ(moved.Length(), 7u);

    CComVariant v(L"12");
    EXPECT_EQ(v.vt, VT_BSTR);
    // Converts in place: the BSTR "12" is replaced by the integer 12.
    EXPECT_EQ(v.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(v.lVal, 12);
    // The C++ type of the argument picks the VARIANT type: bool, double and int give VT_BOOL,
    // VT_R8 and VT_I4.
    CComVariant b(true), d(2.5), i(7);
    EXPECT_EQ(b.boolVal, VARIANT_TRUE);
    EXPECT_EQ(d.vt, VT_R8);
    EXPECT_EQ(i.vt, VT_I4);
    EXPECT_TRUE(v == CComVariant(12));
    v = L"text";
    EXPECT_EQ(v.vt, VT_BSTR);
}

TEST_F(ModuleTest, EnumeratorsCopyTheirElementsOut) {
    using StringEnum = CComObject<CComEnum<IEnumString, &IID_IEnumString, LPOLESTR, _Copy<LPOLESTR>>>;
    {
        wchar_t one[] = L"one";
        wchar_t two[] = L"two";
        LPOLESTR source[] = {one, two};
        StringEnum* e = nullptr;
        ASSERT_EQ(StringEnum::CreateInstance(&e), S_OK);
        // The range is half-open, with the end pointer one past the last element. AtlFlagCopy
        // makes the enumerator independent of the source array, which the change to one[0] below
        // puts to the test.
        ASSERT_EQ(e->Init(source, source + 2, nullptr, AtlFlagCopy), S_OK);
        CComPtr<IEnumString> strings;
        // The enumerator started at a count of 0, so strings holds the only reference and destroys
        // it at the end of the block.
        ASSERT_EQ(e->QueryInterface(IID_IEnumString, reinterpret_cast<void**>(&strings)), S_OK);
        one[0] = L'X';  // the enumerator took its own copy
        LPOLESTR got[3] = {};
        ULONG n = 0;
        // Three are asked for and two are left: S_FALSE reports the shortfall and n says how many
        // slots of got were filled.
        EXPECT_EQ(strings->Next(3, got, &n), S_FALSE);
        ASSERT_EQ(n, 2u);
        EXPECT_STREQ(got[0], L"one");
        EXPECT_NE(got[1], two) << "each caller gets task memory of its own";
        EXPECT_STREQ(got[1], L"two");
        // Only the first n pointers were handed out, and the caller has to free them with the task
        // allocator.
        for (ULONG i = 0; i < n; ++i) CoTaskMemFree(got[i]);
        EXPECT_EQ(strings->Skip(0), E_INVALIDARG);
        EXPECT_EQ(strings->Reset(), S_OK);
        EXPECT_EQ(strings->Skip(2), S_OK);
        // The fetched count may be null here because one element is asked for. Skip(2) has used up
        // both elements, so nothing is written to got.
        EXPECT_EQ(strings->Next(1, got, nullptr), S_FALSE);
    }
    EXPECT_EQ(locks(), 0);

    using VariantEnum = CComObject<CComEnum<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, _Copy<VARIANT>>>;
    CComVariant values[2] = {CComVariant(L"text"), CComVariant(5)};
    VariantEnum* ve = nullptr;
    ASSERT_EQ(VariantEnum::CreateInstance(&ve), S_OK);
    // Takes the reference that creation doesn't give; the Release at the end matches it.
    ve->AddRef();
    // Without a copy the enumerator reads values directly, so the array has to outlive it. Next
    // still copies each element for the caller.
    ASSERT_EQ(ve->Init(values, values + 2, nullptr, AtlFlagNoCopy), S_OK);
    VARIANT out[2];
    ULONG n = 0;
    EXPECT_EQ(ve->Next(2, out, &n), S_OK);
    EXPECT_EQ(out[0].vt, VT_BSTR);
    EXPECT_NE(out[0].bstrVal, values[0].bstrVal) << "strings are copied for the caller";
    EXPECT_EQ(out[1].lVal, 5);
    // The caller owns the returned VARIANTs, and clearing the first frees the copied string.
    VariantClear(&out[0]);
    VariantClear(&out[1]);
    ve->Release();
}

}  // namespace
