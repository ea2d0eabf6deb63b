// `station show|report nerio` as the program, in the module's demo mode: the
// monitor, the method control, the device setup and the about box come up
// and are photographed, and the method prints. The box is reached over USB
// HID only, so nothing here binds an address.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kvo/base/keytree_json.h"
#include "module_objects.h"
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

// `--method FILE` prints the file a user is about to run: the module's own
// method as a file prints as the module's own, another flow rate prints
// otherwise; a file that cannot be read is one line and exit 1.
TEST_F(ShowNerio, TheMethodPrintIsTheMethodFileGiven) {
    CKeyNode methods(L"Methods"), config(L"RWConfig");
    moduleDefaults(KVO_NERIO_MODULE, "nerio", methods, config);
    const fs::path same = file("same.json"), other = file("other.json");
    kvo::base::saveKeyTreeFile(same, methods);
    CKeyNode* collector = methods.GetChild(0);
    ASSERT_NE(collector, nullptr);
    double flow = 0.0;
    ASSERT_TRUE(collector->GetValue(L"DB_FlowRate", &flow));
    collector->SetValue(L"DB_FlowRate", flow + 3.5);
    kvo::base::saveKeyTreeFile(other, methods);

    // The page below its title, as ink per cell: the title names the box's
    // serial number, which the demo fills in at a time of its own.
    auto print = [&](const char* name, std::vector<std::string> args) {
        const fs::path png = file(name);
        args.insert(args.begin(), {"method", "--demo", "--out", png.string()});
        const ProcessResult r = report(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const Png page(png);
        std::vector<int> cells;
        for (int y = 72; page.ok() && y < page.height(); y += 16)
            for (int x = 0; x < page.width(); x += 8) cells.push_back(page.ink(x, y, x + 8, y + 16));
        return cells;
    };
    const std::vector<int> own = print("own.png", {});
    ASSERT_FALSE(own.empty());
    EXPECT_TRUE(print("same.png", {"--method", same.string()}) == own) << "the module's own method printed otherwise";
    EXPECT_TRUE(print("other.png", {"--method", other.string()}) != own) << "the file's method was not printed";

    const ProcessResult missing = report({"method", "--demo", "--method", file("none.json").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "station: cannot read the method " + file("none.json").string() +
                               ": No such file or directory\n");
}

}  // namespace
}  // namespace kvo::e2e
