#include "kvo/station/show_windows.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

#include <ocidl.h>
#include <olectl.h>

#include "KeyNode.h"
#include "kvo/station/hresult_text.h"
#include "kvo/station/text.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace kvo::station {

namespace {

// The station's window background, which the controls take as ambient colour.
constexpr COLORREF kBackColor = RGB(240, 240, 240);
// When a control can tell no size of its own.
constexpr SIZE kFallbackSize{640, 480};
// Controls larger than this are cut: the snapshot stays a sensible picture.
constexpr LONG kMaxSide = 4000;
constexpr long kHimetricPerInch = 2540;
constexpr long kPixelsPerInch = 96;

std::string hr(HRESULT code) { return hresultText(code); }

bool notMade(HRESULT result) {
    return result == CLASS_E_CLASSNOTAVAILABLE || result == REGDB_E_CLASSNOTREG || result == E_NOINTERFACE;
}

SIZE clampSize(LONG width, LONG height, SIZE fallback) {
    if (width <= 0 || height <= 0) return fallback;
    return {std::min(width, kMaxSide), std::min(height, kMaxSide)};
}

}  // namespace

HostedControl::HostedControl(ShowSession& session, std::size_t classIndex, Kind kind) {
    const SubdeviceClass& cls = session.profile().subdevices.at(classIndex);
    if (!session.object(classIndex))
        throw ShowFailure("the device has no " + cls.name + " channel in its configuration");
    try {
        if (kind == Kind::Monitor) hostMonitor(session, cls);
        else hostProperty(session, classIndex, cls);
    } catch (...) {
        // No destructor runs for a constructor that throws: a control kept
        // here would keep the module from unloading.
        takeDown();
        throw;
    }
}

HostedControl::~HostedControl() { takeDown(); }

void HostedControl::takeDown() {
    if (m_host) m_host->close();
    if (m_monitor) m_monitor->Release();
    if (m_property) m_property->Release();
    m_monitor = nullptr;
    m_property = nullptr;
    m_host.reset();
}

void HostedControl::place(IUnknown* control, SIZE size) {
    m_size = size;
    m_host = std::make_unique<ControlHost>(kBackColor, RECT{0, 0, size.cx, size.cy}, size);
    const HRESULT hosted = m_host->host(control);
    if (FAILED(hosted)) throw ShowFailure("the control could not be activated in the station's window: " + hr(hosted));
}

void HostedControl::hostMonitor(ShowSession& session, const SubdeviceClass& cls) {
    const HRESULT made = session.module().createInstance(cls.monitorClsid, IID_IMonitor, &m_monitor);
    if (notMade(made) || (SUCCEEDED(made) && !m_monitor))
        throw NotAvailable("the " + session.profile().name + " module has no " + cls.name + " monitor yet (" +
                           hr(made) + ")");
    if (FAILED(made)) throw ShowFailure("cannot create the " + cls.name + " monitor: " + hr(made));
    if (FAILED(m_monitor->get_Implemented()))
        throw NotAvailable("the " + cls.name + " offers no monitor (the module says it implements none)");
    LONG height = 0, width = 0;
    SIZE size = kFallbackSize;
    if (SUCCEEDED(m_monitor->GetWindowSize(&height, &width))) size = clampSize(width, height, kFallbackSize);
    place(m_monitor, size);
    const HRESULT connected = m_monitor->ConnectDevice(ShowSession::kDevNo, 0);
    if (FAILED(connected)) throw ShowFailure("the " + cls.name + " monitor refused the device: " + hr(connected));
    m_monitor->TurnOn();
}

void HostedControl::hostProperty(ShowSession& session, std::size_t classIndex, const SubdeviceClass& cls) {
    const IID& itf = cls.itf == SubdeviceInterface::Detector   ? IID_IDetectorProperty
                     : cls.itf == SubdeviceInterface::Spectral ? IID_IPDAProperty
                     : cls.itf == SubdeviceInterface::Pump     ? IID_ILCProperty
                     : cls.itf == SubdeviceInterface::Thermostat ? IID_IThermostatProperty
                     : cls.itf == SubdeviceInterface::Auxiliary  ? IID_IAuxiliaryProperty
                                                               : IID_IFRCProperty;
    // Every kind interface begins with IBaseProperty's table (a collector's
    // adds only the old-method entry).
    const HRESULT made = session.module().createInstance(cls.propertyClsid, itf, &m_property);
    if (notMade(made) || (SUCCEEDED(made) && !m_property))
        throw NotAvailable("the " + session.profile().name + " module has no " + cls.name +
                           " method pages yet (" + hr(made) + ")");
    if (FAILED(made)) throw ShowFailure("cannot create the " + cls.name + " property control: " + hr(made));
    if (FAILED(m_property->get_Implemented()))
        throw NotAvailable("the " + cls.name + " offers no method pages (the module says it implements none)");

    SIZE size = kFallbackSize;
    IOleObject* ole = nullptr;
    if (SUCCEEDED(m_property->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole))) && ole) {
        SIZEL extent{};
        if (SUCCEEDED(ole->GetExtent(DVASPECT_CONTENT, &extent)))
            size = clampSize(static_cast<LONG>(extent.cx * kPixelsPerInch / kHimetricPerInch),
                             static_cast<LONG>(extent.cy * kPixelsPerInch / kHimetricPerInch), kFallbackSize);
        ole->Release();
    }
    place(m_property, size);

    // Bound to the channel first, so that the pages see the device's
    // configuration; then the subdevice's current method.
    const HRESULT bound = m_property->put_Device(ShowSession::kDevNo, 0, nullptr);
    if (FAILED(bound)) throw ShowFailure("the " + cls.name + " property control refused the device: " + hr(bound));
    CKeyNode method(L"Method");
    LONG count = -1;
    IKvoBase* object = session.object(classIndex);
    // A pump channel gives its method only through ILC, as the pump's
    // property control takes it: the specific part and the gradient side by side.
    const HRESULT got =
        cls.itf == SubdeviceInterface::Pump
            ? static_cast<ILC*>(object)->GetMethod(ShowSession::kDevNo, 0, reinterpret_cast<BYTE*>(&method), &count, 0)
            : object->GetMethod(ShowSession::kDevNo, 0, reinterpret_cast<BYTE*>(&method), &count);
    if (FAILED(got)) throw ShowFailure("GetMethod of the " + cls.name + " channel: " + hr(got));
    const HRESULT set = m_property->SetMethod(reinterpret_cast<BYTE*>(&method), -1);
    if (FAILED(set)) throw ShowFailure("the " + cls.name + " property control refused the method: " + hr(set));
}

HRESULT runModal(const std::string& what, const std::function<HRESULT()>& open,
                 const std::function<void(HWND dialog)>& whileUp, const std::function<void(HWND dialog)>& nested,
                 std::ostream& err) {
    bool cameUp = false;
    kvo::user::clearMessageBoxLog();
    HRESULT result = E_FAIL;
    // What whileUp threw (a picture that could not be written) would end in
    // the module's call that opened the dialog, as its failure code: kept,
    // and thrown once the dialog is closed.
    std::exception_ptr failed;
    {
        kvo::user::drive::Script script;
        script.dialog([&](HWND dialog) {
            cameUp = true;
            try {
                whileUp(dialog);
            } catch (...) {
                failed = std::current_exception();
            }
            // A dialog that whileUp ended is hidden until its loop returns:
            // cancelling it then would overwrite its answer.
            if (!IsWindow(dialog) || !kvo::user::drive::isVisible(dialog)) return;
            // Cancel as the user's Escape would: the dialog's own handler
            // decides what closing means.
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            if (cancel && kvo::user::drive::click(cancel)) return;
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        });
        if (nested) script.dialog(nested);
        result = open();
        // A message box is told once, with its caption, from the log below.
        for (const std::wstring& unexpected : script.unexpected())
            if (unexpected.rfind(L"message box: ", 0) != 0)
                err << "station: cancelled an unexpected window: " << printable(unexpected) << "\n";
    }
    for (const kvo::user::MessageBoxRecord& box : kvo::user::messageBoxLog())
        err << "station: message box \"" << printable(box.caption) << "\": " << printableMessage(narrow(box.text)) << "\n";
    if (failed) std::rethrow_exception(failed);
    if (!cameUp) {
        if (FAILED(result)) throw NotAvailable("the module shows no " + what + " (" + hr(result) + ")");
        throw ShowFailure("no " + what + " came up");
    }
    return result;
}

HRESULT runMonitorDialog(ShowSession& session, const std::string& window, std::chrono::milliseconds settle,
                         const std::function<void(HWND dialog)>& whileUp,
                         const std::function<void(HWND dialog)>& nested, std::ostream& err) {
    const ModelProfile& profile = session.profile();
    const auto dialog = std::find_if(profile.monitorDialogs.begin(), profile.monitorDialogs.end(),
                                     [&](const MonitorDialog& d) { return d.window == window; });
    if (dialog == profile.monitorDialogs.end())
        throw NotAvailable("the " + profile.name + " monitor panel opens no " + window + " dialog");
    HostedControl monitor(session, 0, HostedControl::Kind::Monitor);
    ShowSession::pumpFor(settle);
    HWND button = kvo::user::drive::findById(monitor.window(), dialog->command);
    if (!button) throw NotAvailable("the monitor panel has no command for the " + dialog->what);
    return runModal(
        dialog->what,
        [&]() -> HRESULT {
            if (!kvo::user::drive::click(button))
                throw ShowFailure("the monitor panel's command for the " + dialog->what + " is disabled");
            return S_OK;
        },
        whileUp, nested, err);
}

void writeSnapshot(HWND window, SaveFolder& folder) {
    const std::filesystem::path png = folder.document();
    errno = 0;
    if (!kvo::user::snapshot(window, png)) {
        // The file's own reason where the system gave one (a read-only or full disk).
        const int error = errno;
        throw ShowFailure("cannot write " + printable(folder.shownAs(png).string()) +
                          (error ? ": " + std::generic_category().message(error) : std::string()));
    }
    folder.publish();
}

}  // namespace kvo::station
