// The printer stand-in: CreateDC gives a DC for one page printer (A4, 600 dpi,
// 4.23 mm unprintable margins, as a laser printer driver reports them). Drawing
// is recorded per page and each page is rendered to a PNG file at EndPage, so
// printing code runs headless and its output can be looked at.
//
// Where pages go: DOCINFO.lpszOutput, when given, names the first page's file
// ("out/report.png" gives out/report-1.png, out/report-2.png, ...); otherwise
// the folder of the setting KVO_PRINT_DIR (default: a folder of this process's
// own, <temp>/kvo-print-XXXXXX, 0700, made on first use) receives
// "<document name>-<page>.png", the name made safe for a file name. A page
// file is never written through a link at its name: EndPage fails. The setting
// KVO_PRINT_DPI (default 150, 30..600) sets the resolution of the PNG files;
// the DC itself always reports 600 dpi.
#pragma once

#include <filesystem>
#include <vector>

#include "wingdi.h"

namespace kvo::gdi {

inline constexpr int kPrinterDpi = 600;

// The folder pages go to without lpszOutput; empty when the process's own
// folder cannot be made.
KVO_API std::filesystem::path printFolder();

// The page files written by the DC's current (or last) document, in order.
KVO_API std::vector<std::filesystem::path> printedPages(HDC printerDC);

}  // namespace kvo::gdi
