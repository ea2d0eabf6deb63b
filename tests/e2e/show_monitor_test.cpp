// `station show tavra monitor`: the Detector panel hosted, connected to the
// device and refreshed from the simulator (127.0.0.116-119).
#include "show_support.h"

namespace kvo::e2e {
namespace {

// The Detector panel: dialog 1101, 340 x 116 dialog units.
constexpr int kPanelWidth = 510;
constexpr int kPanelHeight = 189;

TEST_F(ShowTavra, TheMonitorPanelIsWrittenWithItsRowsDrawn) {
    const fs::path png = file("monitor.png");
    const ProcessResult r = show({"monitor", "--sim-address", "127.0.0.116", "--settle", "500", "--out", png.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("monitor of tavra on the bundled simulator at 127.0.0.116:10001 written to"),
              std::string::npos)
        << r.out;
    const Png picture(png);
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(picture.width(), kPanelWidth);
    EXPECT_EQ(picture.height(), kPanelHeight);
    // The status row with the lamp buttons, the eight channel rows in two
    // columns, and the row of commands at the bottom all carry text.
    const int w = picture.width(), h = picture.height();
    EXPECT_GT(picture.ink(0, 0, w, h / 8), 100) << "status row";
    EXPECT_GT(picture.ink(0, h / 4, w / 2, 2 * h / 3), 200) << "channels A-D";
    EXPECT_GT(picture.ink(w / 2, h / 4, w, 2 * h / 3), 200) << "channels E-H";
    EXPECT_GT(picture.ink(0, 7 * h / 8, w, h), 100) << "command row";
}

// The instrument's state, lamps, errors and warnings reach the panel's texts.
TEST_F(ShowTavraInProcess, TheMonitorShowsTheInstrumentsStateErrorsAndWarnings) {
    station::InstrumentOptions options = simulator("127.0.0.117", {{"lamps", "off"}, {"error", "7"}, {"warning", "3"}});
    station::ShowSession session(tavra(), options, m_err);
    ASSERT_NO_THROW(session.open()) << m_err.str();
    station::HostedControl monitor(session, 0, station::HostedControl::Kind::Monitor);
    HWND panel = monitor.window();
    ASSERT_NE(panel, nullptr);
    using kvo::user::drive::findById;
    EXPECT_EQ(waitForText(findById(panel, 2200), L"Lamp is off"), L"Lamp is off");
    EXPECT_EQ(waitForText(findById(panel, 2217), L"7"), L"7") << "errors";
    EXPECT_EQ(waitForText(findById(panel, 2218), L"3"), L"3") << "warnings";
    // With the lamps off no value is shown, whatever the record holds.
    EXPECT_EQ(kvo::user::drive::text(findById(panel, 2231)), L"---");
    EXPECT_FALSE(kvo::user::drive::isEnabled(findById(panel, 2208))) << "Autozero needs a ready instrument";
}

}  // namespace
}  // namespace kvo::e2e
