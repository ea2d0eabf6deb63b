// `station show|report nerio` as the program, in the module's demo mode: the
// monitor, the method control, the device setup and the about box come up
// and are photographed, and the method prints. The box is reached over USB
// HID only, so nothing here binds an address.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "show_support.h"

namespace kvo::e2e {
namespace {

class ShowNerio : public StationCommandTest {
protected:
    ShowNerio() : StationCommandTest("nerio", KVO_NERIO_MODULE) {}
};

TEST_F(ShowNerio, WindowsComeUpInDemoModeAndArePhotographed) {
    for (const char* window : {"monitor", "method", "config", "about"}) {
        const fs::path png = file((std::string(window) + ".png").c_str());
        const ProcessResult r = show({window, "--demo", "--settle", "500", "--out", png.string()});
        ASSERT_EQ(r.exitCode, 0) << window << ": " << r.err;
        Png picture(png);
        ASSERT_TRUE(picture.ok()) << window;
        EXPECT_GT(picture.ink(0, 0, picture.width(), picture.height()), 100) << window << " is blank";
    }
}

TEST_F(ShowNerio, TheMethodPrints) {
    const fs::path png = file("method.png");
    const ProcessResult r = report({"method", "--demo", "--out", png.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Png picture(png);
    ASSERT_TRUE(picture.ok());
    EXPECT_GT(picture.ink(0, 0, picture.width(), picture.height()), 100) << "the printed method is blank";
}

}  // namespace
}  // namespace kvo::e2e
