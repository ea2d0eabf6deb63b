// The three-icon lamp indicator: which icon a state shows and where each
// form puts it in its item.
#include <gtest/gtest.h>

#include "DigIcon3Button.h"

namespace {

TEST(DigIcon3Button, StateChoosesTheIcon) {
    const struct {
        int state;
        UINT icon;
    } cases[] = {{0, 651}, {1, 652}, {2, 653}, {3, 651}, {-1, 651}, {7, 651}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(CDigIcon3Button::GetStateIconId(c.state), c.icon);
    }
}

TEST(DigIcon3Button, EachFormPlacesItsIcon) {
    const struct {
        DigIcon3Form form;
        CRect item;
        int dpiX;
        CRect icon;
    } cases[] = {
        // Module size: 16 x 16 whatever the screen, one pixel higher than
        // the middle of an odd item height.
        {DIGICON3_MODULE_SIZE, CRect(0, 0, 24, 22), 96, CRect(4, 3, 20, 19)},
        {DIGICON3_MODULE_SIZE, CRect(10, 20, 34, 42), 144, CRect(14, 23, 30, 39)},
        {DIGICON3_MODULE_SIZE, CRect(0, 0, 10, 10), 96, CRect(-3, -2, 13, 14)},
        // Scaled: the horizontal resolution sizes both sides; centred.
        {DIGICON3_SCALED, CRect(0, 0, 24, 22), 96, CRect(4, 3, 20, 19)},
        {DIGICON3_SCALED, CRect(10, 20, 44, 52), 144, CRect(15, 24, 39, 48)},
        {DIGICON3_SCALED, CRect(0, 0, 25, 25), 120, CRect(2, 2, 22, 22)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.form << " dpi " << c.dpiX << " item " << c.item.Width());
        const CRect r = CDigIcon3Button::GetIconRect(c.form, c.item, c.dpiX);
        EXPECT_EQ(r.left, c.icon.left);
        EXPECT_EQ(r.top, c.icon.top);
        EXPECT_EQ(r.right, c.icon.right);
        EXPECT_EQ(r.bottom, c.icon.bottom);
    }
}

}  // namespace
