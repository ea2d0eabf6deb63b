// The configurations, the device built from them and its texts, the
// factory's kinds, and the setup and hardware dialogs' contents.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "KeyNode.h"
#include "RiloHIDROConfigDlg.h"
#include "RiloHIDRWConfigDlg.h"
#include "RiloHID_SignalAuxiliaryMethod.h"
#include "USBHIDPipe.h"
#include "kvo/base/assert.h"
#include "rilohid_fixture.h"
#include "rilohid_window_ids.h"

namespace rilohid_test {
namespace {

using RiloHIDConfigTest = RiloHIDTest;

// A freshly constructed configuration already holds the defaults, so the test saves one, looks at
// the key tree directly, and then loads that tree into a second object.
TEST_F(RiloHIDConfigTest, AResetUserConfigurationSavesItsKeysAndLoadsBackEqual) {
    CRiloHIDRWConfig config;
    EXPECT_EQ(config.m_strDigitalInput[2], L"Digital Input 3");
    CKeyNode node(L"RWConfig");
    ASSERT_TRUE(config.Save(&node));
    for (LPCTSTR key : {L"DigitalInput0", L"DigitalInput1", L"DigitalInput2", L"InputFilter0", L"InputFilter1",
                        L"InputFilter2", L"Input3UpThreshold", L"Input3DownThreshold"})
        EXPECT_NE(node.FindChild(key), nullptr) << key;
    // The pipe's settings are not keys of the configuration's own node: they sit one level down,
    // in a child whose name ends in the pipe's index.
    const CKeyNode* hid = node.FindChild(L"USBHIDPipeConfig 0");
    ASSERT_NE(hid, nullptr);
    long vid = 0, pid = 0;
    CString devname;
    EXPECT_TRUE(hid->GetValue(L"vid", &vid));
    EXPECT_TRUE(hid->GetValue(L"pid", &pid));
    EXPECT_TRUE(hid->GetValue(L"devname", &devname));
    EXPECT_EQ(vid, 0x03EB);
    EXPECT_EQ(pid, 0x2013);
    EXPECT_EQ(devname, L"RILOHID");

    CRiloHIDRWConfig loaded;
    // Both members are moved off their defaults first. Two fresh configurations would compare
    // equal anyway, so without this the comparison below would pass even if Load read nothing.
    loaded.m_dInput3UpThreshold = 1.0;
    loaded.m_USBHIDPipeConfig.serialno = L"X";
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded == static_cast<const CDataClass&>(config));

    // A missing key fails the load (the others are read all the same).
    node.RemoveChild(L"InputFilter1");
    CRiloHIDRWConfig partial;
    // 5.0 is neither the default nor the saved value, so finding 600 afterwards proves that the
    // threshold was read although InputFilter1 is missing and Load returns false.
    partial.m_dInput3DownThreshold = 5.0;
    EXPECT_FALSE(partial.Load(&node));
    EXPECT_DOUBLE_EQ(partial.m_dInput3DownThreshold, 600.0);
    // The factory hands out no half-loaded configuration: where Load fails, its caller gets null.
    // The unique_ptr frees the object should one come back after all.
    EXPECT_EQ(std::unique_ptr<CRWConfig>(m_Module.Factory().CreateRWConfig(&node)), nullptr);
}

// Each case makes one edit to a copy of the defaults. A filter time moved by 5e-7 still counts as
// equal and one moved by 1e-5 does not, while names are compared with their case.
TEST_F(RiloHIDConfigTest, UserConfigurationsCompareTimesWithinTheirTolerance) {
    CRiloHIDRWConfig a, b;
    const struct {
        const char* name;
        void (*edit)(CRiloHIDRWConfig&);
        bool equal;
    } cases[] = {
        {"filter within 1e-6", [](CRiloHIDRWConfig& c) { c.m_dInputFilter[1] += 5e-7; }, true},
        {"filter beyond", [](CRiloHIDRWConfig& c) { c.m_dInputFilter[1] += 1e-5; }, false},
        {"threshold beyond", [](CRiloHIDRWConfig& c) { c.m_dInput3DownThreshold = 601.0; }, false},
        {"name case", [](CRiloHIDRWConfig& c) { c.m_strDigitalInput[0] = L"digital input 1"; }, false},
        {"box", [](CRiloHIDRWConfig& c) { c.m_USBHIDPipeConfig.serialno = L"RHD9"; }, false},
        {"signal name", [](CRiloHIDRWConfig& c) { c.m_RILOHID_SignalAuxiliaryConfig[3].m_strName = L"x"; }, false},
    };
    for (const auto& c : cases) {
        // Starting again from the defaults keeps the edits from adding up, so a difference found
        // belongs to this case alone.
        b = a;
        c.edit(b);
        EXPECT_EQ(a == static_cast<const CDataClass&>(b), c.equal) << c.name;
        CRiloHIDRWConfig copy;
        // Assignment has to carry the edited member over. If it were left out, the copy would keep
        // its default, for example a threshold of 600 against 601, and the comparison would fail.
        copy = b;
        EXPECT_TRUE(copy == static_cast<const CDataClass&>(b)) << c.name;
    }
}

TEST_F(RiloHIDConfigTest, TheUserConfigurationHasOnePipe) {
    CRiloHIDRWConfig config;
    EXPECT_EQ(config.GetPipeConfigCount(), 1);
    EXPECT_EQ(config.GetPipeConfig(0), &config.m_USBHIDPipeConfig);
    // Collects the assertions raised from here on. The valid request for pipe 0 came before it, so
    // the single report expected must come from index 1.
    kvo::base::AssertCapture capture;
    EXPECT_EQ(config.GetPipeConfig(1), nullptr);
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"nPipe >=0 && nPipe < 1");
    std::unique_ptr<CPipe> pipe(m_Module.Factory().CreatePipe(config.GetPipeConfig(0), &config));
    EXPECT_NE(dynamic_cast<CUSBHIDPipe*>(pipe.get()), nullptr);
}

TEST_F(RiloHIDConfigTest, TheReadOnlyConfigurationRoundTrips) {
    CRiloHIDROConfig config;
    config.m_strSerialNumber = L"RHD00001";
    config.m_strFirmware = L"1.02";
    config.m_nMachineType = 7;
    CKeyNode node(L"ROConfig");
    ASSERT_TRUE(config.Save(&node));
    CRiloHIDROConfig loaded;
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded == static_cast<const CDataClass&>(config));
    // The signal records survive the round trip as well, one for each of the four channels.
    EXPECT_EQ(loaded.m_RILOHID_SignalAuxiliaryConfig.size(), 4u);
    // Only the case of the letters changes, which is enough to make two serial numbers different.
    loaded.m_strSerialNumber = L"rhd00001";
    EXPECT_FALSE(loaded == static_cast<const CDataClass&>(config));
}

// A user configuration with fewer than four signal records is reported and
// builds the subdevices it has records for, instead of reading past them.
TEST_F(RiloHIDConfigTest, FewerThanFourRecordsBuildOnlyTheSignalsThatHaveThem) {
    // Covers no records at all and a list that ends halfway. With none, the channel loop below has
    // nothing to visit and the subdevice count is the whole check.
    for (std::size_t records : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE(records);
        kvo::base::AssertCapture capture;
        auto device =
            m_Module.MakeDevice([&](CRiloHIDRWConfig& rw) { rw.m_RILOHID_SignalAuxiliaryConfig.resize(records); },
                                nullptr, 10 + static_cast<long>(records));
        EXPECT_EQ(device->GetSubDeviceCount(), static_cast<int>(records));
        // Addresses are compared, not contents: each signal refers to the record inside the
        // device's own vector. Resizing that vector after the device is built could leave the
        // signals with dangling pointers.
        for (long ch = 0; ch < static_cast<long>(records); ++ch)
            EXPECT_EQ(Signal(*device, ch)->GetSubDeviceRWConfig(),
                      &device->GetRiloRWConfig()->m_RILOHID_SignalAuxiliaryConfig[ch]);
        const auto reports = capture.reports();
        // Two separate checks report, in this order: the user and read-only lists differ in
        // length, then the count to build exceeds the user records. The texts are the asserted
        // conditions word for word, so rewording a condition breaks this test.
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].expression,
                  L"GetRWConfig()->m_RILOHID_SignalAuxiliaryConfig.size()=="
                  L"GetROConfig()->m_RILOHID_"
                  L"SignalAuxiliaryConfig.size()");
        EXPECT_EQ(reports[1].expression, L"count<=GetRWConfig()->m_RILOHID_SignalAuxiliaryConfig.size()");
    }
}

// Channels are counted from 0 in calls and from 1 in texts, so channel 2 reads "Channel 3".
// Without a serial number the "SN" part goes but the comma stays.
TEST_F(RiloHIDConfigTest, DeviceTextsAndInputNames) {
    const struct {
        const char* name;
        const wchar_t* serial;
        long channel;
        const wchar_t* text;
    } cases[] = {
        {"no serial number", L"", 0, L", Channel 1"},
        {"with serial number", L"RHD00001", 2, L"SN RHD00001, Channel 3"},
    };
    for (const auto& c : cases) {
        RO()->m_strSerialNumber = c.serial;
        CString text;
        ASSERT_TRUE(m_pDevice->GetDeviceText(Signal(*m_pDevice, c.channel), 118, text)) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        // This text belongs to the device and not to a signal, hence the null subdevice.
        ASSERT_TRUE(m_pDevice->GetDeviceText(nullptr, 14, text)) << c.name;
        EXPECT_EQ(text, c.serial) << c.name;
    }
    CString name;
    EXPECT_TRUE(m_pDevice->GetModelName(name));
    EXPECT_EQ(name, L"RiloHID");
    BYTE mask = 0;
    EXPECT_TRUE(m_pDevice->GetInputMask(&mask));
    // One bit for each of the three inputs: 1 + 2 + 4 = 7.
    EXPECT_EQ(mask, 7);
    // The new name goes straight into the user configuration, as the next check shows.
    ASSERT_TRUE(m_pDevice->SetInputName(2, L"Level"));
    EXPECT_EQ(RW()->m_strDigitalInput[2], L"Level");
    ASSERT_TRUE(m_pDevice->GetInputName(0, name));
    EXPECT_EQ(name, L"Digital Input 1");
    // Indices run from 0 to 2, so 3 is the first one past the end. Reading and writing both refuse
    // it by returning false.
    EXPECT_FALSE(m_pDevice->GetInputName(3, name));
    EXPECT_FALSE(m_pDevice->SetInputName(3, L"x"));
}

TEST_F(RiloHIDConfigTest, TheFactoryMakesTheSignalKindOnly) {
    CRiloHIDFactory& f = m_Module.Factory();
    // Stands for any class id that is not the signal's; the factory answers it with null.
    const GUID other = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 4}};
    EXPECT_EQ(f.CreateSubDevice(m_pDevice.get(), other), nullptr);
    EXPECT_EQ(f.CreateState(other), nullptr);
    EXPECT_EQ(f.CreatePoolMethod(other, nullptr), nullptr);
    std::unique_ptr<IState> state(f.CreateState(RILOHID_CLSID_SIGNAL));
    EXPECT_NE(dynamic_cast<CRiloHID_SignalAuxiliaryState*>(state.get()), nullptr);
    std::unique_ptr<CBasePoolMethod> method(f.CreatePoolMethod(RILOHID_CLSID_SIGNAL, nullptr));
    EXPECT_NE(dynamic_cast<CRiloHID_SignalAuxiliaryMethod*>(method.get()), nullptr);
    // Started only now, so that the two reports counted below belong to the next two calls, in
    // call order. The data buffer is refused even for the signal's own class id, the protocol
    // because its subdevice is null.
    kvo::base::AssertCapture capture;
    EXPECT_EQ(f.CreateDataBuffer(RILOHID_CLSID_SIGNAL), nullptr);
    EXPECT_EQ(f.CreateSubDeviceProtocol(nullptr), nullptr);
    ASSERT_EQ(capture.reports().size(), 2u);
    EXPECT_EQ(capture.reports()[0].expression, L"0");
    EXPECT_EQ(capture.reports()[1].expression, L"pSD");
    EXPECT_EQ(f.GetName(), L"");
    // The signal method passes the check; another kind of method does not.
    MethodCheckData data{};
    CString errors, methodErrors;
    EXPECT_EQ(Signal(*m_pDevice, 0)->CheckMethod(0, Signal(*m_pDevice, 0)->GetMethod(), data, errors, methodErrors), 1);
}

// An empty text means that the configuration passes. Otherwise the messages are joined by line
// breaks, filter first, then the up threshold, then the down threshold.
TEST(RiloHIDSetupCheck, OKListsEveryFailedCheckInOrder) {
    const struct {
        const char* name;
        void (*edit)(CRiloHIDRWConfig&);
        const wchar_t* messages;
    } cases[] = {
        {"defaults", [](CRiloHIDRWConfig&) {}, L""},
        {"equal thresholds", [](CRiloHIDRWConfig& c) { c.m_dInput3DownThreshold = c.m_dInput3UpThreshold; }, L""},
        {"up below down",
         [](CRiloHIDRWConfig& c) {
             c.m_dInput3UpThreshold = 500.0;
             c.m_dInput3DownThreshold = 600.0;
         },
         L"Up-threshold value should be greater or equal than Down-threshold "
         L"value."},
        {"filter and thresholds out of range",
         [](CRiloHIDRWConfig& c) {
             // Each value lies outside its range, 10001 being just one past the limit. The up
             // threshold of 5000 is still above the down threshold of -1, so the message about
             // their order does not appear.
             c.m_dInputFilter[1] = 10001.0;
             c.m_dInput3UpThreshold = 5000.0;
             c.m_dInput3DownThreshold = -1.0;
         },
         L"Some Filter value is 10001 ms but should be between 0 and 10000 ms.\n"
         L"Up-threshold value is 5000 but should be between 0 and 4096.\n"
         L"Down-threshold value is -1 but should be between 0 and 4096."},
    };
    for (const auto& c : cases) {
        CRiloHIDRWConfig config;
        c.edit(config);
        EXPECT_EQ(RiloHIDSetupCheck(config), c.messages) << c.name;
    }
}

TEST(RiloHIDHardwareDialog, ShowsTheBoxOrTheDemoBox) {
    CRiloHIDROConfig config;
    config.m_strSerialNumber = L"RHD00001";
    config.m_strFirmware = L"1.02";
    // Keys the lines by control id, so the checks do not depend on the order in which the dialog's
    // texts are listed.
    auto texts = [&](bool demo) {
        std::map<int, CString> lines;
        for (const auto& [id, text] : RiloHIDHardwareTexts(config, L"USBHID RILOHID", demo)) lines[id] = text;
        return lines;
    };
    auto real = texts(false);
    EXPECT_EQ(real[IDC_RILOHID_HW_MACHINE], L"RILOHID");
    EXPECT_EQ(real[IDC_RILOHID_HW_FIRMWARE], L"1.02");
    EXPECT_EQ(real[IDC_RILOHID_HW_SERIAL], L"RHD00001");
    EXPECT_EQ(real[IDC_RILOHID_HW_CONNECTION], L"USBHID RILOHID");
    // The same configuration is used again, yet its firmware 1.02 and serial number must not show:
    // the demo box has its own fixed 1.00 and no serial number.
    auto demo = texts(true);
    EXPECT_EQ(demo[IDC_RILOHID_HW_MACHINE], L"RiloHID Demo");
    EXPECT_EQ(demo[IDC_RILOHID_HW_FIRMWARE], L"1.00");
    EXPECT_EQ(demo[IDC_RILOHID_HW_SERIAL], L"");
}

}  // namespace
}  // namespace rilohid_test
