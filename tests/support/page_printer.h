// The page printer of the method print tests: a printer DC in the station's
// units of 1/96 inch that writes each page as a PNG file into a folder of
// the test's own (kept when the test failed or KVO_KEEP_PRINTS is set), the
// station's print steps for one print object, and the ink on a written page.
// Test helper; one thread. Include after the framework headers.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SDKPrint.h"
#include "kvo/gdi/print.h"
#include "kvo/win/settings.h"

namespace kvo_test {

// Pixels clearly darker than white on a printed page's PNG file.
inline int DarkPixels(const std::filesystem::path& png) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    int count = 0;
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < cairo_image_surface_get_height(image); ++y)
            for (int x = 0; x < cairo_image_surface_get_width(image); ++x) {
                const unsigned char* p = data + y * stride + 4 * x;
                if (p[0] + p[1] + p[2] < 3 * 160) ++count;
            }
    }
    cairo_surface_destroy(image);
    return count;
}

class PagePrinter {
public:
    // `tag` names the folder (with the process id).
    explicit PagePrinter(const std::string& tag)
        : m_Dir(std::filesystem::temp_directory_path() / ("kvo-" + tag + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(m_Dir);
        std::filesystem::create_directories(m_Dir);
        kvo::win::setSetting("KVO_PRINT_DPI", "50");
        m_Dc.Attach(CreateDCW(L"WINSPOOL", L"Page Printer", nullptr, nullptr));
        if (!m_Dc.m_hDC) return;
        // The station prints in units of 1/96 inch, as on the screen, so the
        // reports' fixed widths and fonts have their screen sizes on paper.
        ::SetMapMode(m_Dc.m_hDC, MM_ANISOTROPIC);
        ::SetWindowExtEx(m_Dc.m_hDC, 96, 96, nullptr);
        ::SetViewportExtEx(m_Dc.m_hDC, kvo::gdi::kPrinterDpi, kvo::gdi::kPrinterDpi, nullptr);
    }
    ~PagePrinter() {
        if (m_Dc.m_hDC) ::DeleteDC(m_Dc.Detach());
        kvo::win::setSetting("KVO_PRINT_DPI", std::nullopt);
        if (!::testing::Test::HasFailure() && !std::getenv("KVO_KEEP_PRINTS")) std::filesystem::remove_all(m_Dir);
    }
    PagePrinter(const PagePrinter&) = delete;
    PagePrinter& operator=(const PagePrinter&) = delete;

    bool IsOpen() const { return m_Dc.m_hDC != nullptr; }
    CDC& Dc() { return m_Dc; }
    // The printable page in the station's units.
    CRect Page() {
        CRect page(0, 0, m_Dc.GetDeviceCaps(HORZRES), m_Dc.GetDeviceCaps(VERTRES));
        m_Dc.DPtoLP(&page);
        return page;
    }

    // The station's print steps for a print that starts after `offsetPage`
    // pages of the station's document: prepare, size, begin, every page of
    // the print, end of the document. Answers the PNG pages written. The
    // caller runs it in its module's state.
    std::vector<std::filesystem::path> PrintAll(CSDKPrint& print, CPrintInfo& info, int offsetPage) {
        info.m_nOffsetPage = offsetPage;
        info.SetMinPage(1);
        info.SetMaxPage(static_cast<UINT>(offsetPage));
        EXPECT_TRUE(print.PreparePrinting(&info));
        const std::wstring output = (m_Dir / "method.png").wstring();
        DOCINFOW doc{sizeof(DOCINFOW), L"method", output.c_str(), nullptr, 0};
        EXPECT_GT(::StartDocW(m_Dc.m_hDC, &doc), 0);
        EXPECT_GT(print.GetMinSize(&m_Dc, &info).cy, 0);
        print.BeginPrinting(&m_Dc, &info);
        EXPECT_EQ(print.GetMinSize(&m_Dc, &info).cx, info.m_rectDraw.Width()) << "the table spans the page";
        for (UINT page = static_cast<UINT>(print.GetFirstPage()); page <= print.GetLastPage(); ++page) {
            info.m_nCurPage = page;
            EXPECT_GT(::StartPage(m_Dc.m_hDC), 0);
            print.PrintPage(&m_Dc, &info);
            EXPECT_GT(::EndPage(m_Dc.m_hDC), 0);
        }
        EXPECT_GT(::EndDoc(m_Dc.m_hDC), 0);
        return kvo::gdi::printedPages(m_Dc.m_hDC);
    }

private:
    std::filesystem::path m_Dir;
    CDC m_Dc;
};

}  // namespace kvo_test
