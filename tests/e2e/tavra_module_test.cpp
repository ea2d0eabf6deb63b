// The Tavra module as the station meets it: loaded through the platform's
// LoadLibrary and unloaded again, registered (type library and the marks by
// which the station recognises an instrument module, no class keys),
// unregistered, and asked for its subdevice objects by class identifier.
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <ocidl.h>

#include "KvoVakuTavra_h.h"
#include "e2e_support.h"
#include "kvo/station/module.h"
#include "kvo/user/user.h"

namespace kvo::e2e {
namespace {

using station::Module;

// The path comes from the build as a macro. The tests hand it both to the `station` program and to
// Module::load in this process, so both work on the same file.
const std::string kTavra = KVO_TAVRA_MODULE;

// The path is relative to HKEY_CLASSES_ROOT. Its identifier must agree with the one the station
// test below looks for in the program's output.
const std::wstring kTypeLibKey = L"TypeLib\\{467F0D1D-33E7-421C-85E7-62D59EB3E512}";

// `name` is the part after "CclsTavra_": it completes the line sought in the station's output and
// labels failures. `clsid` points at the constant the generated header declares, so no identifier
// is written out again here.
struct Coclass {
    const char* name;
    const CLSID* clsid;
};
// Every coclass of the type library: the subdevice objects, their property
// and monitor controls.
const Coclass kCoclasses[] = {
    {"Detector", &CLSID_CclsTavra_Detector},
    {"MathDetector", &CLSID_CclsTavra_MathDetector},
    {"PDADetector", &CLSID_CclsTavra_PDADetector},
    {"DetectorProperty", &CLSID_CclsTavra_DetectorProperty},
    {"DetectorMonitor", &CLSID_CclsTavra_DetectorMonitor},
    {"MathDetectorProperty", &CLSID_CclsTavra_MathDetectorProperty},
    {"MathDetectorMonitor", &CLSID_CclsTavra_MathDetectorMonitor},
    {"PDADetectorProperty", &CLSID_CclsTavra_PDADetectorProperty},
    {"PDADetectorMonitor", &CLSID_CclsTavra_PDADetectorMonitor},
};

class TavraModule : public E2eTest {
protected:
    // Each call loads the module, makes the one call and unloads it before handing back the
    // result. A registration and a later unregistration thus run in separate loads, and what links
    // them is the registry, not anything the module remembers.
    HRESULT selfRegister(bool doRegister) {
        auto module = Module::load(kTavra);
        const HRESULT hr = doRegister ? module->registerServer() : module->unregisterServer();
        module->unload();
        return hr;
    }

    // Makes a bare subkey without a value, since the tests using it look only at whether the key
    // exists. A failed ASSERT here leaves just this helper: the failure is recorded, but the
    // calling test runs on.
    void createMark(const wchar_t* name) {
        HKEY key = nullptr;
        const std::wstring path = kTypeLibKey + L"\\" + name;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
};

TEST_F(TavraModule, TheStationReadsTheTypeLibraryFromTheFile) {
    const ProcessResult result = station({"modules", kTavra});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("type library LibVakuTavra {467F0D1D-33E7-421C-85E7-62D59EB3E512}"), std::string::npos)
        << result.out;
    // The table drives the check, so a coclass missing from the output fails under its own name.
    // For the first entry the text sought is "coclass CclsTavra_Detector " followed by its
    // identifier.
    for (const Coclass& c : kCoclasses) {
        SCOPED_TRACE(c.name);
        const std::string line = std::string("coclass CclsTavra_") + c.name + " " + station::narrow(guidText(*c.clsid));
        EXPECT_NE(result.out.find(line), std::string::npos) << result.out;
    }
}

TEST_F(TavraModule, LoadsAndUnloadsThroughTheHost) {
    // The second round shows that the unload left nothing behind that hinders a new load.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto module = Module::load(kTavra);
        // The mapping is looked up by absolute path, before and after the unload, so the test sees
        // the library really leave the process and not just the wrapper let go of it.
        EXPECT_TRUE(kvo::win::isLibraryMapped(station::absoluteModulePath(kTavra)));
        EXPECT_EQ(module->canUnloadNow(), S_OK) << "a fresh module holds nothing";
        module->unload();
        EXPECT_FALSE(kvo::win::isLibraryMapped(station::absoluteModulePath(kTavra)));
    }
}

TEST_F(TavraModule, RegistrationWritesTheMarksAndNoClassKeys) {
    // Twice: the second registration leaves the same marks.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(selfRegister(true), S_OK);
        EXPECT_EQ(stringValue(HKEY_CLASSES_ROOT, kTypeLibKey + L"\\CONTROLLER"), L"SDK");
        EXPECT_EQ(stringValue(HKEY_CLASSES_ROOT, kTypeLibKey + L"\\Kvo"), L"Control");
        EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, kTypeLibKey + L"\\1.0")) << "the type library is registered";
        // These two marks are not part of today's registration, yet unregistration has to remove
        // them; the next test creates them by hand for that reason.
        EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kTypeLibKey + L"\\QNB"));
        EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kTypeLibKey + L"\\ZRT"));
        for (const Coclass& c : kCoclasses) {
            SCOPED_TRACE(c.name);
            // Without class keys, a lookup through the registry finds none of these classes.
            // Callers must ask the module itself, as the tests below do with getClassObject and
            // createInstance.
            EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + guidText(*c.clsid)));
        }
    }
}

TEST_F(TavraModule, UnregistrationRemovesEveryMarkAndTheTypeLibrary) {
    ASSERT_EQ(selfRegister(true), S_OK);
    // Marks an earlier version may have left go too.
    createMark(L"QNB");
    createMark(L"ZRT");
    ASSERT_EQ(selfRegister(false), S_OK);
    // Two of the four marks come from the registration above and two from createMark, so both
    // origins are covered.
    for (const wchar_t* mark : {L"CONTROLLER", L"QNB", L"Kvo", L"ZRT"}) {
        SCOPED_TRACE(station::narrow(mark));
        EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kTypeLibKey + L"\\" + mark));
    }
    // The parent key goes last in the check: were any subkey left, known here or not, it would
    // still exist.
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kTypeLibKey));
}

TEST_F(TavraModule, UnregistrationWithoutMarksStillRemovesTheTypeLibrary) {
    ASSERT_EQ(selfRegister(true), S_OK);
    for (const wchar_t* mark : {L"CONTROLLER", L"Kvo"}) {
        // RegDeleteKeyW refuses a key that has subkeys, so this also relies on the marks being
        // leaves.
        ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, (kTypeLibKey + L"\\" + mark).c_str()), ERROR_SUCCESS);
    }
    // A mark that is already gone must neither turn the result into an error nor stop the work
    // before the type library is removed.
    EXPECT_EQ(selfRegister(false), S_OK);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kTypeLibKey));
}

TEST_F(TavraModule, SubdeviceObjectsByClassIdentifier) {
    auto module = Module::load(kTavra);
    // The first two classes share one interface and one event set; the PDA has its own pair. The
    // loop reads from `kind` which interface the object must have and which it must refuse.
    const struct {
        const CLSID* clsid;
        const IID* kind;
        const IID* events;
    } objects[] = {
        {&CLSID_CclsTavra_Detector, &IID_IDetector, &DIID_IDetectorEvents},
        {&CLSID_CclsTavra_MathDetector, &IID_IDetector, &DIID_IDetectorEvents},
        {&CLSID_CclsTavra_PDADetector, &IID_IPDA, &DIID_IPDAEvents},
    };
    for (const auto& o : objects) {
        SCOPED_TRACE(station::narrow(guidText(*o.clsid)));
        IUnknown* object = nullptr;
        ASSERT_EQ(module->createInstance(*o.clsid, *o.kind, &object), S_OK);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(module->canUnloadNow(), S_FALSE) << "a living object keeps the module";

        IUnknown* base = nullptr;
        EXPECT_EQ(object->QueryInterface(IID_IKvoBase, reinterpret_cast<void**>(&base)), S_OK);
        if (base) base->Release();
        IConnectionPointContainer* container = nullptr;
        ASSERT_EQ(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
        // Each object offers two connection points: the events of its own kind, and the error
        // events common to all three.
        for (const IID* point : {o.events, &DIID_IErrors}) {
            IConnectionPoint* cp = nullptr;
            EXPECT_EQ(container->FindConnectionPoint(*point, &cp), S_OK);
            if (cp) cp->Release();
        }
        container->Release();
        // The detector's object is no spectral one, and the other way round.
        IUnknown* other = nullptr;
        // Asks for the opposite kind: IPDA on the Detector and MathDetector, IDetector on the
        // PDADetector.
        EXPECT_EQ(object->QueryInterface(*o.kind == IID_IPDA ? IID_IDetector : IID_IPDA,
                                         reinterpret_cast<void**>(&other)),
                  E_NOINTERFACE);
        // A count of zero holds only if every interface obtained above was released. A reference
        // forgotten in this loop would fail here and keep the module in use on the next line.
        EXPECT_EQ(object->Release(), 0u);
        EXPECT_EQ(module->canUnloadNow(), S_OK);
    }
    module->unload();
}

TEST_F(TavraModule, SubdeviceObjectsShareTheDeviceTheFactoryMakes) {
    auto module = Module::load(kTavra);
    IDetector* detector = nullptr;
    IPDA* pda = nullptr;
    ASSERT_EQ(module->createInstance(CLSID_CclsTavra_Detector, IID_IDetector, &detector), S_OK);
    ASSERT_EQ(module->createInstance(CLSID_CclsTavra_PDADetector, IID_IPDA, &pda), S_OK);
    // No command may reach an instrument.
    BSTR root = SysAllocString(L"kvo");
    EXPECT_EQ(detector->SetDemo(1, root), S_OK);
    SysFreeString(root);

    constexpr LONG kDevNo = 5;
    // Starts at a value the call is not expected to give, so the 0 below must have been written by
    // the module.
    SHORT isDev = -1;
    EXPECT_EQ(detector->get_IsDev(kDevNo, &isDev), S_OK);
    EXPECT_EQ(isDev, 0);
    EXPECT_EQ(detector->AddDev(kDevNo, -1), S_OK);
    EXPECT_EQ(pda->AddDev(kDevNo, -1), S_OK) << "the PDA channel of the same instrument";
    EXPECT_EQ(pda->get_IsDev(kDevNo, &isDev), S_OK);
    EXPECT_EQ(isDev, 1);
    LONG indivisible = 0;
    EXPECT_EQ(detector->GetIndivisible(&indivisible), S_OK);
    EXPECT_EQ(indivisible, 1);

    // One DelDev through the PDA is enough although both objects added the device: it is one
    // shared entry, not one count per AddDev. The Detector must see it gone.
    EXPECT_EQ(pda->DelDev(kDevNo), S_OK);
    EXPECT_EQ(detector->get_IsDev(kDevNo, &isDev), S_OK);
    EXPECT_EQ(isDev, 0);
    // The PDA object reaches zero while the Detector still lives, so sharing the device must not
    // make the objects hold references to each other.
    EXPECT_EQ(pda->Release(), 0u);
    EXPECT_EQ(detector->Release(), 0u);
    EXPECT_EQ(module->canUnloadNow(), S_OK);
    module->unload();
}

TEST_F(TavraModule, ClassObjectsAreCachedAndRefuseAggregation) {
    auto module = Module::load(kTavra);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(module->getClassObject(CLSID_CclsTavra_PDADetector, IID_IClassFactory,
                                     reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(module->canUnloadNow(), S_FALSE) << "a held class object keeps the module";
    IClassFactory* again = nullptr;
    ASSERT_EQ(module->getClassObject(CLSID_CclsTavra_PDADetector, IID_IClassFactory,
                                     reinterpret_cast<void**>(&again)),
              S_OK);
    // The same pointer comes back, but with a reference of its own, so `again` and `factory` each
    // need a Release before the module can be idle.
    EXPECT_EQ(again, factory);
    again->Release();

    IUnknown* aggregated = nullptr;
    // The factory merely serves as some non-null outer object. The refusal has to come before any
    // object is made, and the out pointer must stay null.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IUnknown,
                                      reinterpret_cast<void**>(&aggregated)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(aggregated, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    factory->Release();
    EXPECT_EQ(module->canUnloadNow(), S_OK);
    module->unload();
}

TEST_F(TavraModule, EveryCoclassIsMadeAndNoForeignClass) {
    auto module = Module::load(kTavra);
    for (const Coclass& c : kCoclasses) {
        SCOPED_TRACE(c.name);
        IClassFactory* factory = nullptr;
        // EXPECT instead of ASSERT lets the loop go on to the other classes after a failure, which
        // is why the factory is checked before its release.
        EXPECT_EQ(module->getClassObject(*c.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        if (factory) factory->Release();
    }
    // A class of another module never is.
    const CLSID foreign = {0x266666F4, 0xB085, 0x43CE, {0x86, 0xEF, 0xF4, 0xAA, 0x5F, 0x5A, 0xEE, 0x55}};
    IUnknown* object = reinterpret_cast<IUnknown*>(&module);  // must be cleared
    EXPECT_EQ(module->getClassObject(foreign, IID_IClassFactory, reinterpret_cast<void**>(&object)),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(module->canUnloadNow(), S_OK);
    module->unload();
}

// The three monitor controls as the station first meets them: unconnected
// they report "no state"; the MathDetector's says it offers no monitor;
// each measures its own panel.
TEST_F(TavraModule, MonitorControlsAreMade) {
    auto module = Module::load(kTavra);
    struct Case {
        const CLSID* clsid;
        HRESULT implemented;
        // Sizes are in dialog units and are converted to pixels only when compared, so the
        // expected values follow the font measure in use.
        LONG widthDlu, heightDlu;
    } cases[] = {{&CLSID_CclsTavra_DetectorMonitor, S_OK, 340, 116},
                 {&CLSID_CclsTavra_MathDetectorMonitor, E_FAIL, 340, 14},
                 {&CLSID_CclsTavra_PDADetectorMonitor, S_OK, 340, 135}};
    for (const Case& c : cases) {
        SCOPED_TRACE(station::narrow(guidText(*c.clsid)));
        IMonitor* monitor = nullptr;
        ASSERT_EQ(module->createInstance(*c.clsid, IID_IMonitor, reinterpret_cast<void**>(&monitor)), S_OK);
        ASSERT_NE(monitor, nullptr);
        // All five start at -1, so a state the control left unwritten cannot pass for a 0 or 1.
        SHORT ready = -1, run = -1, error = -1, p1 = -1, p2 = -1;
        BSTR comment = nullptr;
        EXPECT_EQ(monitor->GetCurrentState(&ready, &run, &error, &p1, &p2, &comment), S_OK);
        // Compared as one list, a failure prints the whole state. Unconnected, only the third
        // value, `error`, is 1.
        EXPECT_EQ((std::vector<SHORT>{ready, run, error, p1, p2}), (std::vector<SHORT>{0, 0, 1, 0, 0}));
        EXPECT_STREQ(comment, L"Not Connected");
        SysFreeString(comment);
        // The answer is the HRESULT itself: E_FAIL here means "no monitor offered", not that the
        // call went wrong.
        EXPECT_EQ(monitor->get_Implemented(), c.implemented);
        LONG height = 0, width = 0;
        // Height is the first argument and width the second; swapped, both comparisons below would
        // fail.
        EXPECT_EQ(monitor->GetWindowSize(&height, &width), S_OK);
        EXPECT_EQ(width, kvo::user::dialogUnitsToPixelsX(c.widthDlu));
        EXPECT_EQ(height, kvo::user::dialogUnitsToPixelsY(c.heightDlu));
        IOleObject* ole = nullptr;
        EXPECT_EQ(monitor->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
        if (ole) ole->Release();
        monitor->Release();
    }
    EXPECT_EQ(module->canUnloadNow(), S_OK);
    module->unload();
}

// The module switches numbers, money and times to the user's settings when
// it starts, and leaves the other categories as they were.
class TavraLocale : public TavraModule {
protected:
    void SetUp() override {
        TavraModule::SetUp();
        // Copied into a string because the C library may overwrite the returned text on the next
        // setlocale, and several follow.
        m_savedLocale = std::setlocale(LC_ALL, nullptr);
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to empty text, so TearDown
            // can restore either exactly.
            m_savedEnv.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // LC_ALL outranks the single category variables when a locale is taken from the
        // environment; left set, it would hide the values given next.
        unsetenv("LC_ALL");
        // LC_COLLATE is set as well, though the module must not follow it: otherwise a module that
        // switched every category would go unnoticed.
        for (const char* name : {"LC_NUMERIC", "LC_MONETARY", "LC_TIME", "LC_COLLATE"}) setenv(name, kComma, 1);
        // Puts every category at a known start, so a comma seen later can only come from the
        // module's load.
        std::setlocale(LC_ALL, "C");
    }
    void TearDown() override {
        // The locale belongs to the whole process and would otherwise carry over into the tests
        // that follow.
        std::setlocale(LC_ALL, m_savedLocale.c_str());
        for (const auto& [name, value] : m_savedEnv) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        TavraModule::TearDown();
    }

    // Chosen for its decimal comma, which "C" does not have. The locale must be installed on the
    // machine, or the switch cannot take place and the test fails.
    static constexpr const char* kComma = "de_DE.UTF-8";
    // Must name every variable SetUp changes; one left out would not be restored.
    static constexpr const char* kVariables[] = {"LC_ALL", "LC_NUMERIC", "LC_MONETARY", "LC_TIME", "LC_COLLATE"};
    std::string m_savedLocale;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedEnv;
};

TEST_F(TavraLocale, StartUpTakesTheUsersNumberMoneyAndTimeFormats) {
    ASSERT_STREQ(localeconv()->decimal_point, ".");
    auto module = Module::load(kTavra);
    EXPECT_STREQ(localeconv()->decimal_point, ",");
    // With a null name setlocale only reports the category's current locale and changes nothing.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), kComma);
    EXPECT_STREQ(std::setlocale(LC_MONETARY, nullptr), kComma);
    EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), kComma);
    EXPECT_STREQ(std::setlocale(LC_COLLATE, nullptr), "C") << "collation is not the module's to change";
    module->unload();
}

}  // namespace
}  // namespace kvo::e2e
