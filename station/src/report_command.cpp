#include "kvo/station/report_command.h"

#include <afxdlgs.h>
#include <afxwin.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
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

std::string errnoText(int error) { return std::generic_category().message(error); }

// The folder the user named for the report, opened once, and a folder of
// the station's own inside it: the module saves its document there and the
// station renames it onto the user's name. Everything after the opening
// goes through the two descriptors: a folder renamed away and replaced by
// a link meanwhile is never written through, nor is a link planted under
// the file's name (a rename replaces it). A folder found as a link is
// refused, as is one that belongs to someone else or that others may write
// into (unless the user forces it), as a run's output folder is.
class ReportFolder {
public:
    ReportFolder(const std::filesystem::path& file, bool force) : m_file(file) {
        const std::filesystem::path parent = m_file.has_parent_path() ? m_file.parent_path() : ".";
        const std::string where = "the output folder " + printable(parent.string());
        m_dirFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_dirFd < 0) {
            const int error = errno;
            // A link at the last part: ELOOP, or ENOTDIR where O_DIRECTORY is checked first.
            struct stat link {};
            if (error == ELOOP || (error == ENOTDIR && ::lstat(parent.c_str(), &link) == 0 && S_ISLNK(link.st_mode)))
                throw ShowFailure(where + " is a symbolic link; name the folder itself");
            if (error == ENOENT) throw ShowFailure(where + " does not exist; make it first, or name another --out");
            if (error == ENOTDIR) throw ShowFailure(where + " is no folder");
            throw ShowFailure("cannot open " + where + ": " + errnoText(error));
        }
        struct stat st {};
        if (::fstat(m_dirFd, &st) != 0) fail("cannot use " + where + ": " + errnoText(errno));
        if (!force)
            if (const std::string why = foreignFolderRefusal(st.st_uid, st.st_mode, where); !why.empty()) fail(why);
        std::random_device random;
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100 && m_privateFd < 0; ++attempt) {
            std::string name = ".station-report-";
            for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
            if (::mkdirat(m_dirFd, name.c_str(), 0700) != 0) {
                if (errno == EEXIST) continue;
                fail("cannot make a folder in " + where + ": " + errnoText(errno));
            }
            m_privateName = name;
            m_privateFd = ::openat(m_dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (m_privateFd < 0) {
                const int error = errno;
                ::unlinkat(m_dirFd, name.c_str(), AT_REMOVEDIR);
                fail("cannot open the folder made in " + where + ": " + errnoText(error));
            }
        }
        if (m_privateFd < 0) fail("cannot make a folder in " + where + ": every name tried exists");
    }
    ~ReportFolder() {
        if (m_privateFd >= 0) {
            // Whatever the module left behind, then the folder itself.
            if (DIR* entries = ::fdopendir(::dup(m_privateFd))) {
                while (const dirent* entry = ::readdir(entries)) {
                    const std::string name = entry->d_name;
                    if (name == "." || name == "..") continue;
                    if (::unlinkat(m_privateFd, name.c_str(), 0) != 0)
                        ::unlinkat(m_privateFd, name.c_str(), AT_REMOVEDIR);
                }
                ::closedir(entries);
            }
            ::close(m_privateFd);
            ::unlinkat(m_dirFd, m_privateName.c_str(), AT_REMOVEDIR);
        }
        if (m_dirFd >= 0) ::close(m_dirFd);
    }
    ReportFolder(const ReportFolder&) = delete;
    ReportFolder& operator=(const ReportFolder&) = delete;

    // Where the module is told to save: the file's name in the station's
    // folder, reached through the station's descriptor of it.
    std::filesystem::path document() const {
        return std::filesystem::path("/proc/self/fd/" + std::to_string(m_privateFd)) / m_file.filename();
    }
    // `text` with every mention of the station's folder made the user's.
    std::string shownText(std::string text) const {
        const std::string own = document().parent_path().string();
        const std::string shown = m_file.parent_path().string();
        for (std::size_t at = text.find(own); at != std::string::npos; at = text.find(own, at + shown.size()))
            text.replace(at, own.size(), shown);
        return text;
    }
    // What the user knows as the folder's `document`: its own name beside the file.
    std::filesystem::path shownAs(const std::filesystem::path& document) const {
        return m_file.parent_path() / document.filename();
    }

    // The saved document `name` replaces what stands under that name in the
    // user's folder; a file it replaces keeps its mode.
    void publish(const std::string& name) const {
        const std::string shown = printable(shownAs(name).string());
        struct stat st {};
        if (::fstatat(m_privateFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size == 0)
            throw ShowFailure("the module wrote no document to " + shown);
        struct stat old {};
        if (::fstatat(m_dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode) &&
            ::fchmodat(m_privateFd, name.c_str(), old.st_mode & 07777, 0) != 0)
            throw ShowFailure("cannot give " + shown + " the mode of the file it replaces: " + errnoText(errno));
        if (::renameat(m_privateFd, name.c_str(), m_dirFd, name.c_str()) != 0)
            throw ShowFailure("cannot write " + shown + ": " + errnoText(errno));
    }
    void publish() const { publish(m_file.filename().string()); }

private:
    [[noreturn]] void fail(const std::string& why) {
        ::close(m_dirFd);
        m_dirFd = -1;
        throw ShowFailure(why);
    }

    std::filesystem::path m_file;
    int m_dirFd = -1;
    int m_privateFd = -1;
    std::string m_privateName;
};

// The dialog's document saved through its own "Save To File", the file
// dialog answered with `file`.
void saveFromMonitorDialog(ShowSession& session, const std::string& window, const std::filesystem::path& file,
                           std::ostream& err) {
    bool saveOffered = false;
    bool fileDialogAnswered = false;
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
            fileDialogAnswered = name && ok && kvo::user::drive::type(name, widen(file.string())) &&
                                 kvo::user::drive::click(ok);
        },
        err);
    if (!saveOffered) throw NotAvailable("the dialog has no \"Save To File\" command");
    if (!fileDialogAnswered) throw ShowFailure("the dialog's file dialog could not be answered");
}

// The document a monitor command saves through the module's file dialog
// straight away, the dialog answered with `file`.
void saveThroughFileDialog(ShowSession& session, const std::string& window, const std::filesystem::path& file,
                           std::ostream& err) {
    bool answered = false;
    runMonitorDialog(
        session, window, std::chrono::milliseconds(200),
        [&](HWND fileDialog) {
            HWND name = GetDlgItem(fileDialog, CFileDialog::kFileNameEdit);
            HWND ok = GetDlgItem(fileDialog, IDOK);
            answered = name && ok && kvo::user::drive::type(name, widen(file.string())) && kvo::user::drive::click(ok);
        },
        nullptr, err);
    if (!answered) throw ShowFailure("the module's file dialog could not be answered");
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
                 const std::string& methodFile, const ReportFolder& folder, std::ostream& out, std::ostream& err) {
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
    // The folder is settled before any instrument is touched.
    std::optional<ReportFolder> folder;
    try {
        folder.emplace(file, options.force);
    } catch (const ShowFailure& error) {
        err << "station: " << printableMessage(error.what()) << "\n";
        return ExitFailure;
    }
    const std::string what = std::string(kindName(options.kind)) + " report";
    return runOnSession(what, *profile, options.instrument, file, out, err, [&](ShowSession& session) {
        if (options.kind == ReportKind::Method) {
            printMethod(session, *classIndex, method.get(), options.methodFile.value_or(""), *folder, out, err);
            return;
        }
        const MonitorDialog* dialog = findMonitorDialog(*profile, kindName(options.kind));
        // What the module says of the document names the station's own folder
        // for it: the user is told the name the document gets.
        std::ostringstream said;
        if (dialog && !dialog->savedAs.empty())
            saveThroughFileDialog(session, kindName(options.kind), folder->document(), said);
        else
            saveFromMonitorDialog(session, kindName(options.kind), folder->document(), said);
        err << folder->shownText(said.str());
        folder->publish();
    });
}

}  // namespace kvo::station
