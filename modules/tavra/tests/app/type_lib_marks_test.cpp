// The station's marks under the type library's key, written and removed
// apart from the ATL registration that makes and removes the key itself.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "KvoVakuTavra_h.h"
#include "TypeLibMarks.h"
#include "kvo/win/settings.h"

namespace {

// Gives each test a registry of its own in a temporary folder, so that marks written by one test
// cannot be seen by another.
class TypeLibMarksTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvo-marks-XXXXXX").string();
        // mkdtemp replaces the six X in place, which is why the pattern is a writable string; the
        // folder name is taken from it afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        kvo::win::setSetting("KVO_REGISTRY_DIR", (m_Folder / "registry").string());
        m_Key = std::wstring(kvo::sdk::TypeLibKeyPath(LIBID_LibVakuTavra));
    }
    void TearDown() override {
        kvo::win::setSetting("KVO_REGISTRY_DIR", std::nullopt);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::filesystem::remove_all(m_Folder, ec);
    }

    bool Exists(const std::wstring& path) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    void Create(const std::wstring& path) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    std::wstring Value(const std::wstring& path) {
        wchar_t buffer[64] = {};
        // The size is in bytes, not characters, and includes the terminating null.
        LONG size = sizeof(buffer);
        if (RegQueryValueW(HKEY_CLASSES_ROOT, path.c_str(), buffer, &size) != ERROR_SUCCESS) return L"<none>";
        return buffer;
    }

    std::filesystem::path m_Folder;
    std::wstring m_Key;
};

TEST_F(TypeLibMarksTest, KeyPathIsTheRegistryFormOfTheLibrary) {
    EXPECT_EQ(m_Key, L"TypeLib\\{467F0D1D-33E7-421C-85E7-62D59EB3E512}");
}

TEST_F(TypeLibMarksTest, WithoutARegisteredTypeLibraryNothingIsWrittenAndTheCallFails) {
    EXPECT_NE(kvo::sdk::WriteTypeLibMarks(LIBID_LibVakuTavra), S_OK);
    EXPECT_FALSE(Exists(m_Key)) << "the key is the type library registration's to make";
}

TEST_F(TypeLibMarksTest, MarksAreWrittenUnderTheExistingKeyAndAllGoAgain) {
    // Stands in for the type library registration, since writing the marks does not create this
    // key.
    Create(m_Key);
    ASSERT_EQ(kvo::sdk::WriteTypeLibMarks(LIBID_LibVakuTavra), S_OK);
    EXPECT_EQ(Value(m_Key + L"\\CONTROLLER"), L"SDK");
    EXPECT_EQ(Value(m_Key + L"\\Kvo"), L"Control");

    // QNB and ZRT are created by hand so that deletion has all four marks to remove; the 1.0 key
    // beside them must survive.
    Create(m_Key + L"\\QNB");
    Create(m_Key + L"\\ZRT");
    Create(m_Key + L"\\1.0");
    kvo::sdk::DeleteTypeLibMarks(LIBID_LibVakuTavra);
    for (const wchar_t* mark : {L"CONTROLLER", L"QNB", L"Kvo", L"ZRT"}) EXPECT_FALSE(Exists(m_Key + L"\\" + mark));
    EXPECT_TRUE(Exists(m_Key + L"\\1.0")) << "the type library's own entries are not marks";
    // Nothing left to delete is no failure.
    kvo::sdk::DeleteTypeLibMarks(LIBID_LibVakuTavra);
    // The library's own key outlives both deletions.
    EXPECT_TRUE(Exists(m_Key));
}

}  // namespace
