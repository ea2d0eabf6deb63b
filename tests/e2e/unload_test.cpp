// When a module may be unloaded: DllCanUnloadNow answers S_FALSE while an
// object, a held class object, a server lock or a module thread lives, and
// S_OK once the last of them is gone. Then FreeLibrary truly unloads.
#include <string>
#include <thread>

#include <unistd.h>

#include "KvoTestServer_h.h"
#include "e2e_support.h"
#include "kvo/station/module.h"

namespace kvo::e2e {
namespace {

using station::Module;

class Unloading : public E2eTest {};

// Each stage starts from S_OK and leaves one kind of holder at a time, so an S_FALSE can be pinned
// on that holder alone.
TEST_F(Unloading, ObjectsClassObjectsAndLocksKeepTheModule) {
    auto module = Module::load(kTestServer);
    EXPECT_EQ(module->canUnloadNow(), S_OK);

    ITestObject* first = nullptr;
    ITestObject* second = nullptr;
    ASSERT_EQ(module->createInstance(CLSID_TestObject, IID_ITestObject, &first), S_OK);
    // Uses a second class on purpose: the answer has to cover the whole module, not one class.
    ASSERT_EQ(module->createInstance(CLSID_TestPeer, IID_ITestObject, &second), S_OK);
    EXPECT_EQ(module->canUnloadNow(), S_FALSE);
    // A return of 0 shows the test held the last reference, so from here only the second object
    // can account for S_FALSE.
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(module->canUnloadNow(), S_FALSE) << "the second object still lives";
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(module->canUnloadNow(), S_OK);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(module->getClassObject(CLSID_TestObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(module->canUnloadNow(), S_FALSE) << "a held class object keeps the module";
    // The class object is cached: asking again answers the same object.
    IClassFactory* again = nullptr;
    ASSERT_EQ(module->getClassObject(CLSID_TestObject, IID_IClassFactory, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, factory);
    // A successful getClassObject hands out a reference of its own, even for the same pointer.
    // Without this Release the final S_OK would not come.
    again->Release();
    // No aggregation.
    ITestObject* aggregated = nullptr;
    // Any non-null outer asks for aggregation, and the factory is simply a pointer at hand.
    // IID_IUnknown is the interface COM requires in that case, so the refusal is due to the outer
    // and not to the requested interface.
    IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&aggregated)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(aggregated, nullptr);
    // The lock is taken before the factory is released, so the S_FALSE that follows rests on the
    // lock alone.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    EXPECT_EQ(module->canUnloadNow(), S_FALSE) << "LockServer(TRUE) keeps the module";
    // The old pointer was given up above, so a fresh one is fetched to unlock. The lock belongs to
    // the module, not to the pointer it was taken through.
    ASSERT_EQ(module->getClassObject(CLSID_TestObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory->Release();
    EXPECT_EQ(module->canUnloadNow(), S_OK);

    module->unload();
    EXPECT_FALSE(kvo::win::isLibraryMapped(kTestServer));
}

TEST_F(Unloading, ClassesOutsideTheObjectMapAreNotAvailable) {
    auto module = Module::load(kTestServer);
    IUnknown* object = nullptr;
    EXPECT_EQ(module->createInstance(CLSID_TestReserved, IID_IUnknown, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    ITestObject* wrongInterface = nullptr;
    // This class can be created, as the first test does, so here the interface is what fails, with
    // a different code from the unknown class above.
    EXPECT_EQ(module->createInstance(CLSID_TestPeer, IID_IConnectionPointContainer, &wrongInterface), E_NOINTERFACE);
    EXPECT_EQ(wrongInterface, nullptr);
    EXPECT_EQ(module->canUnloadNow(), S_OK) << "a failed creation leaves nothing behind";
}

TEST_F(Unloading, ModuleResourcesAreReadInsideTheModule) {
    auto module = Module::load(kTestServer);
    ITestObject* object = nullptr;
    ASSERT_EQ(module->createInstance(CLSID_TestObject, IID_ITestObject, &object), S_OK);
    BSTR text = nullptr;
    EXPECT_EQ(object->LoadText(101, &text), S_OK);
    EXPECT_EQ(bstrText(text), L"Hello from the test server");
    SysFreeString(text);
    // SysFreeString does not reset the variable, so text goes in still holding the old address;
    // the null check below proves that the failing call clears it.
    EXPECT_EQ(object->LoadText(4711, &text), E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
    object->Release();
}

TEST_F(Unloading, AModuleThreadKeepsTheModuleUntilItEnds) {
    const std::wstring eventName = L"kvo-e2e-worker-stop-" + std::to_wstring(getpid());
    // Manual reset, initially unsignalled: once set, the event stays set, so a worker that begins
    // waiting late still sees it.
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(stop, nullptr);

    auto module = Module::load(kTestServer);
    ITestObject* object = nullptr;
    ASSERT_EQ(module->createInstance(CLSID_TestObject, IID_ITestObject, &object), S_OK);
    BSTR name = SysAllocString(eventName.c_str());
    ASSERT_EQ(object->StartWorker(name), S_OK);
    SysFreeString(name);
    EXPECT_EQ(object->Release(), 0u);

    // No object is left, but the thread runs: the answer stays S_FALSE.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(module->canUnloadNow(), S_FALSE) << "poll " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The station does not pull a busy module from under its thread.
    EXPECT_FALSE(module->unloadWhenIdle(std::chrono::milliseconds(100)));
    EXPECT_TRUE(module->loaded());
    EXPECT_TRUE(kvo::win::isLibraryMapped(kTestServer));

    ASSERT_TRUE(SetEvent(stop));
    EXPECT_TRUE(module->unloadWhenIdle(std::chrono::seconds(10)));
    EXPECT_FALSE(kvo::win::isLibraryMapped(kTestServer));
    CloseHandle(stop);
}

}  // namespace
}  // namespace kvo::e2e
