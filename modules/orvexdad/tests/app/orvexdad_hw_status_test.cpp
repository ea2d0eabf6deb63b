// "HW Status" of an OrvexDAD property control that is bound to no device:
// the hardware dialog shows the configuration stored with the method, on
// the stored serial line with its rate, and the dialog's lines (the lamp
// hours and "h", an empty lamp time empty).
#include <memory>
#include <string>
#include <vector>

#include "../../../../sdk/tests/controls/frame_fixture.h"
#include "COMOrvexDAD_DetectorProperty.h"
#include "CtrlApp.h"
#include "Device.h"
#include "KeyNode.h"
#include "OrvexDADFactory.h"
#include "OrvexDADROConfig.h"
#include "OrvexDADRWConfig.h"
#include "OrvexDAD_DetectorPoolMethod.h"
#include "kvo/mfc/module_state.h"
#include "kvo/user/drive.h"
#include "orvexdad_hardware_ids.h"

namespace {

namespace drive = kvo::user::drive;

constexpr int kOrvexHwStatusButton = 214;

class OrvexDADHwStatusTest : public ::testing::Test {
protected:
    OrvexDADHwStatusTest() : m_pState(AfxGetStaticModuleState()) {
        AFX_MANAGE_STATE(m_pState);
        m_pApp = new CCtrlApp(L"OrvexDADHwStatusTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        frametest::startModule();
    }
    ~OrvexDADHwStatusTest() override {
        AFX_MANAGE_STATE(m_pState);
        DeleteDevice(1);
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    // Device 1 on COM2 whose instrument said `lampHours`. (The configuration
    // keeps the instrument's one line rate, 57600 Bd, whatever it is given.)
    CDevice* AddDevice(const wchar_t* lampHours) {
        AFX_MANAGE_STATE(m_pState);
        CDevice* device = m_Factory.CreateDevice(1);
        auto* rw = static_cast<COrvexDADRWConfig*>(m_Factory.CreateRWConfig(nullptr));
        rw->m_SerialPipeConfig.m_nPort = 2;
        auto* ro = static_cast<COrvexDADROConfig*>(m_Factory.CreateROConfig(nullptr));
        ro->SetSerialNumber(L"ODA-0077");
        ro->SetSoftwareVersion(L"1.21");
        ro->SetLampHours(lampHours);
        ro->SetMachineType(COrvexDADROConfig::MACHINE_400);
        device->SetRWConfig(rw);
        device->SetROConfig(ro);
        if (RegisterDevice(device) != 0) {
            delete device;
            return nullptr;
        }
        device->EnsureSubDevices();
        return device;
    }

    static HRESULT Give(IBaseProperty* control, CKeyNode* method) {
        return control->SetMethod(reinterpret_cast<BYTE*>(method), -1);
    }
    // A method as a control bound to channel 0 of device 1 hands it out.
    void TakeBoundMethod(CKeyNode& method) {
        frametest::Hosted<COMOrvexDAD_DetectorProperty> bound;
        ASSERT_EQ(bound.activate(), S_OK);
        COrvexDAD_DetectorPoolMethod pool(FALSE);
        CKeyNode start(L"Method");
        pool.Save(&start);
        ASSERT_EQ(Give(bound.control, &start), S_OK);
        ASSERT_EQ(bound.control->put_Device(1, 0, nullptr), S_OK);
        LONG count = -1;
        ASSERT_EQ(bound.control->GetMethod(reinterpret_cast<BYTE*>(&method), &count), S_OK);
    }
    // The hardware dialog's value lines after a click on "HW Status".
    struct HardwareLines {
        bool shown = false;
        std::wstring connection, type, firmware, serial, lampTime;
    };
    static HardwareLines ClickHwStatus(HWND control) {
        HardwareLines lines;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            lines.shown = true;
            lines.connection = drive::text(::GetDlgItem(dialog, IDC_ORVEXDAD_RO_CONNECTION));
            lines.type = drive::text(::GetDlgItem(dialog, IDC_ORVEXDAD_RO_TYPE));
            lines.firmware = drive::text(::GetDlgItem(dialog, IDC_ORVEXDAD_RO_FIRMWARE));
            lines.serial = drive::text(::GetDlgItem(dialog, IDC_ORVEXDAD_RO_SERIAL));
            lines.lampTime = drive::text(::GetDlgItem(dialog, IDC_ORVEXDAD_RO_LAMP_TIME));
            ::PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_TRUE(drive::click(::GetDlgItem(control, kOrvexHwStatusButton)));
        return lines;
    }

    AFX_MODULE_STATE* m_pState;
    COrvexDADFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

TEST_F(OrvexDADHwStatusTest, UnboundTheStoredInstrumentIsShownOnItsSerialLine) {
    const struct {
        const wchar_t* lampHours;
        const wchar_t* lampTime;
    } rows[] = {{L"812.25", L"812.25 h"}, {L"", L""}};
    for (const auto& r : rows) {
        ASSERT_NE(AddDevice(r.lampHours), nullptr);
        CKeyNode method(L"Method");
        TakeBoundMethod(method);
        {
            AFX_MANAGE_STATE(m_pState);
            DeleteDevice(1);
        }
        frametest::Hosted<COMOrvexDAD_DetectorProperty> unbound;
        ASSERT_EQ(unbound.activate(), S_OK);
        ASSERT_EQ(Give(unbound.control, &method), S_OK);
        const HardwareLines lines = ClickHwStatus(unbound.window());
        ASSERT_TRUE(lines.shown) << "the hardware dialog came up";
        EXPECT_EQ(lines.connection, L"COM2 (57600bd)");
        EXPECT_EQ(lines.type, L"OrvexDAD400 4ch (Model I)");
        EXPECT_EQ(lines.firmware, L"1.21");
        EXPECT_EQ(lines.serial, L"ODA-0077");
        EXPECT_EQ(lines.lampTime, r.lampTime);
    }
}

}  // namespace
