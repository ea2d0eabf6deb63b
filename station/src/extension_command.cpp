/*
 * Connects the extension that an instrument's device names and shows what it tells the window it
 * is given. parseExtensionOptions turns the arguments into checked options; runExtension opens a
 * session with them, and connectExtension reads the device's text, takes the first class id from
 * it, creates that object and hands it a StationInstrument. That window records the calls and
 * counts its references. Once the extension is disconnected and released, the count must be back
 * where it started, or the command fails.
 */
#include "kvo/station/extension_command.h"

#include <atomic>
#include <cwctype>

#include "COMNoObjectMethods.h"
#include "KvoExtensionHost_h.h"
#include "kvo/station/bstr.h"
#include "kvo/station/commands.h"
#include "kvo/station/hresult_text.h"
#include "kvo/station/run_support.h"
#include "kvo/station/text.h"

namespace kvo::station {

namespace {

// The device text that names the device's extensions.
constexpr long kExtensionText = 117;

// A refused command line is empty options plus the message; success is the reverse, options with
// an empty message.
ParsedExtensionOptions usageError(std::string message) { return {std::nullopt, std::move(message)}; }

// The station's instrument window as an extension sees it: it records what
// the extension tells it and counts the references it hands out.
class StationInstrument : public COMNoObjectMethods<IInstrument> {
public:
    // What one SetExtensionInfo call said. The instance pointer is neither kept nor read: the
    // record holds just whether one was given.
    struct Info {
        std::wstring name;
        long flags = 0, type = 0;
        bool instance = false;
        std::wstring toolbar;
        long toolbarId = 0, largeToolbarId = 0;
    };

    // One pointer answers for all three interfaces. *ppv is cleared before the check, so a refused
    // caller gets null, and the reference added on success is the caller's to release.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IObject) && !IsEqualGUID(riid, IID_IInstrument))
            return E_NOINTERFACE;
        *ppv = static_cast<IInstrument*>(this);
        AddRef();
        return S_OK;
    }
    // The window lives on the station's stack: the count only tells whether
    // every reference came back.
    ULONG AddRef() override { return static_cast<ULONG>(++m_nRefs); }
    ULONG Release() override { return static_cast<ULONG>(--m_nRefs); }
    long references() const { return m_nRefs.load(); }

    HRESULT Close(LONG) override { return E_NOTIMPL; }
    // Each call appends a record, so an extension that reports itself twice is shown twice. The
    // strings stay the caller's and are copied by their BSTR length, which keeps embedded nulls; a
    // null BSTR becomes empty text.
    HRESULT SetExtensionInfo(BSTR name, LONG flags, LONG type, BYTE* instance, BSTR toolbar, LONG toolbarId,
                             LONG largeToolbarId) override {
        Info info;
        info.name = name ? std::wstring(name, ::SysStringLen(name)) : std::wstring();
        info.flags = flags;
        info.type = type;
        info.instance = instance != nullptr;
        info.toolbar = toolbar ? std::wstring(toolbar, ::SysStringLen(toolbar)) : std::wstring();
        info.toolbarId = toolbarId;
        info.largeToolbarId = largeToolbarId;
        m_Infos.push_back(std::move(info));
        return S_OK;
    }
    HRESULT EnableModeless(LONG) override { return E_NOTIMPL; }
    HRESULT GetStatus(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT GetApplication(IUnknown**, LONG) override { return E_NOTIMPL; }
    HRESULT GetFile(BSTR, LONG, IUnknown**) override { return E_NOTIMPL; }
    HRESULT AddCommand(LONG, LONG, LONG, BSTR, BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT RegisterCustomData(BSTR, LONG, LONG, BSTR, BSTR) override { return E_NOTIMPL; }

    const std::vector<Info>& infos() const { return m_Infos; }

private:
    // Starts at 1 for the station's own hold on the window, which is why connectExtension expects
    // 1, not 0, at the end.
    std::atomic<long> m_nRefs{1};
    std::vector<Info> m_Infos;
};

// Used for messages, so a failed conversion yields "?" and does not throw. StringFromCLSID
// allocates the text, and the caller has to free it with CoTaskMemFree.
std::string guidText(REFCLSID clsid) {
    LPOLESTR text = nullptr;
    if (FAILED(StringFromCLSID(clsid, &text)) || !text) return "?";
    const std::string result = narrow(text);
    CoTaskMemFree(text);
    return result;
}

// The device's text 117 through the master's information interface.
std::wstring extensionText(ShowSession& session) {
    IInfo* info = nullptr;
    if (FAILED(session.object(0)->QueryInterface(IID_IInfo, reinterpret_cast<void**>(&info))) || !info)
        throw ShowFailure("the device's object answers no IInfo");
    BSTR text = nullptr;
    const HRESULT hr = info->GetDeviceText(ShowSession::kDevNo, 0, kExtensionText, &text);
    // The interface and the text are both given back before hr is looked at, so the throw below
    // leaks neither.
    info->Release();
    std::wstring result = text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
    ::SysFreeString(text);
    // A success without text passes this test and returns an empty string; connectExtension then
    // finds no class id in it and reports NotAvailable as well.
    if (FAILED(hr)) throw NotAvailable("the device names no extension (text 117: " + hresultText(hr) + ")");
    return result;
}

void connectExtension(ShowSession& session, std::ostream& out) {
    const std::vector<CLSID> classes = extensionClassIds(extensionText(session));
    if (classes.empty()) throw NotAvailable("the device names no extension");
    // Further class ids in the text are ignored: one extension is connected per run.
    const CLSID& clsid = classes.front();
    IExtension* extension = nullptr;
    const HRESULT created = session.module().createInstance(clsid, IID_IExtension, &extension);
    if (FAILED(created) || !extension)
        throw ShowFailure("extension " + guidText(clsid) + " not created: " + hresultText(created));
    out << "extension " << guidText(clsid) << "\n";

    StationInstrument instrument;
    LONG ret = 0;
    // An extension that has done its part may still answer E_NOTIMPL: the
    // station goes by what it told the window.
    const HRESULT connected = extension->OnConnection(&instrument, 0, 0, 0, nullptr, 0, &ret);
    out << "OnConnection: " << hresultText(connected) << "\n";
    // Printed between connection and disconnection, so a record added during OnDisconnection would
    // not be shown.
    for (const StationInstrument::Info& info : instrument.infos())
        out << "extension info: name \"" << narrow(info.name) << "\", flags " << info.flags << ", type " << info.type
            << ", instance " << (info.instance ? "given" : "none") << ", toolbar \"" << narrow(info.toolbar) << "\" "
            << info.toolbarId << "/" << info.largeToolbarId << "\n";
    if (instrument.infos().empty()) out << "extension info: none\n";
    // The result is printed and decides nothing; what can still fail the command from here on is
    // the reference count.
    const HRESULT disconnected = extension->OnDisconnection(0, 0, nullptr);
    out << "OnDisconnection: " << hresultText(disconnected) << "\n";
    // Must come before the count is checked: an extension may hold the window until its own last
    // reference goes.
    extension->Release();
    // Every reference the extension took must have come back.
    if (instrument.references() != 1)
        throw ShowFailure("the extension kept " + std::to_string(instrument.references() - 1) +
                          " reference(s) of the instrument window");
}

}  // namespace

// Splits the text at '|', trims blanks and keeps the items that parse as class ids, in their order
// and with duplicates. "{id}|abc" with a valid id of 38 characters (32 hex digits, 4 hyphens, 2
// braces) gives one entry; "abc" is dropped silently. Empty text gives an empty list.
std::vector<CLSID> extensionClassIds(const std::wstring& text) {
    std::vector<CLSID> ids;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(L'|', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring item = text.substr(start, end - start);
        while (!item.empty() && std::iswspace(item.front())) item.erase(item.begin());
        while (!item.empty() && std::iswspace(item.back())) item.pop_back();
        CLSID clsid{};
        // Only a whole identifier in braces counts.
        if (item.size() == 38 && item.front() == L'{' && item.back() == L'}' &&
            SUCCEEDED(CLSIDFromString(item.c_str(), &clsid)))
            ids.push_back(clsid);
        // Steps past the separator. For the last item end is text.size(), so start becomes size +
        // 1 and the loop ends.
        start = end + 1;
    }
    return ids;
}

// Instrument options and the single model may come in any order. Checks that depend on the model's
// profile wait until the loop is done, because the model may be the last argument.
ParsedExtensionOptions parseExtensionOptions(const std::vector<std::string>& args) {
    ExtensionOptions options;
    // Set before the loop so that a target option can replace it.
    options.instrument.target = RunTarget::Demo;
    bool targetGiven = false, modelGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // No value means the argument is not an instrument option, an empty string that it was
        // taken, and other text is the error to report.
        if (auto taken = takeInstrumentOption(args, i, options.instrument, targetGiven)) {
            if (!taken->empty()) return usageError(*taken);
            continue;
        }
        // A lone "-" is too short to count as an option and goes on as a model name.
        if (arg.size() > 1 && arg[0] == '-') return usageError("unknown extension option " + arg);
        if (modelGiven) return usageError("extension takes a model, not also " + arg);
        options.model = arg;
        modelGiven = true;
    }
    if (!modelGiven) return usageError("extension needs a model (" + modelNames() + ")");
    const ModelProfile* profile = findModelProfile(options.model);
    if (!profile) return usageError("unknown model " + options.model + " (known: " + modelNames() + ")");
    if (std::string error = checkInstrumentOptions(options.instrument, *profile); !error.empty())
        return usageError(error);
    return {options, {}};
}

std::string extensionUsageText() {
    return "  extension MODEL [instrument options]\n"
           "                       connect the module's extension as the data station\n"
           "                       does (the device names it in its text 117) and show\n"
           "                       what it tells the instrument window; demo mode unless\n"
           "                       another target is given\n";
}

// Looks the profile up again because the options carry just the model's name. An unknown model and
// a device without an extension both return ExitUsage; other exceptions return ExitFailure.
int runExtension(const ExtensionOptions& options, std::ostream& out, std::ostream& err) {
    const ModelProfile* profile = findModelProfile(options.model);
    if (!profile) {
        err << "station: unknown model\n";
        return ExitUsage;
    }
    try {
        ShowSession session(*profile, options.instrument, err);
        // Opened before the heading is printed, so a session that fails to open leaves nothing on
        // out.
        session.open();
        out << "station: extension of " << profile->name << " " << printable(onTarget(options.instrument.target, session.describeTarget()))
            << "\n";
        connectExtension(session, out);
        return ExitOk;
    } catch (const NotAvailable& error) {
        err << "station: extension not available: " << printableMessage(error.what()) << "\n";
        return ExitUsage;
    } catch (const std::exception& error) {
        err << "station: " << printableMessage(error.what()) << "\n";
        return ExitFailure;
    }
}

}  // namespace kvo::station
