// `station show tavra method`: the Detector's method property control,
// hosted, bound to the device and given the subdevice's current method.
#include "show_support.h"

namespace kvo::e2e {
namespace {

TEST_F(ShowTavra, TheMethodPagesAreWrittenWithTheirControls) {
    const fs::path png = file("method.png");
    const ProcessResult r = show({"method", "--demo", "--settle", "200", "--out", png.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Png picture(png);
    ASSERT_TRUE(picture.ok());
    EXPECT_GT(picture.width(), 500);
    EXPECT_GT(picture.height(), 300);
    const int w = picture.width(), h = picture.height();
    // The tabs across the top, the first page's fields and channel table in
    // the middle, the command buttons and the status along the bottom.
    EXPECT_GT(picture.ink(0, 0, w, h / 6), 300) << "title and tabs";
    EXPECT_GT(picture.ink(0, h / 4, w, 3 * h / 4), 1500) << "page";
    EXPECT_GT(picture.ink(0, 5 * h / 6, w, h), 200) << "buttons and status";
}

// The pages a user sees: the first tab up, the method's values in its
// fields, the other tabs reachable, the state in the status display.
TEST_F(ShowTavraInProcess, TheMethodPagesShowTheSubdevicesMethod) {
    station::InstrumentOptions options;
    options.modulePath = KVO_TAVRA_MODULE;
    options.target = station::RunTarget::Demo;
    station::ShowSession session(tavra(), options, m_err);
    ASSERT_NO_THROW(session.open()) << m_err.str();
    station::HostedControl pages(session, 0, station::HostedControl::Kind::Property);
    HWND control = pages.window();
    ASSERT_NE(control, nullptr);
    station::ShowSession::pumpFor(std::chrono::milliseconds(100));
    using namespace kvo::user::drive;
    HWND tabs = findById(control, 2060);
    ASSERT_NE(tabs, nullptr) << "the sheet's tab control";
    EXPECT_EQ(selectionText(tabs), L"Basic Settings");
    // The module's default method: 10 Hz, a time constant of 1 s.
    EXPECT_NE(findByText(control, L"10 Hz"), nullptr);
    EXPECT_NE(findByText(control, L"1 s"), nullptr);
    ASSERT_TRUE(choose(tabs, L"I/O Settings"));
    EXPECT_EQ(selectionText(tabs), L"I/O Settings");
    EXPECT_NE(findByText(control, L"Tavra Status: Ready"), nullptr) << "the demo instrument's state";
}

}  // namespace
}  // namespace kvo::e2e
