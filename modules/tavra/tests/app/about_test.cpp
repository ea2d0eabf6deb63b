// The about box's texts and picture, as the runtime's dialog asks for them.
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "TavraAbout.h"
#include "TavraFactory.h"
#include "module_strings.h"
#include "tavra_test_module.h"

namespace {

using tavra_test::TavraTestModule;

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
    ASSERT_NE(about->GetExtraText(), nullptr);
    EXPECT_STREQ(about->GetExtraText(), L"");
    EXPECT_STRNE(about->GetNoticeText(), L"");
    // "Build: " and the build date in the compiler's form, e.g. "Jun 24 2019"
    // (a day below 10 is padded with a blank).
    const std::wstring build = about->GetBuildText();
    EXPECT_TRUE(std::regex_match(build, std::wregex(L"Build: [A-Z][a-z]{2} [ 123][0-9] [0-9]{4}"))) << build.c_str();
}

}  // namespace
