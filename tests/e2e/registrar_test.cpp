// A class found through the registry alone: its module's REGISTRY script
// writes the ProgIDs and InprocServer32, CoCreateInstance loads the module
// from there and CoFreeUnusedLibraries unloads it after the last release.
#include <filesystem>

#include "KvoTestRegistrar_h.h"
#include "e2e_support.h"
#include "kvo/station/module.h"

namespace kvo::e2e {
namespace {

// Exercises a COM module's whole life: registering, creating an object from it, unloading and
// unregistering. The fixture resolves the module's path and joins the multithreaded apartment
// before each test, and both tests go through its helper to write and remove the registry entries.
// One test compares those entries with a table; the other creates and releases the object twice
// and watches whether the module is mapped. Registration has to come before creation, and the last
// release before the module can be freed.
class RegistrarModule : public E2eTest {
protected:
    void SetUp() override {
        E2eTest::SetUp();
        m_path = station::absoluteModulePath(kTestRegistrar);
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void TearDown() override {
        // Has to run while COM is still initialised, so it comes before CoUninitialize.
        CoFreeUnusedLibraries();
        CoUninitialize();
        E2eTest::TearDown();
    }

    HRESULT selfRegister(bool doRegister) {
        // Loads the module by path, without COM, so it works while the class is not yet
        // registered. The result is taken before unload, because the module's code can't be called
        // afterwards.
        auto module = station::Module::load(m_path);
        const HRESULT hr = doRegister ? module->registerServer() : module->unregisterServer();
        module->unload();
        return hr;
    }

    bool mapped() const { return kvo::win::isLibraryMapped(m_path); }

    std::string m_path;
};

TEST_F(RegistrarModule, ScriptWritesProgIdsAndInprocServer) {
    ASSERT_EQ(selfRegister(true), S_OK);
    EXPECT_FALSE(mapped()) << "registration must not keep the module loaded";

    const std::wstring clsid = guidText(CLSID_RegistrarProbe);
    const std::wstring clsidKey = L"CLSID\\" + clsid;
    const struct {
        std::wstring key;
        // Null reads the key's default value; a name such as ThreadingModel reads that value
        // instead.
        const wchar_t* value;
        std::wstring expected;
    } cases[] = {
        {L"KvoTest.RegistrarProbe.1", nullptr, L"RegistrarProbe Class"},
        {L"KvoTest.RegistrarProbe.1\\CLSID", nullptr, clsid},
        {L"KvoTest.RegistrarProbe", nullptr, L"RegistrarProbe Class"},
        {L"KvoTest.RegistrarProbe\\CLSID", nullptr, clsid},
        {L"KvoTest.RegistrarProbe\\CurVer", nullptr, L"KvoTest.RegistrarProbe.1"},
        {clsidKey, nullptr, L"RegistrarProbe Class"},
        {clsidKey + L"\\ProgID", nullptr, L"KvoTest.RegistrarProbe.1"},
        {clsidKey + L"\\VersionIndependentProgID", nullptr, L"KvoTest.RegistrarProbe"},
        {clsidKey + L"\\InprocServer32", nullptr, station::widen(m_path)},
        {clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Both"},
        {clsidKey + L"\\TypeLib", nullptr, guidText(LIBID_KvoTestRegistrarLib)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(station::narrow(c.key));
        EXPECT_EQ(stringValue(HKEY_CLASSES_ROOT, c.key, c.value), c.expected);
    }
    CLSID fromProgId{};
    EXPECT_EQ(CLSIDFromProgID(L"KvoTest.RegistrarProbe", &fromProgId), S_OK);
    EXPECT_EQ(fromProgId, CLSID_RegistrarProbe);

    ASSERT_EQ(selfRegister(false), S_OK);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, clsidKey));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"KvoTest.RegistrarProbe"));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"KvoTest.RegistrarProbe.1"));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + guidText(LIBID_KvoTestRegistrarLib)));
    // Other classes register under this shared parent key, so unregistering may remove only the
    // module's own subkey.
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, L"CLSID")) << "NoRemove CLSID must stay";
}

TEST_F(RegistrarModule, CreatedByClassIdAndFreedAfterTheLastRelease) {
    IRegistrarProbe* probe = nullptr;
    // Creation must fail first, otherwise the success below would not prove that the registration
    // made it possible.
    EXPECT_EQ(CoCreateInstance(CLSID_RegistrarProbe, nullptr, CLSCTX_INPROC_SERVER, IID_IRegistrarProbe,
                               reinterpret_cast<void**>(&probe)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(probe, nullptr);

    ASSERT_EQ(selfRegister(true), S_OK);
    // The second round shows that the module really left memory: the first ends with the count at
    // 3, so a module still mapped would answer 4 to the next Bump, not 1.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(CoCreateInstance(CLSID_RegistrarProbe, nullptr, CLSCTX_INPROC_SERVER, IID_IRegistrarProbe,
                                   reinterpret_cast<void**>(&probe)),
                  S_OK);
        ASSERT_NE(probe, nullptr);
        EXPECT_TRUE(mapped());
        // A fresh load starts the module's statics at zero.
        LONG count = 0;
        EXPECT_EQ(probe->Bump(&count), S_OK);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(probe->Bump(&count), S_OK);
        EXPECT_EQ(count, 2);
        BSTR path = nullptr;
        EXPECT_EQ(probe->GetModulePath(&path), S_OK);
        EXPECT_EQ(bstrText(path), station::widen(m_path));
        // The caller owns the returned string and frees it.
        SysFreeString(path);

        // Still in use: the module stays.
        CoFreeUnusedLibraries();
        EXPECT_TRUE(mapped());
        EXPECT_EQ(probe->Bump(&count), S_OK);
        EXPECT_EQ(count, 3);

        // Zero means this was the last reference, the condition for the unload checked below.
        EXPECT_EQ(probe->Release(), 0u);
        // Cleared so that the next round's null check can't pass on the old pointer.
        probe = nullptr;
        CoFreeUnusedLibraries();
        EXPECT_FALSE(mapped());
    }
    ASSERT_EQ(selfRegister(false), S_OK);
}

}  // namespace
}  // namespace kvo::e2e
