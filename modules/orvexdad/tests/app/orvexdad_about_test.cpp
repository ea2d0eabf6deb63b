// The OrvexDAD about box the factory makes: its picture and the module's
// texts, as the runtime's dialog asks for them.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "OrvexDADAbout.h"
#include "OrvexDADFactory.h"
#include "orvexdad_about_ids.h"

TEST(OrvexDADAboutBox, PictureAndTextsAreTheModulesOwn) {
    COrvexDADFactory factory;
    std::unique_ptr<CDialog> dialog(factory.CreateAboutDlg(nullptr));
    auto* about = dynamic_cast<COrvexDADAbout*>(dialog.get());
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->GetPictureID(), static_cast<UINT>(IDB_ORVEXDAD_ABOUT));
    EXPECT_STREQ(about->GetModelText(), L"OrvexDAD");
    EXPECT_STREQ(about->GetDriverText(), L"Sdk - App Driver");
    EXPECT_STREQ(about->GetWebAddress(), L"www.orvex-instruments.example");
    EXPECT_STREQ(about->GetNoticeText(), L"Copyright (C) Orvex instrument makers. All rights reserved.");
    const std::wstring build = about->GetBuildText();
    EXPECT_EQ(build.substr(0, 7), L"Build: ");
    EXPECT_EQ(build.size(), 7u + 11u) << build;
}
