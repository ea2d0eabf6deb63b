// The Detector's "Basic Settings" page: the rate and time-constant lists
// against the stored values, the peak-width hint, the autozero box and the
// channel table, edits that reach the method, refusals and read-only.
#include <cstring>

#include "GridCellCheck.h"
#include "Tavra_DetectorPage1.h"
#include "page_fixture.h"

using namespace pages_test;

namespace {

// Each test writes the stored values into config() and common() first, because open() creates the
// page and fills its controls from them. The controls are then driven, and save() runs the
// exchange that writes them back or refuses. table() goes through page_, which is null until
// open() has run, so it may be called only after that.
class DetectorPage1 : public PageTest<CTavra_DetectorPage1, CTavra_DetectorPoolMethod> {
protected:
    CCHTableCtrl& table() { return page_->m_ChannelTable; }
};

}  // namespace

TEST_F(DetectorPage1, ShowsTheMethodAndMovesOddRatesToTheirEntry) {
    config().wChannelRate = 3;
    config().wTimeConstant = 0;
    common().m_bStartAutozero = true;
    common().m_ChannelPars[2] = {254, 8, 360, 100, 1};
    open();
    EXPECT_EQ(count(IDC_TAVRA_SAMPLE_RATE), 7);
    EXPECT_EQ(count(IDC_TAVRA_TIME_CONSTANT), 10);
    EXPECT_EQ(selected(IDC_TAVRA_SAMPLE_RATE), L"2 Hz") << "3/2 = 1.5 is nearer than 5/3";
    EXPECT_EQ(selected(IDC_TAVRA_TIME_CONSTANT), L"1 s") << "a time constant of 0 counts as 1 s";
    // The hint falls as the rate rises. Its numbers agree with 1 / (3 * rate): 1/6 = 0.1667 at the
    // 2 Hz entry shown here, and 1/150 = 0.0067 at 50 Hz in the next test. It uses the rate of the
    // entry, not the stored 3.
    EXPECT_EQ(text(IDC_TAVRA_PEAK_WIDTH), L"(Min. peak width at base 0.1667 min)");
    EXPECT_EQ(drive::checkState(item(IDC_TAVRA_START_AUTOZERO)), static_cast<UINT>(BST_CHECKED));
    // Channels start at grid row 1, so row 3 shows m_ChannelPars[2].
    EXPECT_EQ(str(table().GetItemText(3, 1)), L"254");
    EXPECT_EQ(str(table().GetItemText(3, 3)), L"360");
    EXPECT_TRUE(static_cast<CGridCellCheck*>(table().GetCell(3, 5))->GetCheck());
    // Showing the page already put the method on the entries it shows.
    EXPECT_EQ(config().wChannelRate, 2);
    EXPECT_EQ(common().m_dRate, 2.0);
    EXPECT_EQ(config().wTimeConstant, 1000);
}

TEST_F(DetectorPage1, EditsReachTheMethodWhenThePageIsSaved) {
    open();
    ASSERT_TRUE(drive::choose(item(IDC_TAVRA_SAMPLE_RATE), L"50 Hz"));
    EXPECT_EQ(text(IDC_TAVRA_PEAK_WIDTH), L"(Min. peak width at base 0.0067 min)") << "the hint follows the list at once";
    // The 10 is the method's own default, as this test sets no rate before opening.
    EXPECT_EQ(config().wChannelRate, 10) << "nothing is stored before the page is saved";
    ASSERT_TRUE(drive::choose(item(IDC_TAVRA_TIME_CONSTANT), L"0.05 s"));
    ASSERT_TRUE(drive::click(item(IDC_TAVRA_START_AUTOZERO)));
    typeIntoCell(table(), 5, 2, L"16");  // sample BW of E
    clickCell(table(), 8, 5);            // reference use of H
    // A copy, taken after the click but before save(), since save() writes into the same array.
    // The check below then holds whether channel H started with its reference use on or off.
    const TAVRA_CHANNEL_PARS before = common().m_ChannelPars[7];

    ASSERT_TRUE(save());
    EXPECT_EQ(config().wChannelRate, 50);
    EXPECT_EQ(common().m_dRate, 50.0);
    EXPECT_EQ(config().wTimeConstant, 50);
    EXPECT_TRUE(common().m_bStartAutozero);
    EXPECT_EQ(common().m_ChannelPars[4].wSampleBW, 16);
    EXPECT_EQ(common().m_ChannelPars[7].dwRefUse, before.dwRefUse ? 0u : 1u);
    EXPECT_TRUE(messageTexts().empty());
}

TEST_F(DetectorPage1, ATableValueTheRecordCannotHoldKeepsThePageOpen) {
    open();
    TAVRA_CHANNEL_PARS before[TAVRA_CHANNEL_COUNT];
    // The whole array is copied, so the comparison also catches a refused save that had already
    // stored some other row or column.
    std::memcpy(before, common().m_ChannelPars, sizeof(before));
    // 65736 - 65536 = 200, a believable wavelength, so a wrapped value would go unnoticed.
    typeIntoCell(table(), 1, 1, L"65736");  // would wrap to 200 nm
    EXPECT_FALSE(save());
    EXPECT_EQ(std::memcmp(before, common().m_ChannelPars, sizeof(before)), 0);
    ASSERT_EQ(messageTexts().size(), 1u);
    EXPECT_EQ(messageTexts()[0], L"Sample WL [nm] (A) is 65736, but it should be between 0 and 65535.");
    EXPECT_EQ(::GetFocus(), table().GetSafeHwnd()) << "the table holding the value gets the focus";
}

TEST_F(DetectorPage1, ReadOnlyDisablesListsTableAndBoxButNotTexts) {
    open(true);
    for (int id : {IDC_TAVRA_SAMPLE_RATE, IDC_TAVRA_TIME_CONSTANT, IDC_TAVRA_CHANNEL_TABLE, IDC_TAVRA_START_AUTOZERO})
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(enabled(IDC_TAVRA_PEAK_WIDTH));
    EXPECT_FALSE(drive::choose(item(IDC_TAVRA_SAMPLE_RATE), 3)) << "a user cannot choose";
    // The windows exist by now, so the new state has to be applied to them by UpdateReadOnly(). In
    // open() the flag is set before Create() instead.
    page_->SetReadOnly(false);
    page_->UpdateReadOnly();
    EXPECT_TRUE(enabled(IDC_TAVRA_SAMPLE_RATE));
    EXPECT_TRUE(enabled(IDC_TAVRA_CHANNEL_TABLE));
}

TEST_F(DetectorPage1, WithoutAUserRecordThePageReportsAndLeavesTheMethod) {
    owner_.m_pRW = nullptr;
    config().wChannelRate = 3;
    // Must exist before open(), because the first report comes while the page is being created.
    kvo::base::AssertCapture capture;
    open();
    EXPECT_EQ(count(IDC_TAVRA_SAMPLE_RATE), 0) << "OnInitDialog gave up before filling";
    page_->UpdateData(FALSE);
    // With the record present, this load would have moved 3 to the 2 Hz entry, as the first test
    // shows.
    EXPECT_EQ(config().wChannelRate, 3) << "no exchange without the record";
    const auto reports = capture.reports();
    // Opening and the explicit reload each report. More reports are accepted, provided they name
    // the same expression and source.
    ASSERT_GE(reports.size(), 2u);
    for (const auto& report : reports) {
        EXPECT_EQ(report.expression, L"pSubDeviceRWConfig");
        EXPECT_EQ(report.source, L"Tavra_Detector\\CTavra_DetectorPage1");
    }
}
