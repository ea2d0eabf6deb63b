// The UlmarDAD configurations and device: keys, defaults and round trips of
// the read-only and user configurations, the firmware tests the method
// rules read, and the device the module's factory builds from the model -
// its channels, states, protocols and texts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "DADDetectorState.h"
#include "DADScan.h"
#include "KeyNode.h"
#include "kvo/base/assert.h"
#include "ulmardad_line_peer.h"
#include "UlmarDAD_DetectorPoolMethod.h"
#include "UlmarDAD_DetectorPrint.h"
#include "UlmarDAD_DetectorProtocol.h"
#include "UlmarDAD_DetectorState.h"

namespace {

// Saves a changed configuration and loads it into a fresh object, so equality can only come from
// what went through the node. The defaults checked first differ from the values assigned later,
// which keeps a skipped field from passing unnoticed.
TEST(UlmarDADROConfig, DefaultsKeysAndRoundTrip) {
    CUlmarDADROConfig ro;
    EXPECT_EQ(ro.m_strMachineName, CString(L"ULMARDAD"));
    EXPECT_EQ(ro.m_strSoftwareVer, CString(L"1.15"));
    EXPECT_EQ(ro.m_strLampHours, CString(L"0.00"));
    EXPECT_TRUE(ro.m_bDChannelFunctions);
    EXPECT_FALSE(ro.m_bSendo);
    EXPECT_EQ(ro.m_nBaudRate, 38400);
    // One record per channel; the default of four suits model 0, the user configuration's default
    // model.
    EXPECT_EQ(ro.m_UlmarDAD_DetectorConfig.size(), 4u);

    ro.m_strMachineName = L"QOR620";
    ro.m_strSerialNumber = L"SN9";
    ro.m_strDisplayFirmware = L"1.23";
    ro.m_nMachineType = 10;
    ro.m_bSendo = true;
    ro.m_nBaudRate = 57600;
    CKeyNode node(L"ro");
    ASSERT_TRUE(ro.Save(&node));
    for (LPCTSTR key : {L"DBTreeMachineType", L"DBTreeMachineName", L"DBTreeSerialNumber", L"DBTreeSoftwareVer",
                        L"DBTreeLampHours", L"DBTreeDFCE", L"DBTreeSendo", L"DBTreeIFirmware", L"DBTreeIBaudrate"})
        EXPECT_NE(node.FindChild(key), nullptr) << CStringA(key).GetString();
    // The flag is set per key: lamp hours are saved with 1, the serial number with 0.
    EXPECT_EQ(node.FindChild(L"DBTreeLampHours")->GetFlags(), 1u);
    EXPECT_EQ(node.FindChild(L"DBTreeSerialNumber")->GetFlags(), 0u);

    CUlmarDADROConfig loaded;
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded == ro);
    // One differing field must be enough to make the configurations unequal, otherwise the round
    // trip above would prove nothing about it.
    loaded.m_bSendo = false;
    EXPECT_FALSE(loaded == ro);

    // A saved configuration without one key fails to load as a whole.
    ASSERT_TRUE(node.RemoveChild(L"DBTreeSendo"));
    // A fresh object takes the failing load, so nothing from the earlier successful load plays a
    // part.
    CUlmarDADROConfig partial;
    EXPECT_FALSE(partial.Load(&node));
}

TEST(UlmarDADROConfig, FirmwareNumbersAndTheNewFirmwareRule) {
    // The dot is dropped and the remaining digits are read as hexadecimal: "1.15" gives 0x115, not
    // 115. Leading blanks and lower-case digits are accepted, and an empty text gives 0.
    EXPECT_EQ(CUlmarDADROConfig::FirmwareNumber(L"1.15"), 0x115u);
    EXPECT_EQ(CUlmarDADROConfig::FirmwareNumber(L""), 0u);
    EXPECT_EQ(CUlmarDADROConfig::FirmwareNumber(L" 2.a0"), 0x2A0u);
    // The low byte decides, with 85 (0x55) as the first new value. With Sendo, a display number of
    // at most 299 decimal is used instead of the firmware: "0.99" is 0x099 = 153, whose low byte
    // 153 is new. "1.55" is 0x155 = 341, above the limit, so the last two rows fall back to the
    // firmware and give 21 (old) and 85 (new).
    struct {
        const wchar_t* firmware;
        const wchar_t* display;
        bool sendo;
        bool isNew;
    } cases[] = {
        {L"1.15", L"", false, false},     // low byte 0x15 = 21
        {L"1.55", L"", false, true},      // 0x55 = 85
        {L"1.54", L"", false, false},     // 0x54 = 84
        {L"1.15", L"0.99", false, false}, // the display firmware counts only for Sendo
        {L"1.15", L"0.99", true, true},   // 0x099 is 299 or less: its low byte 0x99
        {L"1.15", L"1.55", true, false},  // 0x155 is above 299: the firmware's 0x15
        {L"1.55", L"1.55", true, true},
    };
    for (const auto& c : cases) {
        CUlmarDADROConfig ro;
        ro.m_strSoftwareVer = c.firmware;
        ro.m_strDisplayFirmware = c.display;
        ro.m_bSendo = c.sendo;
        EXPECT_EQ(ro.IsNewFirmware(), c.isNew) << CStringA(c.firmware).GetString() << " "
                                                << CStringA(c.display).GetString() << " " << c.sendo;
    }
    // The machine type number keeps its default here, so the name text alone decides both answers;
    // the QORFIX name has fixed wavelengths, the plain QOR one does not.
    CUlmarDADROConfig qor;
    qor.m_strMachineName = L"QORFIX600";
    EXPECT_TRUE(qor.IsQorDevice());
    EXPECT_TRUE(qor.HasFixedWavelengths());
    qor.m_strMachineName = L"QOR600";
    EXPECT_FALSE(qor.HasFixedWavelengths());
}

// Two rules meet in each row. The longest wavelength follows the model number, except that the Qor
// models take it from the type text, as 620 from "QOR620". All time constants are offered for new
// firmware or for a QOR text, whichever model is set.
TEST(UlmarDADROConfig, MethodLimitsFollowModelTypeTextAndFirmware) {
    struct {
        const char* name;
        long model;
        const wchar_t* type;
        const wchar_t* firmware;
        double longest;
        bool allTimeConstants;
    } cases[] = {
        {"model A, old firmware", 0, L"ULMARDAD", L"1.15", 400.0, false},
        {"model A, new firmware", 0, L"ULMARDAD", L"1.55", 400.0, true},
        {"model C", 2, L"ULMARDAD", L"1.15", 620.0, false},
        {"model F", 5, L"ULMARDAD", L"1.15", 840.0, false},
        {"Qor model: the type text's number and all time constants", 10, L"QOR620", L"1.15", 620.0, true},
        {"Qor 1ch ending at 450", 8, L"QOR450", L"1.15", 450.0, true},
        // Only the Qor models read the type text; a QOR text still offers
        // all time constants.
        {"QOR text on model A", 0, L"QOR620", L"1.15", 400.0, true},
    };
    for (const auto& c : cases) {
        CUlmarDADROConfig ro;
        ro.m_nMachineType = c.model;
        ro.m_strMachineName = c.type;
        ro.m_strSoftwareVer = c.firmware;
        ro.m_strSerialNumber = L"SN-4711";
        // Switched off for the model C row alone, so the limits are seen to carry the flag in both
        // states.
        ro.m_bDChannelFunctions = c.model != 2;
        UlmarDADMethodLimits limits;
        ASSERT_TRUE(GetUlmarDADMethodLimits(&ro, limits)) << c.name;
        // The lower end stays at 200 for each model in the table; only the upper end moves.
        EXPECT_EQ(limits.shortestWavelength, 200.0) << c.name;
        EXPECT_EQ(limits.longestWavelength, c.longest) << c.name;
        EXPECT_EQ(limits.allTimeConstants, c.allTimeConstants) << c.name;
        EXPECT_EQ(limits.dChannelFunctions, c.model != 2) << c.name;
        EXPECT_EQ(limits.typeText, CString(c.type)) << c.name;
        EXPECT_EQ(limits.serialNumber, CString(L"SN-4711")) << c.name;
    }
}

TEST(UlmarDADRWConfig, DefaultsRoundTripAndOnePipe) {
    CUlmarDADRWConfig rw;
    EXPECT_EQ(rw.m_nModel, 0);
    EXPECT_EQ(rw.m_SerialPipeConfig.m_nBaudRate, 38400);
    EXPECT_EQ(rw.m_SerialPipeConfig.m_nDataBits, 8);
    rw.m_nModel = 3;
    rw.m_SerialPipeConfig.m_nBaudRate = 19200;
    // A change inside a channel's record, to show that the nested records are saved, loaded and
    // compared too.
    rw.m_UlmarDAD_DetectorConfig[1].m_strName = L"B side";
    CKeyNode node(L"rw");
    ASSERT_TRUE(rw.Save(&node));
    CUlmarDADRWConfig loaded;
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded == rw);
    // The count follows the loaded model, 3, which has two channels.
    EXPECT_EQ(loaded.GetChannelCount(), 2);
    ASSERT_TRUE(node.RemoveChild(L"Model"));
    EXPECT_FALSE(CUlmarDADRWConfig().Load(&node));

    // The address is compared, not the content: the caller gets the configuration's own pipe
    // record, so changes made through it reach this object.
    EXPECT_EQ(rw.GetPipeConfig(0), &rw.m_SerialPipeConfig);
    kvo::base::AssertCapture capture;
    // Index 0 is the only pipe; the next one gives null and exactly one assertion report.
    EXPECT_EQ(rw.GetPipeConfig(1), nullptr);
    EXPECT_EQ(capture.count(), 1u);
}

// The order of the members matters: m_State is initialised from m_Module, so the module must be
// declared first. Destruction runs the other way, which restores the previous module state while
// the module still exists.
class UlmarDADDeviceTest : public ::testing::Test {
protected:
    ulmardad_test::TestModule m_Module;
    AFX_MAINTAIN_STATE2 m_State{m_Module.State()};
};

// Builds a device for several models and checks that channels are numbered from 0 without gaps,
// each with its own detector state. Channel 0 is the master.
TEST_F(UlmarDADDeviceTest, TheModelDecidesTheChannels) {
    struct {
        long model;
        long channels;
    } cases[] = {{0, 4}, {1, 1}, {3, 2}, {9, 2}, {10, 4}};
    for (const auto& c : cases) {
        std::unique_ptr<CUlmarDADDevice> device = m_Module.MakeDevice(c.model);
        EXPECT_EQ(device->m_nCycle, CUlmarDADDevice::kCycleMs);
        ASSERT_EQ(device->ChannelCount(ULMARDAD_CLSID_DETECTOR), c.channels) << c.model;
        for (long i = 0; i < c.channels; ++i) {
            CUlmarDAD_Detector* channel = ulmardad_test::Channel(*device, i);
            ASSERT_NE(channel, nullptr);
            EXPECT_EQ(channel->GetChannelNo(), i);
            EXPECT_NE(dynamic_cast<CUlmarDAD_DetectorState*>(channel->GetState()), nullptr);
        }
        EXPECT_TRUE(ulmardad_test::Channel(*device, 0)->IsMasterSubDevice());
    }
}

// Both record lists have two entries and so agree with each other, but model 0 needs four. The
// device must then build no channel at all, not just the two it has records for, and report it
// once.
TEST_F(UlmarDADDeviceTest, RecordsThatDoNotPairUpStopTheBuilding) {
    std::unique_ptr<CUlmarDADDevice> device(static_cast<CUlmarDADDevice*>(
        CUlmarDADFactory().CreateDevice(1)));
    auto* rw = new CUlmarDADRWConfig;
    rw->m_UlmarDAD_DetectorConfig.resize(2);  // model 0 has four channels
    auto* ro = new CUlmarDADROConfig;
    ro->m_UlmarDAD_DetectorConfig.resize(2);
    // The device is given both configurations before it builds its channels, because model and
    // records are read from them; they are not deleted here.
    device->SetRWConfig(rw);
    device->SetROConfig(ro);
    kvo::base::AssertCapture capture;
    device->CreateSubDevices();
    EXPECT_EQ(device->GetSubDeviceCount(), 0);
    EXPECT_EQ(capture.count(), 1u);
}

// The text counts channels from 1, so index 1 reads "Channel 2". With an empty serial number the
// whole "SN" part goes, including its comma, and the Sendo flag changes only the device name in
// front.
TEST_F(UlmarDADDeviceTest, ChannelTextsCarryModelSerialAndChannel) {
    std::unique_ptr<CUlmarDADDevice> device = m_Module.MakeDevice(3);
    CUlmarDADROConfig& ro = *device->GetROConfig();
    ro.m_nMachineType = 3;
    ro.m_strSerialNumber = L"77";
    CString text;
    ASSERT_TRUE(device->GetDeviceText(ulmardad_test::Channel(*device, 1), 118, text));
    EXPECT_EQ(text, CString(L"UlmarDAD400 2ch (Model D), SN 77, Channel 2"));
    ro.m_bSendo = true;
    ro.m_strSerialNumber.Empty();
    ASSERT_TRUE(device->GetDeviceText(ulmardad_test::Channel(*device, 0), 118, text));
    EXPECT_EQ(text, CString(L"SendoDAD400 2ch (Model D), Channel 1"));
}

// The factory makes the channel's pool method and print; the channel's check
// reaches the module's rules through the device's read-only configuration: a time constant of "4 s"
// fails on firmware 1.15 and passes on 1.55.
TEST_F(UlmarDADDeviceTest, TheChannelChecksAgainstTheDevicesFirmware) {
    std::unique_ptr<CUlmarDADDevice> device = m_Module.MakeDevice(0);
    CUlmarDAD_Detector* channel = ulmardad_test::Channel(*device, 0);
    ASSERT_NE(channel, nullptr);
    std::unique_ptr<CBasePoolMethod> pool(CUlmarDADFactory().CreatePoolMethod(ULMARDAD_CLSID_DETECTOR, nullptr));
    auto* method = dynamic_cast<CUlmarDAD_DetectorPoolMethod*>(pool.get());
    ASSERT_NE(method, nullptr);
    // An unknown class identifier gives null, both for the method and for the print below, so
    // callers must check the result.
    EXPECT_EQ(CUlmarDADFactory().CreatePoolMethod(GUID{}, nullptr), nullptr);
    std::unique_ptr<CSDKPrint> print(CUlmarDADFactory().CreatePrint(nullptr, ULMARDAD_CLSID_DETECTOR, 0));
    EXPECT_NE(dynamic_cast<CUlmarDAD_DetectorPrint*>(print.get()), nullptr);
    EXPECT_EQ(CUlmarDADFactory().CreatePrint(nullptr, GUID{}, 0), nullptr);
    // Inside model A's range of 200 to 400 nm, so the time constant is the only item left to fail.
    method->Specific().m_dWavelength = 254.0;
    method->Common().m_nTimeConstant = 4;

    device->GetROConfig()->m_strSoftwareVer = L"1.15";
    CString errors, methodErrors;
    // The check returns 0 for a refused method and 1 for an accepted one; the reason arrives in
    // the last argument.
    EXPECT_EQ(channel->CheckMethod(0, method, MethodCheckData{}, errors, methodErrors), 0);
    EXPECT_EQ(methodErrors, CString(L"Time constant is 4 s but should be at most 2 s."));

    device->GetROConfig()->m_strSoftwareVer = L"1.55";
    // Emptied so that the text of the refusal above cannot be taken for the result of the second
    // check.
    methodErrors.Empty();
    EXPECT_EQ(channel->CheckMethod(0, method, MethodCheckData{}, errors, methodErrors), 1);
    EXPECT_TRUE(methodErrors.IsEmpty());

    // The runtime's own refusal of no method stands; the module adds nothing.
    kvo::base::AssertCapture capture;
    EXPECT_EQ(channel->CheckMethod(0, nullptr, MethodCheckData{}, errors, methodErrors), 0);
    EXPECT_EQ(capture.count(), 0u);

    // A channel outside an UlmarDAD device has no limits to check against.
    CUlmarDAD_Detector loose;
    // Unlike the missing method above, a missing device is reported by an assertion, and the check
    // still refuses the method with 0.
    EXPECT_EQ(loose.CheckMethod(0, method, MethodCheckData{}, errors, methodErrors), 0);
    EXPECT_EQ(capture.count(), 1u);
}

// Runs the protocol with demo mode on: lamp, identification, connection, stream and inputs all
// report success with nothing at the other end.
TEST_F(UlmarDADDeviceTest, DemoModeSimulatesTheLampWithoutALine) {
    std::unique_ptr<CUlmarDADDevice> device = m_Module.MakeDevice(0);
    SetDemoMode(1);
    CUlmarDAD_DetectorProtocol master(ulmardad_test::Channel(*device, 0));
    auto& state = *dynamic_cast<CDADDetectorState*>(ulmardad_test::Channel(*device, 0)->GetState());
    // The poll gives 2 with the lamp off as well as on; only the channel's state tells the two
    // apart, becoming ready once the lamp has been switched on and polled again.
    EXPECT_EQ(master.PollStatus(true), 2);
    EXPECT_FALSE(state.IsReady());
    EXPECT_TRUE(master.SetLamp(true));
    EXPECT_EQ(master.PollStatus(true), 2);
    EXPECT_TRUE(state.IsReady());
    EXPECT_EQ(state.GetDeviceState(), 2);
    ASSERT_TRUE(master.RefreshIdentification(true));
    EXPECT_EQ(device->GetROConfig()->m_strSerialNumber, CString(L"DemoSN"));
    CUlmarDADProtocol protocol(device.get());
    CUlmarDADROConfig ro;
    // Set to another name first, so the check below shows that Connect overwrites the name in the
    // configuration it is handed.
    ro.m_strMachineName = L"QOR600";
    ASSERT_TRUE(protocol.Connect(&ro));
    EXPECT_EQ(ro.m_strSerialNumber, CString(L"DemoSN"));
    EXPECT_EQ(ro.m_strMachineName, CString(L"ULMARDAD"));
    // Opening succeeds, yet the device is not marked as streaming; code that needs data must ask
    // IsStreaming and not rely on the return value.
    EXPECT_TRUE(protocol.OpenStream(0));
    EXPECT_FALSE(device->IsStreaming());
    // An arbitrary pattern that must survive: the read reports success but leaves the caller's
    // byte untouched.
    BYTE inputs = 0x5A;
    EXPECT_TRUE(protocol.ReadDigitalInputs(&inputs));
    EXPECT_EQ(inputs, 0x5A);
    SetDemoMode(0);
}

}  // namespace

namespace {

// The three vectors run in parallel, one index per line. Wavelengths are written without decimals,
// values with twelve, and a sample without a flag keeps its last tab, so each line has three
// columns.
TEST(UlmarDADScanFile, HeaderAndOneLinePerSample) {
    CScanData scan;
    scan.m_nKind = DAD_SCAN_INTENSITY;
    scan.m_Wavelength = {200.0, 201.0};
    scan.m_Value = {12.34, -0.5};
    scan.m_Flag = {DAD_SCAN_FLAG_NONE, DAD_SCAN_FLAG_BACKGROUND};
    const std::string path = ::testing::TempDir() + "ulmardad_scan.txt";
    ASSERT_TRUE(CUlmarDAD_DetectorProtocol::SaveScanFile(scan, CString(path.c_str())));
    // Opened as binary so that the line ends are compared as written; text mode on Windows would
    // turn \r\n into \n.
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text,
              "Wavelength [nm]\tIntensity [%]\tError\r\n"
              "200\t12.340000000000\t\r\n"
              "201\t-0.500000000000\tbackground\r\n");
    scan.m_nKind = DAD_SCAN_ABSORBANCE;
    // The directory does not exist, so the file cannot be created; the failure comes back as
    // false.
    EXPECT_FALSE(CUlmarDAD_DetectorProtocol::SaveScanFile(scan, L"/nonexistent-dir/scan.txt"));
}

}  // namespace
