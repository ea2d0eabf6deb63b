// The "Device Setup" dialog driven as a user, with and without the
// simulator's box attached (a virtual HID device of this process): OK waits
// for a box, AutoDetect and Test find it, OK's checks keep the dialog open and
// list what failed, Cancel restores what the dialog started from.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RiloHIDRWConfigDlg.h"
#include "kvo/sim/hid_box_model.h"
#include "kvo/sim/hid_endpoint.h"
#include "kvo/sim/model_registry.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "rilohid_fixture.h"
#include "rilohid_window_ids.h"

namespace rilohid_test {
namespace {

namespace drive = kvo::user::drive;

std::wstring Item(HWND dialog, int id) { return drive::text(::GetDlgItem(dialog, id)); }
bool Enabled(HWND dialog, int id) { return drive::isEnabled(::GetDlgItem(dialog, id)); }
bool Click(HWND dialog, int id) { return drive::click(::GetDlgItem(dialog, id)); }
bool Type(HWND dialog, int id, const wchar_t* text) { return drive::type(::GetDlgItem(dialog, id), text); }

class RiloHIDSetupTest : public ::testing::Test {
protected:
    RiloHIDSetupTest() { kvo::user::clearMessageBoxLog(); }
    ~RiloHIDSetupTest() override {
        drive::pump();
        CWnd::DeleteTempMap();
        m_Device.reset();
        m_Box.reset();
    }
    void PlugIn() { m_Box = kvo::sim::startHidBox(kvo::sim::ModelRegistry::instance().create("rilohid")); }
    INT_PTR RunSetup() {
        CRiloHIDRWConfigDlg dialog(m_Device.get(), nullptr);
        return dialog.DoModal();
    }
    CRiloHIDRWConfig& RW() { return *m_Device->GetRiloRWConfig(); }

    RiloModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope{m_Module.State()};
    std::unique_ptr<kvo::sim::HidEndpoint> m_Box;
    std::unique_ptr<CRiloHIDDevice> m_Device{m_Module.MakeDevice(nullptr)};
};

TEST_F(RiloHIDSetupTest, OKWaitsForABoxThatAutoDetectAndTestFind) {
    drive::Script script;
    script.dialog([&](HWND dialog) {
        EXPECT_EQ(drive::text(dialog), L"Device Setup");
        EXPECT_EQ(Item(dialog, IDC_RILOHID_RW_STATUS), L"Press Test to check if unit is connected");
        EXPECT_EQ(Item(dialog, IDC_RILOHID_RW_INPUT2), L"Digital Input 2");
        EXPECT_EQ(Item(dialog, IDC_RILOHID_RW_FILTER3), L"40");
        EXPECT_EQ(Item(dialog, IDC_RILOHID_RW_DOWN_THRESHOLD), L"600");
        EXPECT_FALSE(Enabled(dialog, IDOK)) << "no box attached";
        Click(dialog, IDC_RILOHID_RW_TEST);
        EXPECT_EQ(Item(dialog, IDC_RILOHID_RW_STATUS), L"Device not found.");

        PlugIn();
        EXPECT_FALSE(Enabled(dialog, IDOK)) << "until the list is made again";
        Click(dialog, IDC_RILOHID_RW_AUTODETECT);
        EXPECT_TRUE(Enabled(dialog, IDOK));
        EXPECT_EQ(drive::selectionText(::GetDlgItem(dialog, IDC_RILOHID_RW_PORT)), L"RILOHID:0 (RHD00001)");
        Click(dialog, IDC_RILOHID_RW_TEST);
        EXPECT_EQ(Item(dialog, IDC_RILOHID_RW_STATUS), L"RILOHID, fw: 1.02, sn: RHD00001");
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunSetup(), IDOK);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(RW().m_USBHIDPipeConfig.serialno, L"RHD00001");
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

// Up 500 over down 600: one box with message 3503, the dialog stays; a
// filter time past 10000 is refused by its edit before the checks; equal
// thresholds are taken.
TEST_F(RiloHIDSetupTest, OKKeepsTheDialogOpenWhileACheckFails) {
    PlugIn();
    drive::Script script;
    script
        .dialog([&](HWND dialog) {
            Type(dialog, IDC_RILOHID_RW_UP_THRESHOLD, L"500");
            Click(dialog, IDOK);
            EXPECT_TRUE(::IsWindow(dialog));
            Type(dialog, IDC_RILOHID_RW_FILTER2, L"10001");
            Click(dialog, IDOK);
            EXPECT_TRUE(::IsWindow(dialog));
            Type(dialog, IDC_RILOHID_RW_FILTER2, L"25");
            Type(dialog, IDC_RILOHID_RW_UP_THRESHOLD, L"600");
            Type(dialog, IDC_RILOHID_RW_INPUT3, L"Level");
            Click(dialog, IDOK);
        })
        .answer(IDOK)
        .answer(IDOK);
    EXPECT_EQ(RunSetup(), IDOK);
    EXPECT_TRUE(script.finished());
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, L"Up-threshold value should be greater or equal than Down-threshold value.");
    EXPECT_EQ(boxes[0].caption, L"Error");
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_NE(boxes[1].text.find(L"10000"), std::wstring::npos) << "the edit names its limits";
    EXPECT_DOUBLE_EQ(RW().m_dInput3UpThreshold, 600.0);
    EXPECT_DOUBLE_EQ(RW().m_dInput3DownThreshold, 600.0);
    EXPECT_DOUBLE_EQ(RW().m_dInputFilter[1], 25.0);
    EXPECT_EQ(RW().m_strDigitalInput[2], L"Level");
}

TEST_F(RiloHIDSetupTest, CancelRestoresWhatTheDialogStartedFrom) {
    PlugIn();
    const CRiloHIDRWConfig before = RW();
    drive::Script script;
    script.dialog([&](HWND dialog) {
        Type(dialog, IDC_RILOHID_RW_SIGNAL2, L"Pressure");
        Type(dialog, IDC_RILOHID_RW_UP_THRESHOLD, L"1000");
        Click(dialog, IDC_RILOHID_RW_AUTODETECT);  // stores the controls
        EXPECT_EQ(RW().m_RILOHID_SignalAuxiliaryConfig[1].m_strName, L"Pressure");
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(), IDCANCEL);
    EXPECT_TRUE(RW() == static_cast<const CDataClass&>(before));
}

}  // namespace
}  // namespace rilohid_test
