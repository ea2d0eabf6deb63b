// The monitor panels' buttons: the rounded look drawn owner-drawn, the
// state lamp's clicks and its 0x600 notice, and the icon size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "DigInOutButton.h"
#include "kvo/base/assert.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace {

namespace drive = kvo::user::drive;

// A panel that records the lamp's notices.
class CPanel : public CWnd {
public:
    // Pairs are kept in order of arrival, wParam first, so a test can check both how many notices
    // came and what each one said.
    std::vector<std::pair<WPARAM, LPARAM>> notices;
    LRESULT OnToggled(WPARAM w, LPARAM l) {
        notices.emplace_back(w, l);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPanel, CWnd)
    ON_MESSAGE(WM_DIGINOUT_TOGGLED, &CPanel::OnToggled)
END_MESSAGE_MAP()

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so the tests can rely on the panel
        // window existing. TearDown still runs.
        ASSERT_TRUE(panel_.CreateEx(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 120, nullptr, nullptr));
    }
    void TearDown() override {
        panel_.DestroyWindow();
        // Messages left by the destroyed window are handled first, while the temporary wrapper
        // objects may still be needed. MFC normally clears those maps in idle time, and a test has
        // no idle loop, so they are emptied by hand below.
        drive::pump();
        CWnd::DeleteTempMap();
        CDC::DeleteTempMap();
        CGdiObject::DeleteTempMap();
    }
    // wParam tells which buttons are down during the message: none once the left button is
    // released, MK_LBUTTON for a press or a double click. The point (5, 5) lies inside the lamps'
    // client area.
    void mouse(CWnd& w, UINT msg) { w.SendMessage(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(5, 5)); }

    CPanel panel_;
};

// Draws the button owner-drawn into a 120 x 30 bitmap, over black, as its
// parent's WM_DRAWITEM would, and answers the pixels (x * 30 + y).
std::vector<COLORREF> drawInto(CMonitorButton& button, UINT state) {
    const CRect rect(0, 0, 120, 30);
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    // A fresh memory DC holds a 1 x 1 monochrome bitmap, so a real 32-bit one is selected before
    // drawing. Null bits leave its contents undefined, hence the black fill that follows.
    bitmap.CreateBitmap(rect.Width(), rect.Height(), 1, 32, nullptr);
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(&rect, RGB(0, 0, 0));
    // Fields not set below stay zero, including the control ID and the item action.
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.itemState = state;
    dis.hwndItem = button.GetSafeHwnd();
    dis.hDC = mem.GetSafeHdc();
    dis.rcItem = rect;
    button.DrawItem(&dis);
    std::vector<COLORREF> pixels;
    for (int x = 0; x < rect.right; ++x)
        for (int y = 0; y < rect.bottom; ++y) pixels.push_back(mem.GetPixel(x, y));
    // GDI cannot delete a bitmap that is still selected into a DC, and `bitmap` is destroyed
    // before `mem`, so the old one goes back first.
    mem.SelectObject(old);
    return pixels;
}

// Counts exact matches, so a pixel blended between two colours is not counted.
long countColour(CMonitorButton& button, UINT state, COLORREF colour) {
    const auto pixels = drawInto(button, state);
    return std::count(pixels.begin(), pixels.end(), colour);
}

TEST_F(ButtonTest, RoundedFrameCoversTheButtonAndDisabledTextIsShadowed) {
    CMonitorButton button;
    // The rectangle is 120 x 30, the same size as the bitmap in drawInto, so the whole face is
    // compared.
    ASSERT_TRUE(button.Create(L"Lamp", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 130, 40), &panel_, 214));
    // Every pixel comes from the frame bitmap: none of the black underneath stays.
    EXPECT_EQ(countColour(button, 0, RGB(0, 0, 0)), 0);
    EXPECT_EQ(countColour(button, ODS_SELECTED, RGB(0, 0, 0)), 0);
    EXPECT_GT(countColour(button, ODS_DISABLED, RGB(136, 160, 200)), 0) << "greyish-blue text";
    EXPECT_GT(countColour(button, ODS_DISABLED, RGB(215, 231, 255)), 0) << "light shadow";
    // The text colour is absent in the normal state, which shows that the count above comes from
    // ODS_DISABLED and not from the frame.
    EXPECT_EQ(countColour(button, 0, RGB(136, 160, 200)), 0);

    // Must exist before the call, since it collects the reports made during its lifetime. Apart
    // from the control type, `other` is all zero, with no DC and no window to draw on.
    kvo::base::AssertCapture asserts;
    DRAWITEMSTRUCT other{};
    other.CtlType = ODT_LISTBOX;
    button.DrawItem(&other);
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].source, L"sRoundedButton");
    EXPECT_EQ(asserts.reports()[0].line, 141);

    // Once painted, it is a standard push button.
    button.RedrawWindow();
    drive::pump();
    // 0x000B is BS_OWNERDRAW and BS_PUSHBUTTON is 0, so a clear mask means that the owner-drawn
    // type given to Create has gone.
    EXPECT_EQ(button.GetStyle() & 0x000B, 0u);
}

TEST_F(ButtonTest, ClickableLampTogglesOnACompletedClickAndTellsItsPanel) {
    CDigInOutButton lamp;
    ASSERT_TRUE(lamp.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 50, 80, 74), &panel_, 2301));
    lamp.SetClickable(true);
    // The icon of the initial state is the baseline: after one toggle the lamp must show a
    // different one.
    const HICON off = lamp.GetStateIcon();
    ASSERT_NE(off, nullptr) << "icons come from the base runtime";

    mouse(lamp, WM_LBUTTONDOWN);
    mouse(lamp, WM_LBUTTONUP);
    EXPECT_TRUE(lamp.GetState());
    EXPECT_NE(lamp.GetStateIcon(), off);
    EXPECT_EQ(lamp.GetIcon(), lamp.GetStateIcon()) << "the button shows the state icon";
    ASSERT_EQ(panel_.notices.size(), 1u);
    // wParam carries the new state and lParam the control's ID, so one handler can serve several
    // lamps.
    EXPECT_EQ(panel_.notices[0], std::make_pair(WPARAM(1), LPARAM(2301)));

    // Pressed, left, released: no click.
    mouse(lamp, WM_LBUTTONDOWN);
    // Leaving cancels the pending press, so the release that follows finds nothing to complete.
    // The lamp stays on from the first click and the panel still holds one notice.
    lamp.SendMessage(WM_MOUSELEAVE);
    mouse(lamp, WM_LBUTTONUP);
    EXPECT_TRUE(lamp.GetState());
    EXPECT_EQ(panel_.notices.size(), 1u);

    // A double click is two presses and two releases: two toggles.
    mouse(lamp, WM_LBUTTONDOWN);
    mouse(lamp, WM_LBUTTONUP);
    // Windows sends the second press of a double click as WM_LBUTTONDBLCLK instead of
    // WM_LBUTTONDOWN. A lamp that ignored it would miss the second toggle. Here the state goes
    // from on to off to on, giving notices 0 and then 1.
    mouse(lamp, WM_LBUTTONDBLCLK);
    mouse(lamp, WM_LBUTTONUP);
    ASSERT_EQ(panel_.notices.size(), 3u);
    EXPECT_EQ(panel_.notices[1].first, WPARAM(0));
    EXPECT_EQ(panel_.notices[2].first, WPARAM(1));
    EXPECT_TRUE(lamp.GetState());
    // The lamp is a local object and the panel outlives it, so its window is closed before the
    // object goes out of scope.
    lamp.DestroyWindow();
}

TEST_F(ButtonTest, InputLampNeverTogglesAndDrawsTheBareIcon) {
    CDigInOutButton lamp;
    ASSERT_TRUE(lamp.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 50, 80, 74), &panel_, 2302));
    // Without a call to SetClickable the lamp is an input: the same press and release that toggled
    // the other lamp leave state and panel alone.
    mouse(lamp, WM_LBUTTONDOWN);
    mouse(lamp, WM_LBUTTONUP);
    EXPECT_FALSE(lamp.GetState());
    EXPECT_TRUE(panel_.notices.empty());

    // The program can still set an input's state, even though the mouse cannot.
    lamp.SetState(true);
    lamp.RedrawWindow();
    drive::pump();
    EXPECT_NE(lamp.GetStyle() & 0x000B, 0u) << "an input stays owner-drawn";
    // The 48 x 16 icon centred in 70 x 24: the lamp's centre shows it.
    const auto png = std::filesystem::temp_directory_path() / "kvo_dig_in_out.png";
    ASSERT_TRUE(kvo::user::snapshot(panel_.GetSafeHwnd(), png));
    // The icon covers x 11 to 58, from (70 - 48) / 2, and y 4 to 19, from (24 - 16) / 2. So (35,
    // 12) falls on it and (1, 1) on the face around it.
    const COLORREF centre = kvo::user::pixel(lamp.GetSafeHwnd(), CPoint(35, 12));
    const COLORREF corner = kvo::user::pixel(lamp.GetSafeHwnd(), CPoint(1, 1));
    EXPECT_NE(centre, corner) << "icon drawn in the middle, plain face at the corner";
    lamp.DestroyWindow();
}

TEST(DigInOutIcons, SizeScalesPerAxisWithTheResolution) {
    // Each axis is multiplied by its own dpi / 96: at 144 dpi 48 becomes 72 and 16 becomes 24.
    // With 120 x 96 dpi the width alone grows, to 60.
    EXPECT_EQ(CDigInOutButton::ScaleSizeForDpi(CSize(48, 16), 96, 96), CSize(48, 16));
    EXPECT_EQ(CDigInOutButton::ScaleSizeForDpi(CSize(48, 16), 144, 144), CSize(72, 24));
    EXPECT_EQ(CDigInOutButton::ScaleSizeForDpi(CSize(48, 16), 120, 96), CSize(60, 16));
    EXPECT_EQ(CDigInOutButton::IconSize(), CSize(48, 16)) << "the headless screen has 96 dpi";
}

}  // namespace
