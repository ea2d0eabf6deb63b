// `station show tavra ...` as a user runs it: the station program as a child
// process with the Tavra module, against the bundled simulator on this
// file's own loopback addresses (127.0.0.112-119) or in demo mode. What is
// checked is what a user would look at: the picture's size and that the
// parts of it where the window's controls sit are drawn, and the exit code
// and message when a window cannot be shown.
#include <cairo.h>

#include <array>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace kvo::e2e {
namespace {

namespace fs = std::filesystem;

// A PNG read back: its size, and how many pixels of a region are "ink"
// (clearly darker than the dialog face the window system fills with).
class Png {
public:
    explicit Png(const fs::path& file) : m_surface(cairo_image_surface_create_from_png(file.c_str())) {}
    ~Png() { cairo_surface_destroy(m_surface); }
    Png(const Png&) = delete;
    Png& operator=(const Png&) = delete;

    bool ok() const { return cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(m_surface); }
    int height() const { return cairo_image_surface_get_height(m_surface); }
    // Ink pixels in the rectangle [x0, x1) x [y0, y1).
    int ink(int x0, int y0, int x1, int y1) const {
        cairo_surface_flush(m_surface);
        const unsigned char* data = cairo_image_surface_get_data(m_surface);
        const int stride = cairo_image_surface_get_stride(m_surface);
        int count = 0;
        for (int y = std::max(0, y0); y < std::min(height(), y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width(), x1); ++x) {
                const auto* p = data + y * stride + x * 4;  // B, G, R, A
                if (p[0] + p[1] + p[2] < 3 * 128) ++count;
            }
        return count;
    }

private:
    cairo_surface_t* m_surface;
};

class ShowTavra : public E2eTest {
protected:
    ProcessResult show(std::vector<std::string> args) {
        args.insert(args.begin(), {"show", "tavra"});
        args.insert(args.end(), {"--module", KVO_TAVRA_MODULE});
        return station(args);
    }
    fs::path file(const char* name) const { return m_folder / name; }
};

TEST_F(ShowTavra, TheAboutBoxIsPhotographedWhileUpAndThenClosed) {
    const fs::path png = file("about.png");
    const ProcessResult r = show({"about", "--demo", "--settle", "0", "--out", png.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("about of tavra on demo mode written to " + png.string()), std::string::npos) << r.out;
    const Png picture(png);
    ASSERT_TRUE(picture.ok());
    // A dialog with a caption and texts, not an empty frame.
    EXPECT_GT(picture.width(), 150);
    EXPECT_GT(picture.height(), 80);
    EXPECT_GT(picture.ink(0, picture.height() / 4, picture.width(), picture.height()), 50)
        << "the about box's texts are drawn";
}

TEST_F(ShowTavra, AWindowTheModuleDoesNotOfferIsNotAvailable) {
    // The MathDetector has no monitor of its own: its control says so.
    const fs::path png = file("math.png");
    const ProcessResult r = show({"monitor", "--subdevice", "math", "--config-set", "MathChannels=1", "--demo",
                                  "--settle", "0", "--out", png.string()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("station: monitor not available: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("MathDetector"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(png));
}

TEST_F(ShowTavra, ASubdeviceTheConfigurationLacksIsAFailure) {
    // The module's default configuration has no math channel.
    const ProcessResult r = show({"method", "--subdevice", "math", "--demo", "--out", file("x.png").string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("the device has no MathDetector channel in its configuration"), std::string::npos) << r.err;
}

TEST_F(ShowTavra, AnInstrumentThatDoesNotAnswerFailsWithItsAddress) {
    // Nothing listens on this test's address: the link's first failure ends it.
    const ProcessResult r = show({"monitor", "--tcp", "127.0.0.113", "--out", file("x.png").string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("no instrument answered at 127.0.0.113:10001"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(file("x.png")));
}

TEST_F(ShowTavra, BadArgumentsAreUsageErrors) {
    const ProcessResult r = show({"graph"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("unknown window graph"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kvo::e2e
