// The about box's texts and picture, as the runtime's dialog asks for them.
#include <memory>
#include <cwctype>
#include <string>

#include <gtest/gtest.h>

#include "TavraAbout.h"
#include "TavraFactory.h"
#include "module_strings.h"
#include "tavra_test_module.h"

namespace {

using tavra_test::TavraTestModule;

// Asks the factory for the dialog with no parent window and reads each text through the dialog's
// getters, so nothing has to be shown on screen.
TEST(TavraAboutTest, TextsAreTheModulesOwn) {
    TavraTestModule module;
    TAVRA_TEST_SCOPE(module);
    CTavraFactory factory;
    std::unique_ptr<CDialog> dialog(factory.CreateAboutDlg(nullptr));
    auto* about = dynamic_cast<CTavraAbout*>(dialog.get());
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->GetPictureID(), static_cast<UINT>(IDB_TAVRA_ABOUT));

    EXPECT_STREQ(about->GetModelText(), L"Tavra");
    EXPECT_STREQ(about->GetDriverText(), L"Sdk - App Driver");
    const std::wstring web = about->GetWebAddress();
    EXPECT_FALSE(web.empty());
    EXPECT_EQ(std::wstring(about->GetLinkTarget()), web) << "the link leads where it says";
    // Checked apart from the next line because a null pointer and an empty string differ: the
    // extra text must exist and be empty.
    ASSERT_NE(about->GetExtraText(), nullptr);
    EXPECT_STREQ(about->GetExtraText(), L"");
    EXPECT_STRNE(about->GetNoticeText(), L"");
    // "Build: " and the build date in the compiler's form, e.g. "Jun 24 2019"
    // (a day below 10 is padded with a blank).
    const std::wstring build = about->GetBuildText();
    const std::wstring prefix = L"Build: ";
    // Eleven is three letters, a blank, two day places, a blank and four year digits. The
    // assertion is fatal because the indexes 0 to 10 used below rely on this length.
    ASSERT_EQ(build.size(), prefix.size() + 11) << build.c_str();
    EXPECT_EQ(build.compare(0, prefix.size(), prefix), 0) << build.c_str();
    const std::wstring date = build.substr(prefix.size());
    const auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    EXPECT_TRUE(std::iswupper(date[0]) && std::iswlower(date[1]) && std::iswlower(date[2])) << build.c_str();
    EXPECT_TRUE(date[3] == L' ' && date[6] == L' ') << build.c_str();
    // In "Jun 24 2019" places 4 and 5 are '2' and '4'; for the fourth they would be a blank and
    // '4'.
    EXPECT_TRUE((date[4] == L' ' || (date[4] >= L'1' && date[4] <= L'3')) && digit(date[5])) << build.c_str();
    EXPECT_TRUE(digit(date[7]) && digit(date[8]) && digit(date[9]) && digit(date[10])) << build.c_str();
}

}  // namespace
