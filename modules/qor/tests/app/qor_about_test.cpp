// The Qor about box the factory makes: its picture and the module's texts,
// as the runtime's dialog asks for them.
#include <cwctype>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "QorAbout.h"
#include "QorFactory.h"
#include "qor_about_ids.h"

TEST(QorAboutBox, PictureAndTextsAreTheModulesOwn) {
    CQorFactory factory;
    std::unique_ptr<CDialog> dialog(factory.CreateAboutDlg(nullptr));
    auto* about = dynamic_cast<CQorAbout*>(dialog.get());
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->GetPictureID(), static_cast<UINT>(IDB_QOR_ABOUT));
    EXPECT_STREQ(about->GetModelText(), L"Qor");
    EXPECT_STREQ(about->GetDriverText(), L"Sdk - App Driver");
    EXPECT_STREQ(about->GetWebAddress(), L"www.qor-instruments.example");
    EXPECT_STREQ(about->GetLinkTarget(), about->GetWebAddress());
    ASSERT_NE(about->GetExtraText(), nullptr);
    EXPECT_STREQ(about->GetExtraText(), L"");
    EXPECT_STREQ(about->GetNoticeText(), L"Copyright (C) Qor instrument makers. All rights reserved.");
    // "Build: " directly followed by the compiler's date, e.g. "Jun 24 2019".
    const std::wstring build = about->GetBuildText();
    ASSERT_EQ(build.size(), 7u + 11u) << build;
    EXPECT_EQ(build.substr(0, 7), L"Build: ");
    EXPECT_TRUE(std::iswupper(build[7]) && build[10] == L' ' && build[13] == L' ') << build;
}
