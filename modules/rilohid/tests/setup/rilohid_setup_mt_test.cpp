// The "Device Setup" dialog driven as a user, with and without the
// simulator's box attached (a virtual HID device of this process): OK waits
// for a box, AutoDetect and Test find it, OK's checks keep the dialog open and
// list what failed, Cancel restores what the dialog started from; the box
// list goes with the window, and a Test while communication runs leaves the
// communication its box.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "RiloHIDRWConfigDlg.h"
#include "kvo/sdk/device_link.h"
#include "kvo/sim/hid_box_model.h"
#include "kvo/sim/hid_endpoint.h"
#include "kvo/sim/model_registry.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "KeyNode.h"
#include "USBHIDPipe.h"
#include "hid_setup_script.h"
#include "rilohid_fixture.h"
#include "rilohid_window_ids.h"
#include "wait_for.h"

namespace rilohid_test {
namespace {

namespace drive = kvo::user::drive;

std::wstring Item(HWND dialog, int id) { return drive::text(::GetDlgItem(dialog, id)); }
bool Enabled(HWND dialog, int id) { return drive::isEnabled(::GetDlgItem(dialog, id)); }
bool Click(HWND dialog, int id) { return drive::click(::GetDlgItem(dialog, id)); }
bool Type(HWND dialog, int id, const wchar_t* text) { return drive::type(::GetDlgItem(dialog, id), text); }

// The boxes in the module's free-port list.
int FreeBoxes() {
    const CKeyNode* registry = GetAllPipeAddresses().m_pFreePorts;
    const CKeyNode* boxes = registry ? registry->FindChild(kUSBHIDPipeType) : nullptr;
    return boxes ? boxes->GetChildCount() : 0;
}

class RiloHIDSetupTest : public ::testing::Test {
protected:
    RiloHIDSetupTest() { kvo::user::clearMessageBoxLog(); }
    ~RiloHIDSetupTest() override {
        drive::pump();
        CWnd::DeleteTempMap();
        if (m_Device && m_Device->IsRunning()) {
            m_Device->StopCommunication();
            m_Device->ClosePipe();
        }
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

TEST_F(RiloHIDSetupTest, TheBoxListGoesWithTheWindow) {
    PlugIn();
    int listed = -1;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        listed = FreeBoxes();
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(), IDCANCEL);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(FreeBoxes(), 0);
}

// Each numeric edit is named: a value out of its range is refused by the
// edit itself, naming the field, before OK's checks; nothing is kept. The
// box waits for the user without the device lock, which the device's
// threads need meanwhile.
TEST_F(RiloHIDSetupTest, EachEditRefusesAValueOutOfItsRange) {
    const struct {
        int id;
        const wchar_t* typed;
        const wchar_t* message;
    } cases[] = {
        {IDC_RILOHID_RW_FILTER1, L"10001", L"Filter Time [ms] is 10001, but it should be between 0 and 10000."},
        {IDC_RILOHID_RW_UP_THRESHOLD, L"5000", L"Up Threshold [mV] is 5000, but it should be between 0 and 4096."},
        {IDC_RILOHID_RW_DOWN_THRESHOLD, L"4097", L"Down Threshold [mV] is 4097, but it should be between 0 and 4096."},
    };
    PlugIn();
    const CRiloHIDRWConfig before = RW();
    for (const auto& c : cases) {
        kvo::user::clearMessageBoxLog();
        bool stayed = false;
        drive::Script script;
        kvo::test::TypeOkThenCancel(script, {{c.id, c.typed}}, stayed);
        bool lockFree = false;
        const kvo::user::ModalResponder scripted = kvo::user::setModalResponder(nullptr);
        kvo::user::setModalResponder([&](const kvo::user::ModalEvent& event) {
            if (event.kind == kvo::user::ModalKind::MessageBox)
                lockFree = std::async(std::launch::async, [&] {
                               CSingleLock lock(m_Device->GetLock());
                               return lock.Lock(200) != FALSE;
                           }).get();
            return scripted(event);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL) << c.typed;
        kvo::user::setModalResponder(scripted);
        EXPECT_TRUE(stayed) << c.typed;
        EXPECT_TRUE(lockFree) << c.typed;
        const auto boxes = kvo::user::messageBoxLog();
        ASSERT_EQ(boxes.size(), 1u) << c.typed;
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, L"Invalid Input value");
        EXPECT_TRUE(RW() == static_cast<const CDataClass&>(before)) << c.typed;
    }
}

// Communication owns the box while it runs: Test identifies the box it has
// open and leaves the pipes be, so the device is not connected again.
TEST_F(RiloHIDSetupTest, TestWhileCommunicationRunsKeepsItsConnection) {
    using namespace std::chrono_literals;
    PlugIn();
    ASSERT_TRUE(m_Device->InitComm());
    m_Device->StartCommunication(0);
    ASSERT_TRUE(kvo::test::waitFor([&] { return m_Device->IsConnected(); }, 5s));
    const auto connects = m_Device->GetLink().counters().connects;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        Click(dialog, IDC_RILOHID_RW_TEST);
        EXPECT_EQ(Item(dialog, IDC_RILOHID_RW_STATUS), L"RILOHID, fw: 1.02, sn: RHD00001");
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(), IDCANCEL);
    // A dropped pipe is connected again within a poll or two.
    EXPECT_FALSE(kvo::test::waitFor([&] { return m_Device->GetLink().counters().connects != connects; }, 500ms));
    EXPECT_TRUE(m_Device->IsConnected());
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
