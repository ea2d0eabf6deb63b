// The PDA's page: the spectrum rate list against the stored rate, the
// spectral block in its one-row table, and read-only.
#include <cstring>
#include <filesystem>
#include <set>

#include "Tavra_PDADetectorPage1.h"
#include "page_fixture.h"

using namespace pages_test;

namespace {
// Opens the PDA detector page on a method record, works its controls as a user would and checks
// what a save writes back. Each test that stores values puts them into the record before open(),
// because the page loads them there. The edits then go through the controls, and save() moves them
// back for the checks to read through config() and common(). table() hands the page's own grid to
// the click and typing helpers.
class PDAPage : public PageTest<CTavra_PDADetectorPage1, CTavra_PDADetectorPoolMethod> {
protected:
    CSPTableCtrl& table() { return page_->m_SpectrumTable; }
};
}  // namespace

TEST_F(PDAPage, TheSpectrumRateMovesToItsEntryAndLeavesTheChannelRate) {
    // 3 lies between the 2 Hz and 5 Hz entries and goes down to 2. The extremes go to the nearest
    // entry, 0 to 1 Hz and 65535 to 100 Hz.
    struct Case {
        WORD stored;
        const wchar_t* shown;
        WORD after;
    } cases[] = {{3, L"2 Hz", 2}, {0, L"1 Hz", 1}, {100, L"100 Hz", 100}, {65535, L"100 Hz", 100}};
    for (const Case& c : cases) {
        config().wSpectrumRate = c.stored;
        config().wChannelRate = 20;
        common().m_dRate = 20.0;
        open();
        EXPECT_EQ(selected(IDC_TAVRA_SAMPLE_RATE), c.shown) << c.stored;
        EXPECT_EQ(config().wSpectrumRate, c.after) << "showing the page moves the rate: " << c.stored;
        EXPECT_EQ(common().m_dRate, 20.0) << "the channels' rate is not the spectrum's";
        EXPECT_EQ(config().wChannelRate, 20);
    }
    // The last case left 100 stored, so the 5 checked below can come only from this choice and its
    // save.
    ASSERT_TRUE(drive::choose(item(IDC_TAVRA_SAMPLE_RATE), L"5 Hz"));
    ASSERT_TRUE(save());
    EXPECT_EQ(config().wSpectrumRate, 5);
    EXPECT_EQ(common().m_dRate, 20.0);
}

TEST_F(PDAPage, TheSpectralBlockRoundTripsThroughTheTable) {
    common().m_SpectrumPars = {190, 700, 4, 450, 40, 0x1234, 0};
    open();
    const wchar_t* shown[] = {L"190", L"700", L"4", L"450", L"40"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(str(table().GetItemText(1, c)), shown[c]);
    typeIntoCell(table(), 1, 0, L"210");
    typeIntoCell(table(), 1, 4, L"60");
    clickCell(table(), 1, 5);
    ASSERT_TRUE(save());
    const TAVRA_SPECTRUM_PARS expected{210, 700, 4, 450, 60, 0x1234, 1};
    EXPECT_EQ(std::memcmp(&common().m_SpectrumPars, &expected, sizeof(expected)), 0)
        << "edits stored, the unused bytes as read";
    clickCell(table(), 1, 5);
    ASSERT_TRUE(save());
    EXPECT_EQ(common().m_SpectrumPars.dwRefUse, 0u);

    // 70000 - 65536 = 4464 is what the low 16 bits alone would store. The 210 expected below is
    // the value from the earlier save.
    typeIntoCell(table(), 1, 0, L"70000");
    EXPECT_FALSE(save());
    EXPECT_EQ(common().m_SpectrumPars.wStartWL, 210) << "not 4464";
    ASSERT_EQ(messageTexts().size(), 1u);
    EXPECT_EQ(messageTexts()[0], L"Start WL [nm] is 70000, but it should be between 0 and 65535.");
}

TEST_F(PDAPage, ReadOnlyDisablesTheListAndTheTable) {
    open(true);
    EXPECT_FALSE(enabled(IDC_TAVRA_SAMPLE_RATE));
    EXPECT_FALSE(enabled(IDC_TAVRA_SPECTRUM_TABLE));
    const WORD before = common().m_SpectrumPars.wStopWL;
    // SendMessage delivers the clicks even to a disabled window, as Windows holds back only real
    // input, so the grid itself has to decline them.
    EXPECT_EQ(openCellEditor(table(), 1, 1), nullptr) << "no editor opens on a disabled table";
    EXPECT_EQ(common().m_SpectrumPars.wStopWL, before);
}

TEST_F(PDAPage, TheShownPageHasItsTableOnScreen) {
    common().m_SpectrumPars = {190, 700, 4, 450, 40, 0, 1};
    open();
    const auto png = std::filesystem::temp_directory_path() / "tavra_pda_page.png";
    ASSERT_TRUE(kvo::user::snapshot(page_->GetSafeHwnd(), png));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    // The table's cells are drawn: its data row holds more than one colour.
    CRect cell;
    ASSERT_TRUE(table().GetCellRect(1, 1, &cell));
    std::set<COLORREF> colours;
    // Samples one line of pixels across the middle of the cell. An empty cell would give its
    // background colour alone, so a second colour means that something is drawn there.
    for (int x = cell.left; x < cell.right; ++x) colours.insert(kvo::user::pixel(table().GetSafeHwnd(), {x, cell.CenterPoint().y}));
    EXPECT_GT(colours.size(), 1u) << "the stop wavelength's digits are painted";
    std::filesystem::remove(png);
}
