// The OrvexDAD method pages as the property control's sheet holds them, over
// a stand-in owner: the lists, what the pages show of the method and store
// back, the rate they snap to the table, the wavelength edits enabled by the
// configured channel count, and the refusals of a page without its parts.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OrvexDADRWConfig.h"
#include "OrvexDAD_DetectorPage1.h"
#include "OrvexDAD_DetectorPoolMethod.h"
#include "OrvexDAD_PDADetectorPage1.h"
#include "OrvexDAD_PDADetectorPoolMethod.h"
#include "kvo/base/assert.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace {

namespace odrive = kvo::user::drive;

// What a page uses of its property control.
class OdPageOwner {
public:
    // Creates a real, visible popup window to act as the sheet, because the pages are made as its
    // children and need an existing parent handle before open() runs.
    OdPageOwner() {
        m_HelperDlg.CreateEx(0, L"STATIC", L"sheet", WS_POPUP | WS_VISIBLE, 0, 0, 800, 400, nullptr, nullptr);
    }
    // The sheet window goes first, then the queued messages are pumped, and the temporary CWnd map
    // is cleared last, so no message is still being handled when its temporary wrapper objects
    // disappear.
    ~OdPageOwner() {
        if (m_HelperDlg.GetSafeHwnd()) m_HelperDlg.DestroyWindow();
        odrive::pump();
        CWnd::DeleteTempMap();
    }
    // Returns null until the fixture sets the record. One test puts it back to null on purpose to
    // see the page refuse.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return m_pRecord; }
    CRWConfig* GetRWConfig() { return m_pRW; }

    CWnd m_HelperDlg;
    CSubDeviceRWConfig* m_pRecord = nullptr;
    CRWConfig* m_pRW = nullptr;
};

// Works for both page kinds: the page template is instantiated over OdPageOwner instead of the
// real property control, and the pool supplies the method the page edits. Tests set up rw_ and the
// method first, then call open(), drive the controls and call save().
template <template <class> class PageTemplate, class Pool>
class OdPageTest : public ::testing::Test {
protected:
    using Page = PageTemplate<OdPageOwner>;

    // The owner points into rw_, so rw_ is declared before owner_ and outlives it. The first
    // channel's record is the one the page is given.
    OdPageTest() : pool_(FALSE) {
        rw_.SetDefault();
        owner_.m_pRecord = &rw_.m_OrvexDAD_DetectorConfig[0];
        owner_.m_pRW = &rw_;
    }
    // The window is destroyed while its C++ page object still exists. The page goes before the
    // pool and the owner whose addresses it was given.
    ~OdPageTest() override {
        if (page_ && page_->GetSafeHwnd()) page_->DestroyWindow();
        page_.reset();
        odrive::pump();
    }

    // Can be called repeatedly: an earlier window is destroyed and a new page object built, so
    // each opening starts from the present configuration and method. Returns whether the window
    // was created.
    bool open() {
        if (page_ && page_->GetSafeHwnd()) page_->DestroyWindow();
        page_ = std::make_unique<Page>(&owner_, &pool_);
        const bool made = page_->Create(page_->GetTemplateID(), &owner_.m_HelperDlg);
        if (made) page_->ShowWindow(SW_SHOW);
        odrive::pump();
        return made;
    }
    // UpdateData(TRUE) moves the control contents into the method. It needs a page that open() has
    // made.
    bool save() { return page_->UpdateData(TRUE) == TRUE; }

    HWND item(int id) const { return ::GetDlgItem(page_->GetSafeHwnd(), id); }
    std::wstring selected(int id) const { return odrive::selectionText(item(id)); }
    int count(int id) const { return static_cast<int>(::SendMessage(item(id), CB_GETCOUNT, 0, 0)); }
    std::wstring text(int id) const { return odrive::text(item(id)); }
    bool enabled(int id) const { return odrive::isEnabled(item(id)); }
    // Empties the edit first, so the typed characters replace the shown value instead of joining
    // it. The ASSERT ends only this helper; the calling test goes on.
    void type(int id, const wchar_t* value) {
        ::SetWindowTextW(item(id), L"");
        ASSERT_TRUE(odrive::type(item(id), value)) << id;
    }

    // The unchecked cast relies on both pools holding a COrvexDADCommonDetectorMethod as their
    // common part.
    COrvexDADCommonDetectorMethod& common() { return *static_cast<COrvexDADCommonDetectorMethod*>(pool_.GetCommon()); }

    COrvexDADRWConfig rw_;
    OdPageOwner owner_;
    Pool pool_;
    std::unique_ptr<Page> page_;
};

using OrvexDADChannelPage = OdPageTest<COrvexDAD_DetectorPage1, COrvexDAD_DetectorPoolMethod>;
using OrvexDADSpectralPage = OdPageTest<COrvexDAD_PDADetectorPage1, COrvexDAD_PDADetectorPoolMethod>;

// Ordered by channel index, so entry i belongs to m_nWavelength[i]; the channel-count test relies
// on this order.
constexpr int kOdWavelengthIds[] = {IDC_ORVEXDAD_WAVELENGTH_A, IDC_ORVEXDAD_WAVELENGTH_B, IDC_ORVEXDAD_WAVELENGTH_C,
                                    IDC_ORVEXDAD_WAVELENGTH_D};

TEST_F(OrvexDADChannelPage, ShowsTheMethodSnapsTheRateAndStoresTheEdits) {
    // 3 Hz is deliberately not in the list. By ratio it is 3 / 2.5 = 1.2 away from 2.5 Hz and 5 /
    // 3 = 1.67 away from 5 Hz, so the page picks 2.5 Hz.
    common().m_dRate = 3.0;
    // The time constant is stored as a list index, not in seconds: index 5 shows as 4 s, and
    // choosing 0.3 s below stores 0.
    common().m_nTimeConstant = 5;
    common().m_nLampState = COrvexDADCommonDetectorMethod::LAMP_OFF;
    common().m_nAutozero = 1;
    common().m_nWavelength[1] = 254;
    ASSERT_TRUE(open());
    EXPECT_EQ(count(IDC_ORVEXDAD_SAMPLE_RATE), 3);
    EXPECT_EQ(count(IDC_ORVEXDAD_TIME_CONSTANT), 8);
    EXPECT_EQ(count(IDC_ORVEXDAD_HALF_WIDTH), 1);
    EXPECT_EQ(count(IDC_ORVEXDAD_LAMP_STATE), 3);
    EXPECT_EQ(selected(IDC_ORVEXDAD_SAMPLE_RATE), L"2.5 Hz") << "3 Hz lies nearer 2.5 than 5 by ratio";
    EXPECT_EQ(common().m_dRate, 2.5) << "showing the page already stores the table rate";
    // The hint equals 20 sample periods in minutes: 20 / 2.5 Hz = 8 s = 0.1333 min. At 1 Hz it is
    // 20 s, or 0.3333 min.
    EXPECT_EQ(text(IDC_ORVEXDAD_PEAK_WIDTH), L"(Min. peak width at base 0.1333 min)");
    EXPECT_EQ(selected(IDC_ORVEXDAD_TIME_CONSTANT), L"4 s");
    EXPECT_EQ(selected(IDC_ORVEXDAD_HALF_WIDTH), L"4");
    EXPECT_EQ(selected(IDC_ORVEXDAD_LAMP_STATE), L"Turn Off");
    EXPECT_EQ(odrive::checkState(item(IDC_ORVEXDAD_START_AUTOZERO)), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(text(IDC_ORVEXDAD_WAVELENGTH_B), L"254");

    ASSERT_TRUE(odrive::choose(item(IDC_ORVEXDAD_SAMPLE_RATE), L"1 Hz"));
    EXPECT_EQ(text(IDC_ORVEXDAD_PEAK_WIDTH), L"(Min. peak width at base 0.3333 min)") << "the hint follows the list";
    EXPECT_EQ(common().m_dRate, 2.5) << "nothing is stored before the page is saved";
    ASSERT_TRUE(odrive::choose(item(IDC_ORVEXDAD_TIME_CONSTANT), L"0.3 s"));
    ASSERT_TRUE(odrive::choose(item(IDC_ORVEXDAD_LAMP_STATE), L"Turn On"));
    // The box was shown checked, so one click clears it and the save stores 0.
    ASSERT_TRUE(odrive::click(item(IDC_ORVEXDAD_START_AUTOZERO)));
    type(IDC_ORVEXDAD_WAVELENGTH_B, L"280");
    type(IDC_ORVEXDAD_WAVELENGTH_D, L"abc");
    ASSERT_TRUE(save());
    EXPECT_EQ(common().m_dRate, 1.0);
    EXPECT_EQ(common().m_nTimeConstant, 0);
    EXPECT_EQ(common().m_nLampState, COrvexDADCommonDetectorMethod::LAMP_ON);
    EXPECT_EQ(common().m_nAutozero, 0);
    EXPECT_EQ(common().m_nWavelength[1], 280);
    EXPECT_EQ(common().m_nWavelength[3], 0) << "a text that is no number is stored as 0 for the check to refuse";
}

TEST_F(OrvexDADChannelPage, WavelengthEditsFollowTheConfiguredChannels) {
    for (const long channels : {0L, 1L, 2L, 3L, 4L}) {
        SCOPED_TRACE(channels);
        // Set before open(), so the page sees the new count while it initialises its controls.
        rw_.m_nChannels = channels;
        ASSERT_TRUE(open());
        // With two channels, for instance, A and B can be edited while C and D are disabled; with
        // none, all four are disabled.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(enabled(kOdWavelengthIds[i]), i < channels) << i;
        EXPECT_FALSE(enabled(IDC_ORVEXDAD_HALF_WIDTH));
        EXPECT_TRUE(enabled(IDC_ORVEXDAD_SAMPLE_RATE));
    }
}

TEST_F(OrvexDADChannelPage, ARateTheTableCannotPlaceShowsAndStoresTheFirstEntry) {
    // A rate of 0 has no usable ratio to the table rates, so the page falls back to the first
    // entry, 5 Hz.
    common().m_dRate = 0.0;
    ASSERT_TRUE(open());
    EXPECT_EQ(selected(IDC_ORVEXDAD_SAMPLE_RATE), L"5 Hz");
    ASSERT_TRUE(save());
    EXPECT_EQ(common().m_dRate, 5.0);
}

TEST_F(OrvexDADChannelPage, WithoutTheChannelsRecordThePageRefusesToOpen) {
    kvo::base::AssertCapture capture;
    owner_.m_pRecord = nullptr;
    common().m_nWavelength[0] = 300;
    // The result is not checked here; the refusal is judged by the reported assertion and by the
    // method keeping its 300 nm.
    open();
    ASSERT_FALSE(capture.reports().empty());
    EXPECT_EQ(capture.reports().back().expression, L"pSubDeviceRWConfig");
    EXPECT_EQ(common().m_nWavelength[0], 300);
}

TEST_F(OrvexDADSpectralPage, ShowsAndStoresRateTimeConstantAndSlice) {
    common().m_dRate = 5.0;
    common().m_nTimeConstant = 1;
    pool_.m_Specific.m_nWLStart = 220;
    pool_.m_Specific.m_nWLEnd = 650;
    ASSERT_TRUE(open());
    EXPECT_EQ(count(IDC_ORVEXDAD_SAMPLE_RATE), 3);
    EXPECT_EQ(selected(IDC_ORVEXDAD_SAMPLE_RATE), L"5 Hz");
    EXPECT_EQ(text(IDC_ORVEXDAD_PEAK_WIDTH), L"(Min. peak width at base 0.0667 min)");
    EXPECT_EQ(selected(IDC_ORVEXDAD_TIME_CONSTANT), L"0.5 s");
    EXPECT_EQ(text(IDC_ORVEXDAD_SCAN_START), L"220");
    EXPECT_EQ(text(IDC_ORVEXDAD_SCAN_END), L"650");

    ASSERT_TRUE(odrive::choose(item(IDC_ORVEXDAD_SAMPLE_RATE), L"2.5 Hz"));
    ASSERT_TRUE(odrive::choose(item(IDC_ORVEXDAD_TIME_CONSTANT), L"16 s"));
    type(IDC_ORVEXDAD_SCAN_START, L"250");
    type(IDC_ORVEXDAD_SCAN_END, L"400");
    ASSERT_TRUE(save());
    EXPECT_EQ(common().m_dRate, 2.5);
    // Index 7 is the last of the eight time constants, 16 s.
    EXPECT_EQ(common().m_nTimeConstant, 7);
    EXPECT_EQ(pool_.m_Specific.m_nWLStart, 250);
    EXPECT_EQ(pool_.m_Specific.m_nWLEnd, 400);
}

}  // namespace
