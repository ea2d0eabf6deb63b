// The Qor type library: the coclass identifiers the station creates are the
// ones the module core looks its subdevice kinds up by, and registration
// writes the station's marks under the Qor library's own key.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "KvoVakuQor_h.h"
#include "QorClassIds.h"
#include "TypeLibMarks.h"
#include "kvo/win/settings.h"

namespace {

TEST(QorTypeLib, SubdeviceCoclassesAreTheKindsTheCoreLooksUp) {
    // A coclass the factory does not recognise would load and then make no subdevice.
    EXPECT_TRUE(IsEqualGUID(CLSID_CclsQor_Detector, QOR_CLSID_DETECTOR));
    EXPECT_TRUE(IsEqualGUID(CLSID_CclsQor_PDADetector, QOR_CLSID_PDADETECTOR));
    EXPECT_FALSE(IsEqualGUID(CLSID_CclsQor_DetectorProperty, QOR_CLSID_DETECTOR));
}

class QorTypeLibMarksTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvo-qor-marks-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        kvo::win::setSetting("KVO_REGISTRY_DIR", (m_Folder / "registry").string());
        m_Key = std::wstring(kvo::sdk::TypeLibKeyPath(LIBID_LibVakuQor));
    }
    void TearDown() override {
        kvo::win::setSetting("KVO_REGISTRY_DIR", std::nullopt);
        std::error_code ec;
        std::filesystem::remove_all(m_Folder, ec);
    }
    bool Exists(const std::wstring& path) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }

    std::filesystem::path m_Folder;
    std::wstring m_Key;
};

TEST_F(QorTypeLibMarksTest, MarksGoUnderTheQorLibraryKeyAndGoAgain) {
    EXPECT_EQ(m_Key, L"TypeLib\\{9E9E4C00-9C71-4463-80E7-80AA61212E3A}");
    EXPECT_NE(kvo::sdk::WriteTypeLibMarks(LIBID_LibVakuQor), S_OK) << "the key is the registration's to make";

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, m_Key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(kvo::sdk::WriteTypeLibMarks(LIBID_LibVakuQor), S_OK);
    EXPECT_TRUE(Exists(m_Key + L"\\CONTROLLER"));
    EXPECT_TRUE(Exists(m_Key + L"\\Kvo"));
    kvo::sdk::DeleteTypeLibMarks(LIBID_LibVakuQor);
    EXPECT_FALSE(Exists(m_Key + L"\\CONTROLLER"));
    EXPECT_FALSE(Exists(m_Key + L"\\Kvo"));
}

}  // namespace
