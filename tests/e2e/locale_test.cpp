// Locale isolation: a module may switch the process to a comma-decimal locale
// for its user. Its own formatting follows that locale; the files the project
// writes (key-tree JSON, the registry store, CSV numbers) never do.
#include <charconv>
#include <clocale>
#include <locale>
#include <memory>
#include <string_view>

#include "KeyNode.h"
#include "LocaleProbe.h"
#include "e2e_support.h"
#include "kvo/base/keytree_json.h"
#include "kvo/station/module.h"

namespace kvo::e2e {
namespace {

// Runs one test under a comma-decimal locale: the fixture loads a module and creates a probe
// object, the probe switches the locale, and the test then formats through the probe and writes
// and reads numbers through the project's own paths. The C locale is shared by the whole process,
// so the fixture saves it before the module loads and puts it back afterwards. The checks after
// the switch depend on it having taken effect.
const std::string kTestLocale = KVO_TEST_LOCALE;
constexpr const char* kCommaLocale = "de_DE.UTF-8";

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Joins the bytes of the regular files at any depth, so a search needs no knowledge of which file
// holds a value. The order of the files is unspecified.
std::string filesUnder(const std::filesystem::path& folder) {
    std::string all;
    for (auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) all += readFile(e.path());
    return all;
}

class LocaleIsolation : public E2eTest {
protected:
    void SetUp() override {
        E2eTest::SetUp();
        // Copied into a string because a later setlocale call may overwrite the buffer this
        // pointer refers to.
        m_saved = std::setlocale(LC_ALL, nullptr);
        m_module = station::Module::load(kTestLocale);
        ASSERT_EQ(m_module->createInstance(CLSID_LocaleProbe, IID_ILocaleProbe, &m_probe), S_OK);
    }
    void TearDown() override {
        // The probe's code lives in the module, so it is released before the module is reset. It
        // is still null if SetUp stopped before creating it.
        if (m_probe) m_probe->Release();
        // Setting the classic global locale also sets the C locale to "C", so the saved C locale
        // has to be restored after this line.
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, m_saved.c_str());
        m_module.reset();
        E2eTest::TearDown();
    }
    std::wstring format(const wchar_t* fmt, double v) {
        BSTR text = nullptr;
        EXPECT_EQ(m_probe->FormatReal(fmt, v, &text), S_OK);
        std::wstring s = bstrText(text);
        SysFreeString(text);
        return s;
    }

    std::string m_saved;
    std::unique_ptr<station::Module> m_module;
    ILocaleProbe* m_probe = nullptr;
};

TEST_F(LocaleIsolation, ModuleFormatsWithCommaWhileProjectFilesKeepThePoint) {
    EXPECT_EQ(format(L"%.2lf", 1.5), L"1.50") << "the neutral locale before the module changes it";
    const HRESULT hr = m_probe->SetLocale(L"de_DE.UTF-8");
    if (hr == E_INVALIDARG) GTEST_SKIP() << kCommaLocale << " is not generated here (scripts/deps.sh makes it)";
    ASSERT_EQ(hr, S_OK);
    // Without this check, the file checks below could pass simply because the locale never
    // changed.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the whole process now has a comma decimal point";

    // Inside the module, MSVC-style formatting follows the locale.
    EXPECT_EQ(format(L"%.2lf", 1.5), L"1,50");
    EXPECT_EQ(format(L"%g", 0.25), L"0,25");

    // The key tree as the station stores configurations and methods.
    CKeyNode root;
    root.SetValue(L"Flow", 1.5);
    // German digit grouping would turn 1500 into 1.500, which the search below rules out.
    root.SetValue(L"Points", 1500L);
    auto json = m_folder / "method.json";
    kvo::base::saveKeyTreeFile(json, root);
    std::string text = readFile(json);
    EXPECT_NE(text.find("1.5"), std::string::npos) << text;
    EXPECT_EQ(text.find("1,5"), std::string::npos) << text;
    EXPECT_NE(text.find("1500"), std::string::npos) << text;
    EXPECT_EQ(text.find("1.500"), std::string::npos) << "no digit grouping: " << text;
    // Loaded while the comma locale is still active: a parser following it would stop at the point
    // and read 1.
    auto back = kvo::base::loadKeyTreeFile(json);
    double flow = 0;
    ASSERT_TRUE(back->GetValue(L"Flow", flow));
    EXPECT_EQ(flow, 1.5);
    EXPECT_EQ(kvo::base::formatReal(1.5), "1.5");

    // CSV numbers: shortest round trip, always with a point.
    char cell[32];
    auto end = std::to_chars(cell, cell + sizeof cell, 1.5).ptr;
    // to_chars writes no terminator, so the end pointer bounds the text.
    EXPECT_EQ(std::string(cell, end), "1.5");
    double parsed = 0;
    const std::string_view decimal = "2.25";
    EXPECT_EQ(std::from_chars(decimal.data(), decimal.data() + decimal.size(), parsed).ec, std::errc());
    EXPECT_EQ(parsed, 2.25);

    // The registry store.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\KvoLocaleTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    DWORD points = 1500;
    const wchar_t flowText[] = L"1.5";
    ASSERT_EQ(RegSetValueExW(key, L"Points", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&points), sizeof points),
              ERROR_SUCCESS);
    // sizeof counts the terminating null, which REG_SZ data should include.
    ASSERT_EQ(RegSetValueExW(key, L"Flow", 0, REG_SZ, reinterpret_cast<const BYTE*>(flowText), sizeof flowText),
              ERROR_SUCCESS);
    RegCloseKey(key);
    std::string store = filesUnder(m_registry);
    EXPECT_NE(store.find("1500"), std::string::npos) << store;
    EXPECT_EQ(store.find("1.500"), std::string::npos) << store;
    EXPECT_NE(store.find("1.5"), std::string::npos) << store;
    EXPECT_EQ(stringValue(HKEY_CURRENT_USER, L"Software\\KvoLocaleTest", L"Flow"), L"1.5");
}

}  // namespace
}  // namespace kvo::e2e
