// Shared pieces of the `station show` and `station report` tests: the
// station program run with the Tavra module, pictures read back, and the
// same windows driven in this process through the station's library.
#pragma once

#include <cairo.h>
#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "kvo/station/show_session.h"
#include "kvo/station/show_windows.h"
#include "kvo/station/text.h"
#include "kvo/user/drive.h"
#include "kvo/user/rtf.h"

namespace kvo::e2e {

namespace fs = std::filesystem;

// A PNG read back: its size, and how many pixels of a region are "ink"
// (clearly darker than the dialog face or the paper).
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

// What a word processor needs to open the document at all: one group that
// starts as RTF and whose braces (other than escaped ones) balance.
inline ::testing::AssertionResult WellFormedRtf(const std::string& rtf) {
    if (rtf.rfind("{\\rtf1", 0) != 0) return ::testing::AssertionFailure() << "no RTF header: " << rtf.substr(0, 40);
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;  // an escaped character or the first letter of a control word
        } else if (rtf[i] == '{') {
            ++depth;
        } else if (rtf[i] == '}') {
            if (--depth < 0) return ::testing::AssertionFailure() << "a '}' closes nothing at " << i;
            if (depth == 0 && rtf.find_first_not_of("\r\n", i + 1) != std::string::npos)
                return ::testing::AssertionFailure() << "text after the document's group at " << i;
        }
    }
    if (depth != 0) return ::testing::AssertionFailure() << depth << " groups left open";
    return ::testing::AssertionSuccess();
}

// The station program's commands for one model and the build of its module
// under test.
class StationCommandTest : public E2eTest {
protected:
    StationCommandTest(std::string model, std::string module) : m_model(std::move(model)), m_module(std::move(module)) {}

    // `station COMMAND MODEL ARGS... --module <the module under test>`.
    ProcessResult run(const char* command, std::vector<std::string> args) {
        args.insert(args.begin(), {command, m_model});
        args.insert(args.end(), {"--module", m_module});
        ProcessResult result = station(args);
        // Every object the station made was released: the module could go.
        EXPECT_EQ(result.err.find("still busy"), std::string::npos) << result.err;
        return result;
    }
    ProcessResult show(std::vector<std::string> args) { return run("show", std::move(args)); }
    ProcessResult report(std::vector<std::string> args) { return run("report", std::move(args)); }
    fs::path file(const char* name) const { return m_folder / name; }

    // Each window shown with the bundled simulator, photographed and not blank.
    void expectWindowsPhotographed(const std::vector<const char*>& windows) {
        for (const char* window : windows) {
            const fs::path png = file((std::string(window) + ".png").c_str());
            const ProcessResult r = show({window, "--settle", "1500", "--out", png.string()});
            ASSERT_EQ(r.exitCode, 0) << window << ": " << r.err;
            Png picture(png);
            ASSERT_TRUE(picture.ok()) << window;
            EXPECT_GT(picture.ink(0, 0, picture.width(), picture.height()), 100) << window << " is blank";
        }
    }
    // Each RTF report of an instrument whose serial number is `serial`:
    // well formed, and the serial number in its text literally.
    void expectReportsHoldSerial(const std::vector<const char*>& kinds, const std::string& serial) {
        for (const char* kind : kinds) {
            const fs::path rtf = file((std::string(kind) + ".rtf").c_str());
            const ProcessResult r = report({kind, "--sim-set", "serial=" + serial, "--out", rtf.string()});
            ASSERT_EQ(r.exitCode, 0) << kind << ": " << r.err;
            std::ifstream in(rtf, std::ios::binary);
            const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_TRUE(WellFormedRtf(document)) << kind;
            const std::wstring text = kvo::user::rtfToText(document);
            EXPECT_NE(text.find(station::widen(serial)), std::wstring::npos)
                << kind << ": " << station::narrow(text).substr(0, 600);
        }
    }

    const std::string m_model;
    const std::string m_module;
};

class ShowTavra : public StationCommandTest {
protected:
    ShowTavra() : StationCommandTest("tavra", KVO_TAVRA_MODULE) {}
};

// The same commands' pieces in this process, read as a user reads them.
class ShowTavraInProcess : public ShowTavra {
protected:
    void SetUp() override {
        ShowTavra::SetUp();
        WSADATA data{};
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        kvo::win::setSetting("KVO_NET_LOOPBACK_ONLY", "1");
    }
    void TearDown() override {
        CoUninitialize();
        WSACleanup();
        ShowTavra::TearDown();
    }
    // The Tavra module with the bundled simulator on `address`, set up with `settings`.
    station::InstrumentOptions simulator(const char* address, station::SimulatorSettings settings = {}) const {
        station::InstrumentOptions options;
        options.modulePath = KVO_TAVRA_MODULE;
        options.simAddress = address;
        options.simSettings = std::move(settings);
        return options;
    }
    const station::ModelProfile& tavra() const { return *station::findModelProfile("tavra"); }
    std::ostringstream m_err;
};

// Pumps until the control's text equals `expected` or the time is up (3 s).
inline std::wstring waitForText(HWND control, const std::wstring& expected) {
    for (int i = 0; i < 300 && kvo::user::drive::text(control) != expected; ++i)
        station::ShowSession::pumpFor(std::chrono::milliseconds(10));
    return kvo::user::drive::text(control);
}

}  // namespace kvo::e2e
