// CException::ReportError shows its text in a message box, as the framework
// does, while this library is loaded.
#include <afxwin.h>

namespace {

struct ReporterInstaller {
    ReporterInstaller() {
        kvo::win::setExceptionReporter([](const wchar_t* text, UINT type) {
            return AfxMessageBox(text, type);
        });
    }
    ~ReporterInstaller() { kvo::win::setExceptionReporter(nullptr); }
} installer;

}  // namespace
