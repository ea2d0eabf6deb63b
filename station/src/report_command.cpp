#include "kvo/station/report_command.h"

#include <afxdlgs.h>
#include <afxwin.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include "HostPrintInfo.h"
#include "kvo/gdi/print.h"
#include "kvo/station/bstr.h"
#include "kvo/station/commands.h"
#include "kvo/station/event_sinks.h"
#include "kvo/station/hresult_text.h"
#include "kvo/station/method_check.h"
#include "kvo/station/output_folder.h"
#include "kvo/station/run_support.h"
#include "kvo/station/show_command.h"
#include "kvo/station/show_windows.h"
#include "kvo/station/text.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace kvo::station {

namespace {

// The report's "Save To File" command and the file dialog's name field.
constexpr int kSaveToFileCommand = 2074;
// A method report of more pages than this is a runaway print.
constexpr UINT kMaxPages = 100;
// The print type of a method report.
constexpr long kMethodPrint = 0;

struct KindName {
    const char* name;
    ReportKind kind;
};
constexpr KindName kKinds[] = {
    {"info", ReportKind::Info}, {"log", ReportKind::Log}, {"scan", ReportKind::Scan}, {"method", ReportKind::Method}};

ParsedReportOptions usageError(std::string message) { return {std::nullopt, std::move(message)}; }

const char* kindName(ReportKind kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind) return k.name;
    return "?";
}

std::string hr(HRESULT code) { return hresultText(code); }

// The module's boxes since the first `before`: whether one of them tells
// an error (the module's "Saving file failed!", or the framework's report
// of a file error the module let through).
bool errorBoxSince(std::size_t before) {
    const std::vector<kvo::user::MessageBoxRecord> boxes = kvo::user::messageBoxLog();
    for (std::size_t i = before; i < boxes.size(); ++i) {
        const UINT icon = boxes[i].type & 0xF0;
        if (icon == MB_ICONHAND || icon == MB_ICONEXCLAMATION) return true;
    }
    return false;
}

// The dialog's document saved through its own "Save To File", the file
// dialog answered with `file`. Answers whether the module said the save
// failed.
bool saveFromMonitorDialog(ShowSession& session, const std::string& window, const std::filesystem::path& file,
                           std::ostream& err) {
    bool saveOffered = false;
    bool fileDialogAnswered = false;
    std::size_t boxesBefore = 0;
    runMonitorDialog(
        session, window, std::chrono::milliseconds(200),
        [&](HWND dialog) {
            HWND save = GetDlgItem(dialog, kSaveToFileCommand);
            saveOffered = save != nullptr;
            if (save) kvo::user::drive::click(save);
        },
        [&](HWND fileDialog) {
            HWND name = GetDlgItem(fileDialog, CFileDialog::kFileNameEdit);
            HWND ok = GetDlgItem(fileDialog, IDOK);
            boxesBefore = kvo::user::messageBoxLog().size();
            fileDialogAnswered = name && ok && kvo::user::drive::type(name, widen(file.string())) &&
                                 kvo::user::drive::click(ok);
        },
        err);
    if (!saveOffered) throw NotAvailable("the dialog has no \"Save To File\" command");
    if (!fileDialogAnswered) throw ShowFailure("the dialog's file dialog could not be answered");
    return errorBoxSince(boxesBefore);
}

// The document a monitor command saves through the module's file dialog
// straight away, the dialog answered with `file`. Answers whether the
// module said the save failed.
bool saveThroughFileDialog(ShowSession& session, const std::string& window, const std::filesystem::path& file,
                           std::ostream& err) {
    bool answered = false;
    std::size_t boxesBefore = 0;
    runMonitorDialog(
        session, window, std::chrono::milliseconds(200),
        [&](HWND fileDialog) {
            HWND name = GetDlgItem(fileDialog, CFileDialog::kFileNameEdit);
            HWND ok = GetDlgItem(fileDialog, IDOK);
            boxesBefore = kvo::user::messageBoxLog().size();
            answered = name && ok && kvo::user::drive::type(name, widen(file.string())) && kvo::user::drive::click(ok);
        },
        nullptr, err);
    if (!answered) throw ShowFailure("the module's file dialog could not be answered");
    return errorBoxSince(boxesBefore);
}

// "cannot write FILE: REASON" for a document the module could not write whole.
std::string unwrittenText(SaveFolder& folder, const std::filesystem::path& document) {
    const std::string why = folder.whyUnwritten(document.filename().string());
    return "cannot write " + printable(folder.shownAs(document).string()) + ": " +
           (why.empty() ? "the module could not save it whole" : why);
}

const MonitorDialog* findMonitorDialog(const ModelProfile& profile, const std::string& window) {
    for (const MonitorDialog& dialog : profile.monitorDialogs)
        if (dialog.window == window) return &dialog;
    return nullptr;
}

// The module's own check of `node` for the channel, as a run makes it
// before it loads a method: a method the module would refuse to run is not
// printed as if it were one. Remarks of a method that passed are told.
void checkMethod(IKvoBase* object, const std::string& className, BYTE* node, const std::string& methodFile,
                 std::ostream& err) {
    constexpr long channel = 0;
    // Named as a run names it: by the channel's name where it has one.
    Bstr name;
    std::string channelName;
    if (SUCCEEDED(object->GetChannelName(ShowSession::kDevNo, channel, name.out())) && name.get())
        channelName = bstrText(name.get());
    if (channelName.empty()) channelName = className + " 1";
    const ModuleMethodCheck checked = checkMethodWithModule(object, ShowSession::kDevNo, channel, node);
    if (checked.refused()) throw ShowFailure(methodRefusalText(checked, channelName, methodFile));
    if (checked.passedWithRemarks()) err << methodRemarksText(checked, channelName);
}

// One page printer document: the print object of the channel, laid out,
// every page printed, released.
void printMethod(ShowSession& session, std::size_t classIndex, const CKeyNode* method,
                 const std::string& methodFile, SaveFolder& folder, std::ostream& out, std::ostream& err) {
    const std::filesystem::path png = folder.document();
    const SubdeviceClass& cls = session.profile().subdevices[classIndex];
    IKvoBase* object = session.object(classIndex);
    if (!object) throw ShowFailure("the device has no " + cls.name + " channel in its configuration");
    if (method) {
        // A file of one child per subdevice class, as the examples are, or this class's method alone.
        const CKeyNode* own = method->FindChild(widen(cls.name).c_str());
        BYTE* node = reinterpret_cast<BYTE*>(const_cast<CKeyNode*>(own ? own : method));
        checkMethod(object, cls.name, node, methodFile, err);
        const HRESULT set = cls.itf == SubdeviceInterface::Pump
                                ? static_cast<ILC*>(object)->SetMethod(ShowSession::kDevNo, 0, node, -1, 0)
                                : object->SetMethod(ShowSession::kDevNo, 0, node, -1);
        if (FAILED(set)) throw ShowFailure("the module could not load the method of " + cls.name + ": SetMethod " + hr(set));
    }
    IKvoPrint* print = nullptr;
    if (FAILED(object->QueryInterface(IID_IKvoPrint, reinterpret_cast<void**>(&print))) || !print)
        throw NotAvailable("the " + cls.name + " object has no print interface");
    constexpr long dev = ShowSession::kDevNo;
    constexpr long channel = 0;

    // The station's document holds nothing before the print: it starts on page 1.
    CPrintDialog dialog(FALSE);
    dialog.m_pd.nMinPage = 1;
    dialog.m_pd.nMaxPage = 0;
    HostPrintInfo info{};
    info.m_pPD = &dialog;
    info.m_bContinuePrinting = TRUE;
    info.m_nCurPage = 1;
    info.m_nNumPreviewPages = 1;
    info.m_nOffsetPage = 0;
    info.m_lpUserData = nullptr;  // no parent window: the station prints in the background
    const HRESULT created = print->CreatePrint(dev, channel, kMethodPrint, &info);
    if (FAILED(created)) {
        print->Release();
        throw NotAvailable("the module makes no " + cls.name + " method print yet (" + hr(created) + ")");
    }

    HDC hdc = CreateDCW(L"WINSPOOL", L"Page printer", nullptr, nullptr);
    CDC dc;
    dc.Attach(hdc);
    // The station prints in units of 1/96 inch, as on the screen, so that
    // the reports' fixed widths and fonts keep their screen sizes on paper.
    SetMapMode(hdc, MM_ANISOTROPIC);
    SetWindowExtEx(hdc, 96, 96, nullptr);
    SetViewportExtEx(hdc, kvo::gdi::kPrinterDpi, kvo::gdi::kPrinterDpi, nullptr);
    CRect page(0, 0, GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES));
    dc.DPtoLP(&page);
    info.m_rectDraw = page;
    const std::wstring document = widen(session.profile().name + " " + cls.name + " method");
    const std::wstring output = widen(png.string());
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = document.c_str();
    doc.lpszOutput = output.c_str();
    std::string failure;
    bool nothingToPrint = false;
    std::vector<std::filesystem::path> pages;
    // A print that will not prepare has no report of its own to print (the
    // MathDetector's): the report is not available, nothing failed.
    if (FAILED(print->PreparePrinting(dev, channel, &info))) {
        nothingToPrint = true;
    } else if (StartDocW(hdc, &doc) <= 0) {
        failure = "the page printer refused the document";
    } else {
        SIZE minimum{};
        print->GetMinSize(dev, channel, &dc, &info, &minimum);
        print->BeginPrinting(dev, channel, &dc, &info);
        // The print wrote its last page into the dialog's maximum page.
        const UINT last = std::min<UINT>(std::max<UINT>(dialog.m_pd.nMaxPage, 1), kMaxPages);
        for (UINT number = 1; number <= last; ++number) {
            StartPage(hdc);
            info.m_nCurPage = number;
            print->PrintPage(dev, channel, &dc, &info);
            errno = 0;
            // A page the printer could not put on the disk: the report is not whole.
            if (EndPage(hdc) <= 0 && failure.empty()) {
                const int error = errno;
                const std::filesystem::path unwritten =
                    number == 1 ? png : png.parent_path() / (png.stem().string() + "-" + std::to_string(number) +
                                                             png.extension().string());
                failure = error ? "cannot write " + printable(folder.shownAs(unwritten).string()) + ": " +
                                      std::generic_category().message(error)
                                : unwrittenText(folder, unwritten);
            }
        }
        print->EndPrinting(dev, channel, &dc, &info);
        EndDoc(hdc);
        pages = kvo::gdi::printedPages(hdc);
    }
    print->ReleasePrint(dev, channel);
    print->Release();
    dc.Detach();
    DeleteDC(hdc);
    if (nothingToPrint) throw NotAvailable("the " + cls.name + " print has no report to print");
    if (!failure.empty()) throw ShowFailure(failure);
    if (pages.empty()) throw ShowFailure("the " + cls.name + " print drew no page");
    // The first page takes the name asked for; the others keep the printer's
    // (NAME-2.png, ...) beside it.
    std::error_code ec;
    std::filesystem::rename(pages.front(), png, ec);
    if (ec) throw ShowFailure("cannot write " + printable(folder.shownAs(png).string()) + ": " + ec.message());
    folder.publish();
    for (std::size_t i = 1; i < pages.size(); ++i) {
        folder.publish(pages[i].filename().string());
        out << "station: page " << i + 1 << ": " << printable(folder.shownAs(pages[i]).string()) << "\n";
    }
}

}  // namespace

std::string defaultReportFile(const ReportOptions& options) {
    const ModelProfile* profile = findModelProfile(options.model);
    if (options.kind == ReportKind::Method) {
        // Not the name of `show MODEL method`'s photograph of the method pages.
        std::string name = options.model + "-method-report";
        if (!profile || options.subdevice != profile->subdevices.front().shortName) name += "-" + options.subdevice;
        return name + ".png";
    }
    std::string extension = ".rtf";
    const MonitorDialog* dialog = profile ? findMonitorDialog(*profile, kindName(options.kind)) : nullptr;
    if (dialog && !dialog->savedAs.empty()) extension = dialog->savedAs;
    return options.model + "-" + kindName(options.kind) + extension;
}

ParsedReportOptions parseReportOptions(const std::vector<std::string>& args) {
    std::vector<std::string> names;
    for (const KindName& k : kKinds) names.push_back(k.name);
    CommandWords words;
    ReportOptions options;
    const std::string error = parseCommandWords(
        args, "report", "report", names, words, [&](const std::vector<std::string>& all, std::size_t& i) {
            if (all[i] == "--force") {
                options.force = true;
                return std::optional<std::string>("");
            }
            if (optionName(all[i]) != "--method") return std::optional<std::string>();
            const auto text = optionValue(all, i);
            if (!text || text->empty()) return std::optional<std::string>("--method needs a file name");
            options.methodFile = *text;
            return std::optional<std::string>("");
        });
    if (!error.empty()) return usageError(error);
    for (const KindName& k : kKinds)
        if (words.what == k.name) options.kind = k.kind;
    if (words.subdeviceGiven && options.kind != ReportKind::Method)
        return usageError("--subdevice goes with the method report only");
    if (options.methodFile && options.kind != ReportKind::Method)
        return usageError("--method goes with the method report only");
    options.model = words.model;
    options.subdevice = words.subdevice;
    options.out = words.out;
    options.instrument = words.instrument;
    return {options, {}};
}

std::string reportUsageText() {
    return "  report MODEL info|log|scan|method [--subdevice NAME] [--method FILE]\n"
           "      [--out FILE] [--force] [instrument options]\n"
           "                       write the device information report, the device\n"
           "                       logs or a scan as RTF (default ./MODEL-info.rtf,\n"
           "                       ./MODEL-log.rtf, ./MODEL-scan.rtf), or print the\n"
           "                       method report (default ./MODEL-method-report.png,\n"
           "                       ./MODEL-method-report-NAME.png with --subdevice NAME\n"
           "                       other than the model's first; further pages\n"
           "                       FILE-2.png, ...) of the module's method or of\n"
           "                       --method FILE. An UlmarDAD scan is the module's text\n"
           "                       file (./ulmardad-scan.txt). The file's folder must\n"
           "                       exist and be the user's own, closed to others\n"
           "                       (--force takes it anyway); a file replaced keeps\n"
           "                       its mode\n";
}

int runReport(const ReportOptions& options, std::ostream& out, std::ostream& err) {
    const ModelProfile* profile = findModelProfile(options.model);
    const auto classIndex = profile ? findSubdeviceClass(*profile, options.subdevice) : std::nullopt;
    if (!classIndex) {
        err << "station: unknown model or subdevice\n";
        return ExitUsage;
    }
    std::unique_ptr<CKeyNode> method;
    if (options.methodFile) {
        try {
            method = readMethodFile(*options.methodFile, profile->name);
        } catch (const std::runtime_error& error) {
            err << "station: " << printableMessage(error.what()) << "\n";
            return ExitFailure;
        }
    }
    const std::filesystem::path file = std::filesystem::absolute(options.out.value_or(defaultReportFile(options)));
    const std::string what = std::string(kindName(options.kind)) + " report";
    return runOnSession(what, *profile, options.instrument, file, options.force, out, err,
                        [&](ShowSession& session, SaveFolder& folder) {
        if (options.kind == ReportKind::Method) {
            printMethod(session, *classIndex, method.get(), options.methodFile.value_or(""), folder, out, err);
            return;
        }
        const MonitorDialog* dialog = findMonitorDialog(*profile, kindName(options.kind));
        // What the module says of the document names the station's own folder
        // for it: the user is told the name the document gets.
        std::ostringstream said;
        const bool failed =
            dialog && !dialog->savedAs.empty()
                ? saveThroughFileDialog(session, kindName(options.kind), folder.document(), said)
                : saveFromMonitorDialog(session, kindName(options.kind), folder.document(), said);
        err << folder.shownText(said.str());
        // What the module could not save whole replaces none of the user's.
        if (failed) throw ShowFailure(unwrittenText(folder, folder.document()));
        folder.publish();
    });
}

}  // namespace kvo::station
