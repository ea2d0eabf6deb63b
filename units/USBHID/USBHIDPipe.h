// CUSBHIDPipe: the pipe to a USB HID signal box. It opens the box its
// configuration names (ids, product string, serial number or any box), reads
// one input report per read (80 ms at most) and reopens a box that went away
// by itself: while the box is gone every read returns nothing and tries to
// reopen it (pausing 500 ms after a failed attempt); only when 8000 ms pass
// without success does a read report error 1003, and every read after it,
// until the pipe is closed and opened again.
//
// A reopened box is the one that was open: the serial number read at open is
// the one looked for (a box without one: the configured serial number, or any
// box when none is configured).
//
// A read hands over one whole input report or nothing. What the box sends of
// another length than its input report length, or led by another id than 0,
// is dropped: counted, traced once per open, and nothing else is lost, so the
// frame search over the received bytes stays on report boundaries.
//
// A read that times out when the box has sent nothing for kSilenceLossMs
// (fifty of its 10 ms report periods: a box that is there sends on its own;
// shorter silences are a stalled sender, not a lost box) is a loss for the
// watcher, though the box is not reopened.
// Only a failed read (the system reports the device gone, the handle broken)
// starts the reconnection; reopening on every quiet spell would drop the
// reports that arrive while the handles change over.
//
// Failures go through CPipe::ReportError (it throws): 1047 without a USB HID
// configuration, 1000 no matching box, 1004 capabilities unreadable, 1002
// write refused, 1003 box lost.
//
// Threads: the runtime's receive thread reads (and reconnects); opening and
// closing come from its connection handling, never beside a read. The
// identity (strings, version, report lengths) is kept under a lock of its own
// and the handle in an atomic, so other threads may ask for them at any time.
#pragma once

#include <atomic>
#include <mutex>

#include "HIDClock.h"
#include "Pipe.h"
#include "USBHIDPipeConfig.h"

// Error codes and the runtime's messages that go with them (the open and loss
// messages take the pipe's address text).
enum : LONG {
    USBHID_ERROR_NO_DEVICE = 1000,
    USBHID_ERROR_WRITE = 1002,
    USBHID_ERROR_LOST = 1003,
    USBHID_ERROR_CAPS = 1004,
    // Not thrown: what a watcher may report of a dropped read.
    USBHID_ERROR_REPORT = 1005,
};
enum : UINT {
    IDS_USBHID_NO_DEVICE = 1000,
    IDS_USBHID_WRITE = 1002,
    IDS_USBHID_LOST = 1003,
    IDS_USBHID_CAPS = 1004,
};

// Who is told when the open box goes away or falls silent (a read that
// timed out or failed) and when it is back (its next whole report): the pipe
// reopens it by itself, so nothing else would show the gap. Each loss is
// told once, and its end once. Called on the reading thread, from inside
// Read, with the box's serial number.
class IUSBHIDBoxWatcher {
public:
    virtual ~IUSBHIDBoxWatcher() = default;
    virtual void OnBoxLost(const CString& serialNumber) = 0;
    virtual void OnBoxBack(const CString& serialNumber) = 0;
    // The first read of an open that was no whole report, in words (the
    // pipe's trace line); the later ones are only counted.
    virtual void OnReportDropped(const CString& serialNumber, const CString& what) {}
};

class CUSBHIDPipe : public CPipe {
public:
    static constexpr DWORD kReadTimeoutMs = 80;
    static constexpr DWORD kWriteTimeoutMs = 1000;
    static constexpr DWORD kReconnectPauseMs = 500;
    static constexpr double kReconnectDeadlineMs = 8000.0;
    // Silence after which a box that is still open counts as lost.
    static constexpr double kSilenceLossMs = 500.0;
    // Characters of a serial number in the box list.
    static constexpr int kListSerialChars = 64;

    // The clock measures the reconnection deadline and pauses; it must
    // outlive the pipe.
    explicit CUSBHIDPipe(IHIDClock& clock = HiResClock());
    ~CUSBHIDPipe() override;

    CPipeConfig* GetConfig() override { return m_pConfig; }
    // Takes a copy of a USB HID configuration; false (nothing changed) for
    // any other kind.
    bool SetConfig(CPipeConfig* config) override;
    // The attached boxes the configuration matches, in enumeration order:
    // key = serial number, text "<devname>:<index> (<serial number>)",
    // value = index. Stops at the first index without a box.
    bool FillPipeList(CPipeList& list) override;
    // That list under the pipe type "USBHID", the configuration's box
    // selected; an assertion and false for a null node.
    bool SavePipeList(CKeyNode* node) override;
    bool Write(const BYTE* data, DWORD length, DWORD* written) override;
    // Always true with at most one whole report; reports only 1003 (see
    // above).
    bool Read(BYTE* buffer, DWORD capacity, DWORD* read) override;
    LONG_PTR GetHandleValue() override { return -1; }
    bool Open() override;
    bool IsOpen() override { return m_hDevice.load() != nullptr; }
    void Close() override;
    // The configuration's address key: the box's serial number; for a
    // configuration of any box, the serial number of the box that was opened
    // (empty before one was).
    CString& GetAddressText(CString& text) override;
    int GetType() override { return PIPE_TYPE_HID; }
    CString GetTypeName() const override { return CString(kUSBHIDPipeType); }
    // Lengths of the open box (report-id byte included); false while closed.
    bool GetReportLengths(int* output, int* input, int* feature) override;
    // The frame size of the report layer; 0 while closed.
    int GetInputReportLength() override;

    // The box's identity as read at open (or the last reopen). The product
    // string is the configured one the box matched.
    CString GetProductString() const;
    CString GetManufacturerString() const;
    CString GetSerialNumberString() const;
    DWORD GetVersionNumber() const;

    // The watcher (null: none) must outlive the pipe or be replaced first;
    // any thread may set it.
    void SetBoxWatcher(IUSBHIDBoxWatcher* watcher) { m_pWatcher.store(watcher); }
    void SetAutoReconnect(bool on) { m_bAutoReconnect = on; }
    bool GetAutoReconnect() const { return m_bAutoReconnect; }
    bool IsReconnecting() const { return m_bReconnecting.load(); }
    // Reads dropped as no whole report since the pipe was made.
    unsigned long GetDroppedReports() const { return m_nDroppedReports.load(); }

    CUSBHIDPipeConfig* GetUSBHIDConfig() { return dynamic_cast<CUSBHIDPipeConfig*>(GetConfig()); }
    // The box as the user is told of it: its address text, else the product
    // it must be ("RILOHID"), else its ids ("VID 0x.... PID 0x....").
    CString GetBoxName();

private:
    // The configuration, or the report of a missing one (never returns then).
    CUSBHIDPipeConfig& RequireConfig();
    // Reopens the box; false leaves the old handle as it is.
    bool Reconnect();
    // Lengths, strings and version of `device` (it has readable lengths).
    void TakeIdentity(HANDLE device, int output, int input, int feature, const CString& product);
    [[noreturn]] void ReportLost();
    // The watcher hears of a loss once and of its end once.
    void TellLost();
    void TellBack();
    // Whether the `got` bytes read (`error` the read's result) are one whole
    // report; counts and traces what is not.
    bool IsWholeReport(const BYTE* buffer, DWORD got, DWORD error);

    IHIDClock& m_Clock;
    std::atomic<HANDLE> m_hDevice{nullptr};
    mutable std::mutex m_IdentityLock;
    int m_nOutputLength = 0;
    int m_nInputLength = 0;
    int m_nFeatureLength = 0;
    CString m_strProduct;
    CString m_strManufacturer;
    CString m_strSerialNumber;
    DWORD m_dwVersion = 0;
    std::atomic<bool> m_bReconnecting{false};
    std::atomic<unsigned long> m_nDroppedReports{0};
    std::atomic<IUSBHIDBoxWatcher*> m_pWatcher{nullptr};
    bool m_bDropTraced = false;  // receive thread; reset at open
    bool m_bLossTold = false;    // receive thread; reset at open
    double m_dLastReportMs = 0.0;  // receive thread: the last whole report (or open, reopen)
    double m_dReconnectStart = 0.0;
    CUSBHIDPipeConfig m_Config;
    bool m_bAutoReconnect = true;
};

class CWnd;

// Lists the boxes `config` matches into the module's free ports under
// "USBHID" and fills the combo box from them, selecting the configured box:
// true when it is listed. False for a configuration of another kind.
bool FillUSBHIDPortCombo(HWND combo, const CPipeConfig& config);
bool FillUSBHIDPortCombo(CWnd* combo, const CPipeConfig& config);
