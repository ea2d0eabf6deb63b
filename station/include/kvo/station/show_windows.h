// The module's windows as the data station opens them: the monitor control
// of a subdevice (hosted, connected through IMonitor::ConnectDevice), the
// method property control (hosted, bound through IBaseProperty and given
// the subdevice's current method), and the modal dialogs behind them, which
// a scripted responder answers.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "KvoHost_h.h"
#include "kvo/station/control_host.h"
#include "kvo/station/show_session.h"

namespace kvo::station {

// A hosted control of one subdevice class. Throws NotAvailable when the
// module does not make the control (or says it implements none), and
// ShowFailure when it refuses the device.
class HostedControl {
public:
    enum class Kind { Monitor, Property };

    HostedControl(ShowSession& session, std::size_t classIndex, Kind kind);
    ~HostedControl();  // takes the control down before the session goes
    HostedControl(const HostedControl&) = delete;
    HostedControl& operator=(const HostedControl&) = delete;

    HWND container() const { return m_host ? m_host->containerWindow() : nullptr; }
    HWND window() const { return m_host ? m_host->controlWindow() : nullptr; }
    SIZE size() const { return m_size; }

private:
    void hostMonitor(ShowSession& session, const SubdeviceClass& cls);
    void hostProperty(ShowSession& session, std::size_t classIndex, const SubdeviceClass& cls);
    void place(IUnknown* control, SIZE fallback);
    void takeDown();

    std::unique_ptr<ControlHost> m_host;
    IMonitor* m_monitor = nullptr;
    IBaseProperty* m_property = nullptr;
    SIZE m_size{};
};

// Runs `open` (which brings a modal dialog up) with a responder that runs
// `whileUp` on the dialog once it is up and then cancels it, unless
// `whileUp` ended it. Nested dialogs that `whileUp` opens go to `nested`
// (null: cancelled). Message boxes answer their default button and are
// logged to `err`. Answers open's result; throws NotAvailable naming `what`
// when no dialog came up and open failed.
HRESULT runModal(const std::string& what, const std::function<HRESULT()>& open,
                 const std::function<void(HWND dialog)>& whileUp,
                 const std::function<void(HWND dialog)>& nested, std::ostream& err);

// A device dialog of the model's monitorDialogs ("info", "log", "scan") as a
// user opens it: the master's monitor panel hosted, left `settle` to refresh,
// and the dialog's command clicked; the dialog then goes through runModal.
// Throws NotAvailable for a window the model's panel does not open.
HRESULT runMonitorDialog(ShowSession& session, const std::string& window, std::chrono::milliseconds settle,
                         const std::function<void(HWND dialog)>& whileUp,
                         const std::function<void(HWND dialog)>& nested, std::ostream& err);

// Writes the window as a PNG into the folder's document and puts it in
// place; throws ShowFailure (OutputFolderError) when it cannot.
void writeSnapshot(HWND window, SaveFolder& folder);

}  // namespace kvo::station
