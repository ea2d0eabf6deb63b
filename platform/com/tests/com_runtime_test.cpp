// GUID text, apartments and class objects found through the registry.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "com_test_support.h"
#include "objbase.h"
#include "ocidl.h"
#include "test_server.h"

namespace {

TEST(GuidText, RegistryFormRoundTrips) {
    LPOLESTR s = nullptr;
    ASSERT_EQ(StringFromCLSID(IID_IConnectionPoint, &s), S_OK);
    EXPECT_STREQ(s, L"{B196B286-BAB4-101A-B69C-00AA00341D07}");
    // The text comes from the task allocator and belongs to the caller, so it is freed before s is
    // reused for the next one.
    CoTaskMemFree(s);
    ASSERT_EQ(StringFromIID(IID_IUnknown, &s), S_OK);
    EXPECT_STREQ(s, L"{00000000-0000-0000-C000-000000000046}");
    CoTaskMemFree(s);

    // Two braces, 32 hex digits and four hyphens make 38 characters, plus one for the terminator.
    wchar_t buf[39];
    EXPECT_EQ(StringFromGUID2(IID_IDispatch, buf, 39), 39) << "38 characters and the terminator";
    EXPECT_STREQ(buf, L"{00020400-0000-0000-C000-000000000046}");
    // A buffer that is one too small gives 0 instead of a shortened text.
    EXPECT_EQ(StringFromGUID2(IID_IDispatch, buf, 38), 0) << "no room for the terminator";

    CLSID c{};
    // Lower-case digits are accepted. The failing text below differs in having its last digit
    // missing.
    ASSERT_EQ(CLSIDFromString(L"{b196b284-bab4-101a-b69c-00aa00341d07}", &c), S_OK);
    EXPECT_EQ(c, IID_IConnectionPointContainer);
    EXPECT_EQ(CLSIDFromString(L"{B196B284-BAB4-101A-B69C-00AA00341D0}", &c), CO_E_CLASSSTRING);
    IID i{};
    EXPECT_EQ(IIDFromString(L"B196B284-BAB4-101A-B69C-00AA00341D07", &i), CO_E_IIDSTRING) << "braces required";
    ASSERT_EQ(IIDFromString(L"{00000001-0000-0000-C000-000000000046}", &i), S_OK);
    EXPECT_EQ(i, IID_IClassFactory);

    // Interface identifiers attached to the classes answer the same values.
    EXPECT_EQ(__uuidof(IUnknown), IID_IUnknown);
    EXPECT_EQ(kvo::com::uuid_of<IConnectionPointContainer>(), IID_IConnectionPointContainer);
    EXPECT_EQ(kvo::com::uuid_of<ITestWidget>(), kvo::com::guidLiteral("{5B0E2C61-8A4D-4F6E-9B21-7C3D0A1E4F01}"));
}

TEST(Apartment, CountsPerThreadAndRefusesAModelChange) {
    // The counts checked below only hold if nothing on this thread has left an apartment open
    // before.
    ASSERT_EQ(kvo::com::apartmentInitCount(), 0u);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE is still a success and adds to the count, while the refused model change adds
    // nothing. That leaves 2, so exactly two CoUninitialize calls are needed to close the
    // apartment.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(kvo::com::apartmentInitCount(), 2u);
    APTTYPE type{};
    int qualifier = -1;
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    EXPECT_EQ(type, APTTYPE_STA);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(kvo::com::apartmentInitCount(), 0u);
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
}

#ifdef KVO_COM_TEST_SERVER

// The in-process server registers itself, is created by CLSID through
// InprocServer32 and unloaded by CoFreeUnusedLibraries after the last release.
class InprocServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }
    // Unused libraries are dropped while the apartment is still open, so a server left loaded by
    // one test does not carry over into the next.
    void TearDown() override {
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
    // The macro serves both as the switch that compiles these tests in and as the path of the
    // server library.
    static std::string serverPath() { return KVO_COM_TEST_SERVER; }
    static std::wstring serverPathW() {
        std::string p = serverPath();
        return std::wstring(p.begin(), p.end());
    }
    // Registration as the station does it: load, DllRegisterServer, unload.
    HRESULT callEntry(const char* name) {
        // The library is loaded only for the duration of the call and released again, so
        // registering does not itself leave the server mapped. A failed load and a missing export
        // both come back as E_FAIL.
        HMODULE m = LoadLibraryW(serverPathW().c_str());
        if (!m) return E_FAIL;
        // The cast goes through a plain void function pointer because compilers may warn about a
        // direct cast between unlike function types.
        auto fn = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
        HRESULT hr = fn ? fn() : E_FAIL;
        FreeLibrary(m);
        return hr;
    }

    // As a fixture member this is built before SetUp and destroyed after TearDown, so it outlives
    // the unloading done there.
    kvo::test::TempRegistry registry;
};

TEST_F(InprocServer, UnregisteredClassIsReported) {
    // Starts as a non-null value, so the null check afterwards proves that the failing call wrote
    // to it.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);
    CLSID c{};
    EXPECT_EQ(CLSIDFromProgID(kTestWidgetProgId, &c), CO_E_CLASSSTRING);
}

TEST_F(InprocServer, CreatedThroughTheRegistryAndUnloadedAfterTheLastRelease) {
    ASSERT_EQ(callEntry("DllRegisterServer"), S_OK);
    std::wstring clsidKey = L"CLSID\\" + kvo::win::guidToString(CLSID_TestWidget);
    EXPECT_EQ(kvo::test::readString(HKEY_CLASSES_ROOT, clsidKey + L"\\InprocServer32"), serverPathW())
        << "%MODULE% became the server's path";
    EXPECT_EQ(kvo::test::readString(HKEY_CLASSES_ROOT, clsidKey + L"\\InprocServer32", L"ThreadingModel"), L"Both");
    EXPECT_EQ(kvo::test::readString(HKEY_CLASSES_ROOT, clsidKey), L"Test widget") << "replacement map of the class";
    const std::wstring libKey = L"TypeLib\\" + kvo::win::guidToString(LIBID_KvoTestServerLib);
    EXPECT_TRUE(kvo::test::keyExists(HKEY_CLASSES_ROOT, libKey + L"\\1.0")) << "RegisterServer(TRUE) registers the library";
    EXPECT_EQ(kvo::test::readString(HKEY_CLASSES_ROOT, libKey + L"\\1.0\\0\\win64"), serverPathW());
    // The load made for registration is gone again, so any mapping seen from here on comes from
    // creating objects.
    ASSERT_FALSE(kvo::win::isLibraryMapped(serverPath()));

    CLSID byProgId{};
    ASSERT_EQ(CLSIDFromProgID(kTestWidgetProgId, &byProgId), S_OK);
    EXPECT_EQ(byProgId, CLSID_TestWidget);
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(CLSID_TestWidget, &progId), S_OK);
    EXPECT_STREQ(progId, kTestWidgetProgId);
    CoTaskMemFree(progId);

    ITestWidget* a = nullptr;
    ITestWidget* b = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITestWidget),
                               reinterpret_cast<void**>(&a)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITestWidget),
                               reinterpret_cast<void**>(&b)),
              S_OK);
    EXPECT_EQ(kvo::com::comLoadedLibraryCount(), 1u) << "one load serves every object";
    LONG value = 0, live = 0;
    EXPECT_EQ(a->GetValue(&value), S_OK);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(a->GetLiveObjects(&live), S_OK);
    // Both objects report through the same static counter, which fits one loaded copy of the
    // library.
    EXPECT_EQ(live, 2);

    // The dual interface answers its IDispatch slots from the registered library.
    ITestDual* dual = nullptr;
    ASSERT_EQ(a->QueryInterface(__uuidof(ITestDual), reinterpret_cast<void**>(&dual)), S_OK);
    UINT count = 0;
    EXPECT_EQ(dual->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    // The name table takes non-const string pointers, so the name needs a writable array and not a
    // literal.
    wchar_t name[] = L"Answer";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_EQ(dual->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 7);
    ITypeInfo* info = nullptr;
    // With a type info count of 1, index 0 is the only valid one.
    EXPECT_EQ(dual->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    ASSERT_EQ(dual->GetTypeInfo(0, 0, &info), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, __uuidof(ITestDual));
    // The attributes belong to the type info that returned them and must be handed back before
    // that type info is released.
    info->ReleaseTypeAttr(attr);
    info->Release();
    IDispatch* disp = nullptr;
    ASSERT_EQ(a->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)), S_OK);
    EXPECT_EQ(disp, static_cast<IDispatch*>(dual));
    // Both interface pointers hold references to the first object. Leaving either unreleased would
    // keep that object alive past a->Release() and the library mapped to the end.
    disp->Release();
    dual->Release();

    // A non-null outer object asks for aggregation, which this class refuses; the output must be
    // null afterwards even though it started out as 1.
    IUnknown* outer = a;
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);

    a->Release();
    // Object b is still alive, so this sweep must leave the library in place. Unmapping it now
    // would pull the code out from under b's own Release.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(kvo::win::isLibraryMapped(serverPath())) << "an object still lives";
    b->Release();
    CoFreeUnusedLibraries();
    EXPECT_EQ(kvo::com::comLoadedLibraryCount(), 0u);
    EXPECT_FALSE(kvo::win::isLibraryMapped(serverPath())) << "unloaded after the last release";

    // A new object loads the library afresh, with its statics starting over.
    ASSERT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITestWidget),
                               reinterpret_cast<void**>(&a)),
              S_OK);
    EXPECT_EQ(a->GetLiveObjects(&live), S_OK);
    EXPECT_EQ(live, 1);
    a->Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(kvo::win::isLibraryMapped(serverPath()));

    // The server was unloaded just before, so callEntry loads it once more to run the entry point.
    ASSERT_EQ(callEntry("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(kvo::test::keyExists(HKEY_CLASSES_ROOT, clsidKey));
    EXPECT_FALSE(kvo::test::keyExists(HKEY_CLASSES_ROOT, kTestWidgetProgId));
    // Unregistering removes the class's own key but must keep the shared parent, under which other
    // classes are registered.
    EXPECT_TRUE(kvo::test::keyExists(HKEY_CLASSES_ROOT, L"CLSID")) << "NoRemove";
    EXPECT_FALSE(kvo::test::keyExists(HKEY_CLASSES_ROOT, libKey)) << "the library is unregistered too";
}

TEST_F(InprocServer, AClassObjectHeldByTheClientKeepsTheLibrary) {
    ASSERT_EQ(callEntry("DllRegisterServer"), S_OK);
    IClassFactory* cf = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_TestWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&cf)),
              S_OK);
    CoFreeUnusedLibraries();
    // No widget exists at this point; the reference to the class object alone is enough to hold
    // the library.
    EXPECT_TRUE(kvo::win::isLibraryMapped(serverPath()));
    IClassFactory* again = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_TestWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&again)),
              S_OK);
    EXPECT_EQ(again, cf) << "the module caches one class object per class";
    // Each successful CoGetClassObject adds a reference even when it returns the same pointer, so
    // both must be released before the library can go.
    again->Release();
    cf->Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(kvo::win::isLibraryMapped(serverPath()));
}

// Two threads create and release 40 widgets each while a third keeps trying to unload the library.
// Every release may leave the server unused, so the next creation can meet an unload in progress
// and must still succeed.
TEST_F(InprocServer, CreationRacesWithUnloading) {
    ASSERT_EQ(callEntry("DllRegisterServer"), S_OK);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread unloader([&] {
        while (!stop) CoFreeUnusedLibraries();
    });
    std::vector<std::thread> users;
    for (int t = 0; t < 2; ++t)
        users.emplace_back([&] {
            // These threads do not initialise COM themselves. They rely on the multithreaded
            // apartment opened in SetUp, so they have to be joined before TearDown closes it.
            for (int i = 0; i < 40; ++i) {
                ITestWidget* w = nullptr;
                if (FAILED(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITestWidget),
                                            reinterpret_cast<void**>(&w)))) {
                    // Failures are counted in an atomic and checked on the main thread, because a
                    // fatal assertion here would only leave the lambda. The pointer is unusable
                    // after a failure, hence the continue.
                    ++failures;
                    continue;
                }
                LONG v = 0;
                if (w->GetValue(&v) != S_OK || v != 42) ++failures;
                w->Release();
            }
        });
    // The users finish first so that the unloader competes with them to the very end; only then is
    // it told to stop. Both kinds of thread must be joined, as destroying a joinable std::thread
    // terminates the process.
    for (auto& u : users) u.join();
    stop = true;
    unloader.join();
    EXPECT_EQ(failures, 0);
    // The last widget may have been released after the unloader's final pass, so one more sweep is
    // needed before checking the mapping.
    CoFreeUnusedLibraries();
    EXPECT_FALSE(kvo::win::isLibraryMapped(serverPath()));
}

// Does not use the fixture, so no apartment is open on this thread. It also depends on earlier
// tests having balanced their initialisation.
TEST(ClassObjects, NeedAnInitialisedThread) {
    void* p = nullptr;
    EXPECT_EQ(CoGetClassObject(CLSID_TestWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &p),
              CO_E_NOTINITIALIZED);
}

#endif  // KVO_COM_TEST_SERVER

}  // namespace
