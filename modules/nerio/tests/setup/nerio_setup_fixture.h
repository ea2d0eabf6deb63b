// The Nerio configuration dialogs over a device of the module's own factory
// and the platform's virtual HID boxes: the boxes a test plugs in are listed,
// opened and identified as real ones would be. The dialogs run modally and
// scripts drive them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CtrlApp.h"
#include "NerioDevice.h"
#include "NerioFactory.h"
#include "NerioRWConfig.h"
#include "NerioRWConfigDlg.h"
#include "USBHIDPipe.h"
#include "kvo/hid/hid.h"
#include "kvo/mfc/module_state.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "nerio_setup_ids.h"

namespace nerio_setup_test {

namespace drive = kvo::user::drive;

// Drives the modal setup dialogs through simulated user actions against virtual boxes. The free
// helpers turn a dialog and a control id into one action or one reading, and the fixture supplies
// the app, the device and the boxes behind them. A test plugs boxes, edits the device's
// configuration, fills a script and then calls RunSetup, which stays in DoModal while the script
// works on the open dialog. The script therefore has to be filled first and has to end with a
// click that closes the dialog.
inline std::wstring Item(HWND dialog, int id) { return drive::text(::GetDlgItem(dialog, id)); }
inline bool Enabled(HWND dialog, int id) { return drive::isEnabled(::GetDlgItem(dialog, id)); }
inline bool Click(HWND dialog, int id) { return drive::click(::GetDlgItem(dialog, id)); }
inline bool Type(HWND dialog, int id, const wchar_t* text) { return drive::type(::GetDlgItem(dialog, id), text); }
// The entries of a combo box, in order.
inline std::vector<std::wstring> Entries(HWND dialog, int id) {
    HWND combo = ::GetDlgItem(dialog, id);
    std::vector<std::wstring> entries;
    const LRESULT count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // CB_GETLBTEXTLEN leaves out the terminating null that CB_GETLBTEXT writes: "Fix" needs 4
        // characters here and is cut back to 3 below.
        std::wstring text(static_cast<std::size_t>(::SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        ::SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(text.size() - 1);
        entries.push_back(text);
    }
    return entries;
}
// F1 over the dialog's control `id`.
inline void AskHelp(HWND dialog, int id) {
    HELPINFO info{};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = id;
    info.hItemHandle = ::GetDlgItem(dialog, id);
    ::SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// Plug({L"SN-A"}) gives only the serial number and keeps the other defaults. The version is
// binary-coded: 0x0102 is shown as 1.02.
struct Box {
    std::wstring serial;
    std::wstring product = L"RILOHID";
    std::uint16_t version = 0x0102;
};

// The module's factory with the HID pipe over the configuration's settings.
class SetupFactory : public CNerioFactory {
public:
    CPipe* CreatePipe(CPipeConfig* config, CRWConfig*) override {
        auto* pipe = new CUSBHIDPipe;
        if (config) pipe->SetConfig(config);
        return pipe;
    }
};

class NerioSetupTest : public ::testing::Test {
protected:
    NerioSetupTest() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"NerioSetupTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        m_pDevice.reset(static_cast<CNerioDevice*>(m_Factory.CreateDevice(1)));
        m_pDevice->CreateSubDevices();
    }
    // The pipe is closed and the device deleted before the boxes go, so no handle of the device
    // outlives its box. The app goes last because the device was made under it.
    ~NerioSetupTest() override {
        AFX_MANAGE_STATE(&m_State);
        SetDemoMode(0);
        m_pDevice->ClosePipe();
        m_pDevice.reset();
        m_Boxes.clear();
        m_pApp->ExitInstance();
        delete m_pApp;
    }
    void SetUp() override {
        // Taken after the constructor ran, so windows made there belong to the baseline that
        // TearDown compares with.
        m_nWindows = kvo::user::windowCount();
        kvo::user::clearMessageBoxLog();
    }
    void TearDown() override {
        drive::pump();
        CWnd::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), m_nWindows) << "windows left behind";
    }

    // The live configuration, not a copy: a script sees through it what the dialog has stored so
    // far.
    CNerioRWConfig& RW() { return *dynamic_cast<CNerioRWConfig*>(m_pDevice->GetRWConfig()); }

    // A box stays attached until m_Boxes drops it. The returned reference stays valid when more
    // boxes are plugged, since the vector holds pointers.
    kvo::hid::VirtualDevice& Plug(const Box& box) {
        kvo::hid::VirtualDeviceConfig c;
        c.vendorId = 0x03EB;
        c.productId = 0x2013;
        c.versionNumber = box.version;
        c.product = box.product;
        c.manufacturer = L"Box maker";
        c.serialNumber = box.serial;
        c.inputReportLength = 8;
        c.outputReportLength = 8;
        m_Boxes.push_back(std::make_unique<kvo::hid::VirtualDevice>(c));
        return *m_Boxes.back();
    }
    std::size_t OpenHandles() const {
        std::size_t open = 0;
        for (const auto& b : m_Boxes) open += b->openHandles();
        return open;
    }

    // The setup dialog as the factory makes it, run modally under `script`.
    INT_PTR RunSetup(drive::Script& script) {
        std::unique_ptr<CRWConfigDlg> dialog(m_Factory.CreateRWConfigDlg(m_pDevice.get(), nullptr));
        EXPECT_NE(dynamic_cast<CNerioRWConfigDlg*>(dialog.get()), nullptr);
        // No dialog button has this result, so the caller's comparison fails as well.
        if (!dialog) return -1;
        const INT_PTR result = dialog->DoModal();
        // Without this check a test could pass although its script, and every check inside it,
        // never ran.
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(script.unexpected().empty());
        return result;
    }

    AFX_MODULE_STATE m_State{TRUE};
    // Declared after m_State, whose address it takes, and before the rest, which is thus destroyed
    // while the scope still holds.
    AFX_MAINTAIN_STATE2 m_Scope{&m_State};
    SetupFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
    std::unique_ptr<CNerioDevice> m_pDevice;
    std::vector<std::unique_ptr<kvo::hid::VirtualDevice>> m_Boxes;
    std::size_t m_nWindows = 0;
};

}  // namespace nerio_setup_test
