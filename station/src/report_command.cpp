#include "kvo/station/report_command.h"

#include <afxdlgs.h>
#include <afxwin.h>

#include "HostPrintInfo.h"
#include "kvo/gdi/print.h"
#include "kvo/station/commands.h"
#include "kvo/station/hresult_text.h"
#include "kvo/station/show_command.h"
#include "kvo/station/show_windows.h"
#include "kvo/station/text.h"
#include "kvo/user/drive.h"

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
constexpr KindName kKinds[] = {{"info", ReportKind::Info}, {"log", ReportKind::Log}, {"method", ReportKind::Method}};

ParsedReportOptions usageError(std::string message) { return {std::nullopt, std::move(message)}; }

const char* kindName(ReportKind kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind) return k.name;
    return "?";
}

std::string hr(HRESULT code) { return hresultText(code); }

// The dialog's document saved through its own "Save To File", the file
// dialog answered with `file`.
void saveFromMonitorDialog(ShowSession& session, std::size_t classIndex, bool info, const std::filesystem::path& file,
                           std::ostream& err) {
    HostedControl monitor(session, classIndex, HostedControl::Kind::Monitor);
    ShowSession::pumpFor(std::chrono::milliseconds(200));
    const int command = info ? kMonitorInfoCommand : kMonitorLogCommand;
    HWND button = kvo::user::drive::findById(monitor.window(), command);
    if (!button) throw NotAvailable(std::string("the monitor panel has no ") + (info ? "Info" : "Log") + " command yet");
    std::error_code ec;
    // The file dialog would ask before overwriting; the station was told to write it.
    std::filesystem::remove(file, ec);
    bool saveOffered = false;
    bool fileDialogAnswered = false;
    runModal(
        info ? "device information dialog" : "device log dialog",
        [&] { return kvo::user::drive::click(button) ? S_OK : E_ACCESSDENIED; },
        [&](HWND dialog) {
            HWND save = GetDlgItem(dialog, kSaveToFileCommand);
            saveOffered = save != nullptr;
            if (save) kvo::user::drive::click(save);
        },
        [&](HWND fileDialog) {
            HWND name = GetDlgItem(fileDialog, CFileDialog::kFileNameEdit);
            HWND ok = GetDlgItem(fileDialog, IDOK);
            fileDialogAnswered = name && ok && kvo::user::drive::type(name, widen(file.string())) &&
                                 kvo::user::drive::click(ok);
        },
        err);
    if (!saveOffered) throw NotAvailable("the dialog has no \"Save To File\" command yet");
    if (!fileDialogAnswered) throw ShowFailure("the dialog's file dialog could not be answered");
    if (!std::filesystem::exists(file, ec) || std::filesystem::file_size(file, ec) == 0)
        throw ShowFailure("the module wrote no document to " + file.string());
}

// One page printer document: the print object of the channel, laid out,
// every page printed, released.
void printMethod(ShowSession& session, std::size_t classIndex, const std::filesystem::path& png, std::ostream& out) {
    const SubdeviceClass& cls = session.profile().subdevices[classIndex];
    IKvoBase* object = session.object(classIndex);
    if (!object) throw ShowFailure("the device has no " + cls.name + " channel in its configuration");
    IKvoPrint* print = nullptr;
    if (FAILED(object->QueryInterface(IID_IKvoPrint, reinterpret_cast<void**>(&print))) || !print)
        throw NotAvailable("the " + cls.name + " object has no print interface");
    constexpr long dev = ShowSession::kDevNo;
    constexpr long channel = 0;

    CPrintDialog dialog(FALSE);
    dialog.m_pd.nMinPage = 1;
    dialog.m_pd.nMaxPage = 0xFFFF;  // unknown until the print lays its pages out
    HostPrintInfo info{};
    info.m_pPD = &dialog;
    info.m_bContinuePrinting = TRUE;
    info.m_nCurPage = 1;
    info.m_nNumPreviewPages = 1;
    info.m_lpUserData = nullptr;  // no parent window: the station prints in the background
    const HRESULT created = print->CreatePrint(dev, channel, kMethodPrint, &info);
    if (FAILED(created)) {
        print->Release();
        throw NotAvailable("the module makes no " + cls.name + " method print yet (" + hr(created) + ")");
    }

    HDC hdc = CreateDCW(L"WINSPOOL", L"Page printer", nullptr, nullptr);
    CDC dc;
    dc.Attach(hdc);
    const std::wstring document = widen(session.profile().name + " " + cls.name + " method");
    const std::wstring output = widen(png.string());
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = document.c_str();
    doc.lpszOutput = output.c_str();
    std::string failure;
    std::vector<std::filesystem::path> pages;
    if (FAILED(print->PreparePrinting(dev, channel, &info))) {
        failure = "the " + cls.name + " print refused to prepare its report";
    } else if (StartDocW(hdc, &doc) <= 0) {
        failure = "the page printer refused the document";
    } else {
        print->BeginPrinting(dev, channel, &dc, &info);
        UINT last = dialog.m_pd.nMaxPage;
        if (last == 0xFFFF) print->GetLastPage(dev, channel, &last);
        last = std::min<UINT>(std::max<UINT>(last, 1), kMaxPages);
        info.m_rectDraw = {0, 0, GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES)};
        for (UINT page = 1; page <= last && info.m_bContinuePrinting; ++page) {
            StartPage(hdc);
            info.m_nCurPage = page;
            print->PrintPage(dev, channel, &dc, &info);
            EndPage(hdc);
        }
        print->EndPrinting(dev, channel, &dc, &info);
        EndDoc(hdc);
        pages = kvo::gdi::printedPages(hdc);
    }
    print->ReleasePrint(dev, channel);
    print->Release();
    dc.Detach();
    DeleteDC(hdc);
    if (!failure.empty()) throw ShowFailure(failure);
    if (pages.empty()) throw ShowFailure("the " + cls.name + " print drew no page");
    // The first page takes the name asked for; the others keep the printer's.
    std::error_code ec;
    std::filesystem::rename(pages.front(), png, ec);
    if (ec) throw ShowFailure("cannot write " + png.string() + ": " + ec.message());
    for (std::size_t i = 1; i < pages.size(); ++i) out << "station: page " << i + 1 << ": " << pages[i].string() << "\n";
}

}  // namespace

std::string defaultReportFile(const ReportOptions& options) {
    return options.model + "-" + kindName(options.kind) + (options.kind == ReportKind::Method ? ".png" : ".rtf");
}

ParsedReportOptions parseReportOptions(const std::vector<std::string>& args) {
    ReportOptions options;
    bool targetGiven = false, modelGiven = false, kindGiven = false, subdeviceGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (auto taken = takeInstrumentOption(args, i, options.instrument, targetGiven)) {
            if (!taken->empty()) return usageError(*taken);
            continue;
        }
        const std::string name = optionName(arg);
        if (name == "--out") {
            const auto text = optionValue(args, i);
            if (!text || text->empty()) return usageError("--out needs a file name");
            options.out = *text;
        } else if (name == "--subdevice") {
            const auto text = optionValue(args, i);
            if (!text || text->empty()) return usageError("--subdevice needs a name");
            options.subdevice = *text;
            subdeviceGiven = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown report option " + arg);
        } else if (!modelGiven) {
            options.model = arg;
            modelGiven = true;
        } else if (!kindGiven) {
            bool known = false;
            for (const KindName& k : kKinds)
                if (arg == k.name) options.kind = k.kind, known = true;
            if (!known) return usageError("unknown report " + arg + " (reports: info, log, method)");
            kindGiven = true;
        } else {
            return usageError("report takes a model and a report, not also " + arg);
        }
    }
    if (!modelGiven) return usageError("report needs a model (" + modelNames() + ") and a report");
    const ModelProfile* profile = findModelProfile(options.model);
    if (!profile) return usageError("unknown model " + options.model + " (known: " + modelNames() + ")");
    if (!kindGiven) return usageError("report needs a report (info, log, method)");
    if (!findSubdeviceClass(*profile, options.subdevice))
        return usageError("unknown subdevice " + options.subdevice + " (" + subdeviceNames(*profile) + ")");
    if (subdeviceGiven && options.kind != ReportKind::Method)
        return usageError("--subdevice goes with the method report only");
    if (std::string error = checkInstrumentOptions(options.instrument, *profile); !error.empty())
        return usageError(error);
    return {options, {}};
}

std::string reportUsageText() {
    return "  report MODEL info|log|method [--subdevice NAME] [--out FILE]\n"
           "      [instrument options]\n"
           "                       write the device information report or the device\n"
           "                       logs as RTF (default ./MODEL-info.rtf, ./MODEL-log.rtf),\n"
           "                       or print the method report (default\n"
           "                       ./MODEL-method.png; further pages NAME-2.png, ...)\n";
}

int runReport(const ReportOptions& options, std::ostream& out, std::ostream& err) {
    const ModelProfile* profile = findModelProfile(options.model);
    const auto classIndex = profile ? findSubdeviceClass(*profile, options.subdevice) : std::nullopt;
    if (!classIndex) {
        err << "station: unknown model or subdevice\n";
        return ExitUsage;
    }
    const std::filesystem::path file = std::filesystem::absolute(options.out.value_or(defaultReportFile(options)));
    const std::string what = std::string(kindName(options.kind)) + " report";
    try {
        std::error_code ec;
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
        ShowSession session(*profile, options.instrument, err);
        session.open();
        if (options.kind == ReportKind::Method) printMethod(session, *classIndex, file, out);
        else saveFromMonitorDialog(session, *classIndex, options.kind == ReportKind::Info, file, err);
        out << "station: " << what << " of " << profile->name << " on " << session.describeTarget() << " written to "
            << file.string() << "\n";
        return ExitOk;
    } catch (const NotAvailable& error) {
        err << "station: " << what << " not available: " << error.what() << "\n";
        return ExitUsage;
    } catch (const std::exception& error) {
        err << "station: " << error.what() << "\n";
        return ExitFailure;
    }
}

}  // namespace kvo::station
