/*
 * Opens the USB HID box picked by the configuration, reads it one report at a time and reopens it
 * when a read fails. Open finds the device, stores its lengths and strings through TakeIdentity
 * and then publishes the handle. Read either fetches a report or, while m_bReconnecting is set,
 * makes one Reconnect attempt. The outcome of the reads drives TellLost and TellBack, which inform
 * the watcher. Errors leave through ReportError, which throws, so any clean-up has to come before
 * it. ListBoxes serves both the pipe list and the combo box.
 */
#include "USBHIDPipe.h"

#include <string>

#include "HidDevice.h"
#include "SDKFunctions.h"
#include "afxwin.h"
#include "kvo/win/error.h"
#include "kvobase.h"

namespace {

constexpr int kStringChars = 128;

// `ok` tells a string that could not be read from one that is empty; TakeIdentity needs the
// difference to keep an earlier value.
CString ReadString(int (*call)(HANDLE, LPWSTR, int), HANDLE device, bool* ok) {
    WCHAR buffer[kStringChars] = {};
    *ok = call(device, buffer, kStringChars) != 0;
    return CString(buffer);
}

// The boxes of `config` as address entries.
void ListBoxes(const CUSBHIDPipeConfig& config, CPipeList& list) {
    for (int i = 0;; ++i) {
        WCHAR serial[CUSBHIDPipe::kListSerialChars] = {};
        // A box whose serial number cannot be read still answers 1, so it is listed with an empty
        // key and does not end the loop.
        if (!HidGetSerialNumberAt(i, config.vid, config.pid, config.devname, serial, CUSBHIDPipe::kListSerialChars))
            break;
        CString text;
        text.Format(L"%s:%d (%s)", config.devname.GetString(), i, serial);
        list.Add(new CPipeAddress(CStringA(serial).GetString(), text, 0, i));
    }
}

}  // namespace

// The base class is given the pipe's own m_Config, so later changes to a caller's configuration
// object do not reach the pipe.
CUSBHIDPipe::CUSBHIDPipe(IHIDClock& clock) : m_Clock(clock) { CPipe::SetConfig(&m_Config); }

CUSBHIDPipe::~CUSBHIDPipe() { Close(); }

bool CUSBHIDPipe::SetConfig(CPipeConfig* config) {
    auto* hid = dynamic_cast<CUSBHIDPipeConfig*>(config);
    if (!hid) return false;
    // A caller may hand back the object GetConfig returned; it is then already in place and needs
    // no copy.
    if (hid != &m_Config) m_Config = *hid;
    return CPipe::SetConfig(&m_Config);
}

CUSBHIDPipeConfig& CUSBHIDPipe::RequireConfig() {
    CUSBHIDPipeConfig* config = GetUSBHIDConfig();
    // ReportError throws, so the dereference below is not reached with a null pointer.
    if (!config) ReportError(this, 1, 12, PIPE_ERROR_CONFIG, 0, IDS_PIPE_WRONG_CONFIG);
    return *config;
}

bool CUSBHIDPipe::FillPipeList(CPipeList& list) {
    ListBoxes(RequireConfig(), list);
    return true;
}

bool CUSBHIDPipe::SavePipeList(CKeyNode* node) {
    const CUSBHIDPipeConfig& config = RequireConfig();
    if (!node) {
        KvoAssertFailed(L"CUSBHIDPipe", __LINE__, L"pNode");
        return false;
    }
    CPipeList list;
    ListBoxes(config, list);
    // The box is selected by its serial number: indexes move when boxes come
    // and go.
    const CString wanted = config.GetAddressKey();
    // Stays -1 when the configuration names no box or the named one is not attached.
    long selected = -1;
    for (int i = 0; i < list.GetCount() && !wanted.IsEmpty(); ++i)
        if (CString(list.GetAt(i)->m_strKey.c_str()) == wanted) {
            selected = list.GetAt(i)->m_nValue;
            break;
        }
    return WritePortList(node, list, kUSBHIDPipeType, selected);
}

CString& CUSBHIDPipe::GetAddressText(CString& text) {
    text = RequireConfig().GetAddressKey();
    // Close leaves the serial number in place, so a box of an "any box" configuration can still be
    // named after closing.
    if (text.IsEmpty()) text = GetSerialNumberString();
    return text;
}

namespace {

// A box without an address (any box will do) by what it must be.
CString NameOf(const CUSBHIDPipeConfig& config, const CString& address) {
    if (!address.IsEmpty()) return address;
    CString name;
    if (!config.devname.IsEmpty())
        name.Format(L"\"%s\"", config.devname.GetString());
    else
        name.Format(L"VID 0x%04lX PID 0x%04lX", static_cast<unsigned long>(config.vid),
                    static_cast<unsigned long>(config.pid));
    return name;
}

}  // namespace

CString CUSBHIDPipe::GetBoxName() {
    CString address;
    GetAddressText(address);
    return NameOf(RequireConfig(), address);
}

bool CUSBHIDPipe::Open() {
    // The old handle goes first, so a failure below leaves the pipe closed rather than on the
    // earlier box.
    Close();
    const CUSBHIDPipeConfig& config = RequireConfig();
    // The box looked for: a box opened before under any address is not.
    const CString address = NameOf(config, config.GetAddressKey());
    HANDLE device = HidOpenDeviceBySerial(config.vid, config.pid, config.devname,
                                          config.serialno.IsEmpty() ? nullptr : config.serialno.GetString(), true);
    if (!device) ReportError(this, 1, 12, USBHID_ERROR_NO_DEVICE, 0, IDS_USBHID_NO_DEVICE, address.GetString());
    int output = 0, input = 0, feature = 0;
    if (!HidGetReportLengths(device, &output, &input, &feature)) {
        // Closed before the report, which throws; the handle is not in m_hDevice yet, so Close
        // could not release it later.
        HidCloseDevice(device);
        ReportError(this, 1, 12, USBHID_ERROR_CAPS, 0, IDS_USBHID_CAPS, address.GetString());
    }
    {
        // Nothing of a box opened before may pass for this one's.
        std::lock_guard g(m_IdentityLock);
        m_strManufacturer.Empty();
        m_strSerialNumber.Empty();
        m_dwVersion = 0;
    }
    // The identity is filled in before the handle is published: a thread that sees IsOpen true
    // after this finds the lengths of this box.
    TakeIdentity(device, output, input, feature, config.devname);
    m_hDevice = device;
    m_bReconnecting = false;
    m_bDropTraced = false;
    m_bLossTold = false;
    // Silence is counted from here until the first report arrives.
    m_dLastReportMs = m_Clock.NowMs();
    HidFlushQueue(device);
    return CPipe::Open();
}

void CUSBHIDPipe::TakeIdentity(HANDLE device, int output, int input, int feature, const CString& product) {
    bool ok = false;
    const CString manufacturer = ReadString(HidGetManufacturerString, device, &ok);
    const bool haveManufacturer = ok;
    const CString serial = ReadString(HidGetSerialNumberString, device, &ok);
    const bool haveSerial = ok;
    WORD version = 0;
    const bool haveVersion = HidGetAttributes(device, nullptr, nullptr, &version) != 0;
    // The device is queried before the lock is taken, so threads asking for the identity do not
    // wait for those calls.
    std::lock_guard g(m_IdentityLock);
    m_nOutputLength = output;
    m_nInputLength = input;
    m_nFeatureLength = feature;
    m_strProduct = product;
    // On a reopen, a value that cannot be read keeps what was known. For the serial number this
    // means the next Reconnect still looks for the same box.
    if (haveManufacturer) m_strManufacturer = manufacturer;
    if (haveSerial) m_strSerialNumber = serial;
    if (haveVersion) m_dwVersion = version;
}

bool CUSBHIDPipe::Reconnect() {
    const CUSBHIDPipeConfig& config = RequireConfig();
    // The box that was open, by the serial number it told; the configured one
    // (or any box) only when it told none.
    CString wanted = GetSerialNumberString();
    if (wanted.IsEmpty()) wanted = config.serialno;
    // Opened shared, as in Open, because the old handle is still held during the search and is
    // closed only after a new one is ready.
    HANDLE device = HidOpenDeviceBySerial(config.vid, config.pid, config.devname,
                                          wanted.IsEmpty() ? nullptr : wanted.GetString(), true);
    if (!device) return false;
    int output = 0, input = 0, feature = 0;
    if (!HidGetReportLengths(device, &output, &input, &feature)) {
        HidCloseDevice(device);
        return false;
    }
    // The exchange installs the new handle before the old one is closed, so IsOpen does not turn
    // false in between.
    HidCloseDevice(m_hDevice.exchange(device));
    TakeIdentity(device, output, input, feature, config.devname);
    HidFlushQueue(device);
    return true;
}

void CUSBHIDPipe::ReportLost() {
    const CString address = GetBoxName();
    ReportError(this, 1, 12, USBHID_ERROR_LOST, 0, IDS_USBHID_LOST, address.GetString());
}

bool CUSBHIDPipe::Read(BYTE* buffer, DWORD capacity, DWORD* read) {
    if (read) *read = 0;
    DWORD got = 0;
    if (!IsOpen()) {
        // A closed pipe stays closed: reading it must not reopen a box.
    } else if (m_bReconnecting && m_bAutoReconnect) {
        // Checked before the attempt, and m_dReconnectStart is not moved by failed attempts: after
        // a read that failed at 10000, reads from 18000 on throw without trying again.
        if (m_Clock.ElapsedMs(m_dReconnectStart) >= kReconnectDeadlineMs) ReportLost();
        // The box is back once it reports again (a box that is there but
        // silent is lost all the same).
        if (Reconnect()) {
            m_bReconnecting = false;
            m_dLastReportMs = m_Clock.NowMs();
        } else {
            m_Clock.SleepMs(kReconnectPauseMs);
        }
    } else {
        // Also reached when auto-reconnect is switched off during a reconnection: the old handle
        // is then read again, and a failure ends in ReportLost.
        const DWORD error = HidReadReport(m_hDevice, buffer, capacity, &got, kReadTimeoutMs, nullptr);
        if (error == ERROR_OPERATION_ABORTED) {
            // The time-out. A box silent for many of its report periods is
            // not reopened (that would drop the reports arriving while the
            // handles change over), but its inputs are not followed: a loss
            // until it reports again.
            got = 0;
            // For a box that falls silent, reads of 80 ms time out at about 80, 160 and so on; 480
            // is still below the limit, so the loss is told at about 560 ms.
            if (m_Clock.ElapsedMs(m_dLastReportMs) >= kSilenceLossMs) TellLost();
        } else if (error == 0 || error == ERROR_MORE_DATA) {
            if (!IsWholeReport(buffer, got, error)) {
                // A dropped read leaves m_dLastReportMs alone: only a whole report counts as a
                // sign of life.
                got = 0;
            } else if (got > 0) {
                m_dLastReportMs = m_Clock.NowMs();
                TellBack();
            }
        } else {
            got = 0;
            // Throws before any reconnection state is set; the error takes the place of the
            // watcher's call.
            if (!m_bAutoReconnect) ReportLost();
            m_dReconnectStart = m_Clock.NowMs();
            m_bReconnecting = true;
            TellLost();
        }
    }
    TraceData(PIPE_TRACE_RECEIVED, buffer, got);
    if (read) *read = got;
    return true;
}

void CUSBHIDPipe::TellLost() {
    if (m_bLossTold) return;
    // Set even without a watcher, so one installed during a loss hears only of its end.
    m_bLossTold = true;
    // Loaded once into a local, since another thread may replace the watcher between the test and
    // the call.
    if (IUSBHIDBoxWatcher* watcher = m_pWatcher.load()) watcher->OnBoxLost(GetSerialNumberString());
}

void CUSBHIDPipe::TellBack() {
    if (!m_bLossTold) return;
    m_bLossTold = false;
    if (IUSBHIDBoxWatcher* watcher = m_pWatcher.load()) watcher->OnBoxBack(GetSerialNumberString());
}

bool CUSBHIDPipe::IsWholeReport(const BYTE* buffer, DWORD got, DWORD error) {
    if (got == 0 && error == 0) return true;  // nothing came
    const int length = GetInputReportLength();
    // With an input report length of 9, nine bytes led by 0 pass; eight or ten bytes, or nine led
    // by 1, are dropped.
    if (error == 0 && static_cast<int>(got) == length && buffer[0] == 0) return true;
    ++m_nDroppedReports;
    if (!m_bDropTraced) {
        m_bDropTraced = true;
        CString text;
        if (error == ERROR_MORE_DATA)
            text.Format(L"Input report dropped: longer than %u bytes (a report has %d bytes led by id 0); "
                        L"further ones are only counted",
                        got, length);
        else
            text.Format(L"Input report dropped: %u bytes led by id %u (a report has %d bytes led by id 0); "
                        L"further ones are only counted",
                        got, got ? static_cast<unsigned>(buffer[0]) : 0u, length);
        Trace(text);
        if (IUSBHIDBoxWatcher* watcher = m_pWatcher.load()) watcher->OnReportDropped(GetSerialNumberString(), text);
    }
    return false;
}

bool CUSBHIDPipe::Write(const BYTE* data, DWORD length, DWORD* written) {
    if (written) *written = 0;
    DWORD done = 0;
    // A write that succeeds but transfers fewer bytes than asked counts as failed. The trace below
    // therefore shows only complete writes.
    if (HidWriteReport(m_hDevice, data, length, &done, kWriteTimeoutMs, nullptr) != 0 || done != length)
        ReportError(this, 1, 12, USBHID_ERROR_WRITE, 0, IDS_USBHID_WRITE);
    TraceData(PIPE_TRACE_SENT, data, length);
    if (written) *written = done;
    return true;
}

void CUSBHIDPipe::Close() {
    // Taking the handle out in one step means a repeated Close finds null and does not close it
    // twice.
    HANDLE device = m_hDevice.exchange(nullptr);
    m_bReconnecting = false;
    if (!device) return;
    HidCloseDevice(device);
    {
        std::lock_guard g(m_IdentityLock);
        // Only the lengths are reset. The strings stay for GetAddressText until the next Open
        // empties them.
        m_nOutputLength = m_nInputLength = m_nFeatureLength = 0;
    }
    Trace(L"Closed");
}

bool CUSBHIDPipe::GetReportLengths(int* output, int* input, int* feature) {
    if (!IsOpen()) return false;
    std::lock_guard g(m_IdentityLock);
    if (output) *output = m_nOutputLength;
    if (input) *input = m_nInputLength;
    if (feature) *feature = m_nFeatureLength;
    return true;
}

int CUSBHIDPipe::GetInputReportLength() {
    std::lock_guard g(m_IdentityLock);
    return m_nInputLength;
}

CString CUSBHIDPipe::GetProductString() const {
    std::lock_guard g(m_IdentityLock);
    return m_strProduct;
}

CString CUSBHIDPipe::GetManufacturerString() const {
    std::lock_guard g(m_IdentityLock);
    return m_strManufacturer;
}

CString CUSBHIDPipe::GetSerialNumberString() const {
    std::lock_guard g(m_IdentityLock);
    return m_strSerialNumber;
}

DWORD CUSBHIDPipe::GetVersionNumber() const {
    std::lock_guard g(m_IdentityLock);
    return m_dwVersion;
}

bool FillUSBHIDPortCombo(HWND combo, const CPipeConfig& config) {
    const auto* hid = dynamic_cast<const CUSBHIDPipeConfig*>(&config);
    if (!hid) return false;
    CPipeList list;
    ListBoxes(*hid, list);
    // The ports must be replaced before the combo box is filled, because KvoFillFreePortCombo is
    // given the pipe type and not this list.
    if (!KvoReplaceFreePorts(kUSBHIDPipeType, list)) return false;
    // A configuration without a selected address still names its box.
    CUSBHIDPipeConfig wanted(*hid);
    wanted.m_Address.m_strKey = hid->GetAddressKey();
    return KvoFillFreePortCombo(combo, kUSBHIDPipeType, wanted);
}

bool FillUSBHIDPortCombo(CWnd* combo, const CPipeConfig& config) {
    return FillUSBHIDPortCombo(combo ? combo->GetSafeHwnd() : nullptr, config);
}
