// Device profiles (what GetDeviceCaps answers for the screen and the printer)
// and the printer stand-in: a printer DC records each page as a metafile and
// renders it to a PNG file at EndPage.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

#include "emf_internal.h"
#include "kvo/gdi/print.h"
#include "kvo/win/codepage.h"
#include "kvo/win/settings.h"

namespace kvo::gdi::detail {

int DeviceProfile::horzSizeMm() const { return int(std::lround(horzRes * 25.4 / dpiX)); }
int DeviceProfile::vertSizeMm() const { return int(std::lround(vertRes * 25.4 / dpiY)); }

const DeviceProfile& screenProfile() {
    static const DeviceProfile screen{DT_RASDISPLAY, kScreenWidth, kScreenHeight, kScreenDpi, kScreenDpi};
    return screen;
}

std::shared_ptr<const DeviceProfile> printerProfile() {
    // A4 (210 x 297 mm) at 600 dpi with 100 pixels (4.23 mm) the printer cannot reach on each side.
    static const auto printer = [] {
        auto p = std::make_shared<DeviceProfile>();
        p->technology = DT_RASPRINTER;
        p->dpiX = p->dpiY = kPrinterDpi;
        p->physWidth = int(std::lround(210 / 25.4 * kPrinterDpi));
        p->physHeight = int(std::lround(297 / 25.4 * kPrinterDpi));
        p->offsetX = p->offsetY = 100;
        p->horzRes = p->physWidth - 2 * p->offsetX;
        p->vertRes = p->physHeight - 2 * p->offsetY;
        return std::shared_ptr<const DeviceProfile>(p);
    }();
    return printer;
}

std::optional<int> profileCaps(const DeviceProfile& p, int index) {
    bool printer = p.technology == DT_RASPRINTER;
    switch (index) {
    case TECHNOLOGY: return p.technology;
    case HORZSIZE: return p.horzSizeMm();
    case VERTSIZE: return p.vertSizeMm();
    case HORZRES: return p.horzRes;
    case VERTRES: return p.vertRes;
    case DESKTOPHORZRES: return printer ? 0 : p.horzRes;
    case DESKTOPVERTRES: return printer ? 0 : p.vertRes;
    case LOGPIXELSX: return p.dpiX;
    case LOGPIXELSY: return p.dpiY;
    case PHYSICALWIDTH: return p.physWidth;
    case PHYSICALHEIGHT: return p.physHeight;
    case PHYSICALOFFSETX: return p.offsetX;
    case PHYSICALOFFSETY: return p.offsetY;
    case ASPECTX:
    case ASPECTY: return printer ? p.dpiX : 36;
    case ASPECTXY: return printer ? int(std::lround(p.dpiX * std::sqrt(2.0))) : 51;
    case VREFRESH: return printer ? 0 : 60;
    default: return std::nullopt;
    }
}

struct PrintJob {
    bool inDoc = false;
    bool inPage = false;
    std::wstring docName;
    std::optional<std::filesystem::path> output;
    std::vector<std::filesystem::path> pages;
};

namespace {

int outputDpi() {
    int dpi = 150;
    if (auto s = kvo::win::setting("KVO_PRINT_DPI")) {
        try {
            dpi = std::stoi(*s);
        } catch (const std::exception&) {
        }
    }
    return std::clamp(dpi, 30, kPrinterDpi);
}

std::string safeName(const std::wstring& name) {
    std::string out;
    for (wchar_t c : name) {
        if (out.size() >= 100) break;
        bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
                     c == L'_' || c == L'.';
        out.push_back(plain ? char(c) : '_');
    }
    while (!out.empty() && out.front() == '.') out.erase(out.begin());
    return out.empty() ? "document" : out;
}

// Empty when the default folder cannot be made.
std::filesystem::path pagePath(const PrintJob& job, std::size_t page) {
    // Appended piece by piece: GCC 12 takes `"-" + std::string&&` for an
    // overlapping copy once inlined and warns (-Wrestrict).
    std::string n = "-";
    n += std::to_string(page);
    n += ".png";
    if (job.output) {
        auto p = *job.output;
        return p.parent_path() / (p.stem().string() + n);
    }
    const auto folder = printFolder();
    return folder.empty() ? folder : folder / (safeName(job.docName) + n);
}

// The default folder as this process made it: a directory, not a link,
// ours and closed to everyone else.
bool stillPrivate(const std::filesystem::path& folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0777) == 0700;
}

RECT pageFrame(const DeviceProfile& p) { return {0, 0, p.horzSizeMm() * 100, p.vertSizeMm() * 100}; }

void freshPage(DC& dc) {
    dc.emf = std::make_shared<EmfRecorder>(dc.device, pageFrame(*dc.device), std::wstring());
}

// Renders the recorded page onto white paper at the output resolution.
bool renderPage(DC& dc, const std::filesystem::path& path) {
    const DeviceProfile& p = *dc.device;
    double s = double(outputDpi()) / kPrinterDpi;
    HENHMETAFILE page = makeEnhMetaFile(dc.emf->finish());
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(mem, int(std::lround(p.physWidth * s)), int(std::lround(p.physHeight * s)));
    bool ok = false;
    if (bmp) {
        HGDIOBJ old = SelectObject(mem, bmp);
        RECT paper{0, 0, LONG(std::lround(p.physWidth * s)), LONG(std::lround(p.physHeight * s))};
        FillRect(mem, &paper, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        RECT area{LONG(std::lround(p.offsetX * s)), LONG(std::lround(p.offsetY * s)),
                  LONG(std::lround((p.offsetX + p.horzRes) * s)), LONG(std::lround((p.offsetY + p.vertRes) * s))};
        PlayEnhMetaFile(mem, page, &area);
        SelectObject(mem, old);
        // A folder the caller named may still have to be made; the default
        // one exists (printFolder made it).
        std::error_code ec;
        if (!path.parent_path().empty()) std::filesystem::create_directories(path.parent_path(), ec);
        ok = writePng(bmp, path);
        DeleteObject(bmp);
    }
    DeleteDC(mem);
    DeleteEnhMetaFile(page);
    return ok;
}

std::shared_ptr<DC> printerDC(HDC h) {
    auto dc = getDC(h);
    return dc && dc->print ? dc : nullptr;
}

}  // namespace

}  // namespace kvo::gdi::detail

using namespace kvo::gdi::detail;

namespace kvo::gdi {

std::filesystem::path printFolder() {
    if (auto s = kvo::win::setting("KVO_PRINT_DIR"); s && !s->empty()) return *s;
    // A fixed name in the shared temporary folder could be made first by
    // anyone, with links planted in it: each process makes its own, 0700,
    // under a name nobody can guess (again after a fork, or when it is gone).
    static std::mutex lock;
    static std::filesystem::path made;
    static pid_t madeBy = 0;
    std::lock_guard<std::mutex> guard(lock);
    if (made.empty() || madeBy != ::getpid() || !stillPrivate(made)) {
        std::error_code ec;
        auto tmp = std::filesystem::temp_directory_path(ec);
        std::string name = ((ec ? std::filesystem::path("/tmp") : tmp) / "kvo-print-XXXXXX").string();
        made = ::mkdtemp(name.data()) ? std::filesystem::path(name) : std::filesystem::path();
        madeBy = ::getpid();
    }
    return made;
}

std::vector<std::filesystem::path> printedPages(HDC h) {
    KVO_GDI_LOCK();
    auto dc = printerDC(h);
    return dc ? dc->print->pages : std::vector<std::filesystem::path>{};
}

}  // namespace kvo::gdi

extern "C" {

HDC CreateDCW(LPCWSTR driver, LPCWSTR, LPCWSTR, const void*) {
    KVO_GDI_LOCK();
    if (driver && kvo::win::toUtf8(driver) == "DISPLAY") return CreateCompatibleDC(nullptr);
    auto dc = newMetaDC(printerProfile(), pageFrame(*printerProfile()), std::wstring());
    dc->print = std::make_shared<PrintJob>();
    return static_cast<HDC>(insert(dc));
}

int StartDocW(HDC h, const DOCINFOW* di) {
    KVO_GDI_LOCK();
    static int jobs = 0;
    auto dc = printerDC(h);
    if (!dc || !di || dc->print->inDoc) return SP_ERROR;
    auto& job = *dc->print;
    job = PrintJob{};
    job.inDoc = true;
    job.docName = di->lpszDocName ? di->lpszDocName : L"";
    if (di->lpszOutput && *di->lpszOutput) job.output = std::filesystem::path(kvo::win::toUtf8(di->lpszOutput));
    return ++jobs;
}

int StartPage(HDC h) {
    KVO_GDI_LOCK();
    auto dc = printerDC(h);
    if (!dc || !dc->print->inDoc || dc->print->inPage) return SP_ERROR;
    freshPage(*dc);
    dc->print->inPage = true;
    return 1;
}

int EndPage(HDC h) {
    KVO_GDI_LOCK();
    auto dc = printerDC(h);
    if (!dc || !dc->print->inPage) return SP_ERROR;
    auto& job = *dc->print;
    job.inPage = false;
    auto path = pagePath(job, job.pages.size() + 1);
    bool ok = !path.empty() && renderPage(*dc, path);
    freshPage(*dc);  // drawing between pages is not printed
    if (!ok) return SP_ERROR;
    job.pages.push_back(path);
    return 1;
}

int EndDoc(HDC h) {
    KVO_GDI_LOCK();
    auto dc = printerDC(h);
    if (!dc || !dc->print->inDoc) return SP_ERROR;
    int r = dc->print->inPage ? EndPage(h) : 1;
    dc->print->inDoc = false;
    return r;
}

int AbortDoc(HDC h) {
    KVO_GDI_LOCK();
    auto dc = printerDC(h);
    if (!dc || !dc->print->inDoc) return SP_ERROR;
    dc->print->inDoc = dc->print->inPage = false;
    freshPage(*dc);
    return 1;
}

}  // extern "C"
