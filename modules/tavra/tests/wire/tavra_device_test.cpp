// The device: its initial record, the subdevices it makes from the
// configurations, digital I/O, the texts the station asks for, and the
// commands that only simulate in demo mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TavraClassIds.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "kvo/base/assert.h"
#include "wire_support.h"

namespace tavra_wire {
namespace {

// Keeps the order of the reports and drops nothing, so a comparison with a list fails on an extra
// assertion as surely as on a missing one.
std::vector<std::wstring> Expressions(const kvo::base::AssertCapture& capture) {
    std::vector<std::wstring> all;
    for (const auto& r : capture.reports()) all.push_back(r.expression);
    return all;
}

TEST(TavraDeviceTest, InitialisedRecord) {
    WireModule module;
    // Declared after the module, so the MFC module state is switched back before the module itself
    // is destroyed.
    AFX_MANAGE_STATE(module.State());
    WireDevice* device = module.AddDevice(1);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->m_nCycle, 200);
    EXPECT_EQ(device->GetFirmwareNumber(), 104);
    EXPECT_FALSE(device->IsROValid());
    const TAVRA_ALL_DATA all = device->GetAllData();
    EXPECT_DOUBLE_EQ(all.ChannelRate, 10.0);
    EXPECT_DOUBLE_EQ(all.SpectrumRate, 10.0);
    // Current and previous state start out equal, so a fresh record shows no change of state.
    EXPECT_EQ(all.StatusHeader[TAVRA_SH_STATE], 2);
    EXPECT_EQ(all.StatusHeader[TAVRA_SH_PREV_STATE], 2);
    for (LONG wl : all.DetectorWL) EXPECT_EQ(wl, 254);
    EXPECT_EQ(all.StatusFrameCount, 0u);
    EXPECT_GT(all.LastRateTime, 0.0);
    EXPECT_TRUE(device->GetActiveErrors().IsEmpty());
    EXPECT_TRUE(device->IsIndivisible() != 0);
    EXPECT_FALSE(device->IsMonitor());
    // The general getter and the typed one must lead to the same protocol object.
    EXPECT_EQ(device->GetProtocol(), device->GetTavraProtocol());
}

// Each case asks for a number of detectors and math channels and states how many the device ends
// up with. Requests beyond the configuration records are cut to them: 9 detectors give 8, 3 math
// channels give 2, each with one assertion. Asking for no detector also asserts, yet the math and
// PDA subdevices are still made.
TEST(TavraDeviceTest, SubdevicesFollowTheUserConfiguration) {
    struct Case {
        const char* name;
        long detectors, maths;
        bool pda;
        long wantDetectors, wantMaths, wantPda;
        // The complete list of assertions expected while the device is made; an empty list demands
        // that there are none.
        std::vector<std::wstring> asserts;
    } cases[] = {
        {"two detectors only", 2, 0, false, 2, 0, 0, {}},
        {"no detector", 0, 2, true, 0, 2, 1, {L"n>0"}},
        {"more detectors than records", 9, 1, true, 8, 1, 1, {L"n<=GetROConfig()->m_Tavra_DetectorConfig.size()"}},
        {"more math channels than records", 1, 3, false, 1, 2, 0,
         {L"n<=GetROConfig()->m_Tavra_MathDetectorConfig.size()"}},
    };
    for (const Case& c : cases) {
        WireModule module;
        AFX_MANAGE_STATE(module.State());
        // Must exist before AddDevice, because the subdevices are made, and their counts asserted,
        // during that call.
        kvo::base::AssertCapture capture;
        WireDevice* device = module.AddDevice(1, c.detectors, c.maths, c.pda);
        ASSERT_NE(device, nullptr) << c.name;
        EXPECT_EQ(device->ChannelCount(TAVRA_CLSID_DETECTOR), c.wantDetectors) << c.name;
        EXPECT_EQ(device->ChannelCount(TAVRA_CLSID_MATHDETECTOR), c.wantMaths) << c.name;
        EXPECT_EQ(device->ChannelCount(TAVRA_CLSID_PDADETECTOR), c.wantPda) << c.name;
        // Runs over the wanted count, so a missing subdevice shows up as a null pointer. Channel
        // numbers start at 0 within the class, and the same number indexes the configuration
        // record that gives the name.
        for (long i = 0; i < c.wantDetectors; ++i) {
            CSubDevice* sub = device->GetSubDevice(i, TAVRA_CLSID_DETECTOR);
            ASSERT_NE(sub, nullptr) << c.name;
            EXPECT_EQ(sub->GetChannelNo(), i) << c.name;
            EXPECT_EQ(sub->GetName(), device->GetRWConfig()->m_Tavra_DetectorConfig[i].m_strName) << c.name;
        }
        EXPECT_EQ(Expressions(capture), c.asserts) << c.name;
    }
}

TEST(TavraDeviceTest, SubdevicesAreMadeOnce) {
    WireModule module;
    AFX_MANAGE_STATE(module.State());
    WireDevice* device = module.AddDevice(1, 2, 0, false);
    // Opened only after AddDevice has made the two subdevices, so it holds just what the repeated
    // call reports.
    kvo::base::AssertCapture capture;
    device->CreateSubDevices();
    EXPECT_EQ(Expressions(capture), std::vector<std::wstring>{L"m_SubDeviceSet.GetCount() == 0"});
    // The repeated call must stop at its assertion: going on would leave 4 subdevices instead of
    // 2.
    EXPECT_EQ(device->GetSubDeviceCount(), 2);
}

TEST(TavraDeviceTest, DigitalInputsAndOutput) {
    WireModule module;
    AFX_MANAGE_STATE(module.State());
    WireDevice* device = module.AddDevice(1);
    BYTE mask = 0;
    ASSERT_TRUE(device->GetInputMask(&mask));
    // Bits 0 and 1: the device has two inputs. The output mask below is 1, bit 0 alone, for its
    // single output. The index table further down has the same limits.
    EXPECT_EQ(mask, 3);
    ASSERT_TRUE(device->GetOutputMask(&mask));
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(device->GetDefaultInput(), 0);
    EXPECT_EQ(device->GetDefaultOutput(), -2);

    struct Case {
        bool input;
        long index;
        bool ok;
    } cases[] = {{true, 0, true}, {true, 1, true}, {true, 2, false}, {true, -1, false},
                 {false, 0, true}, {false, 1, false}};
    for (const Case& c : cases) {
        const CString name = c.input ? L"In" : L"Out";
        // The write comes first, so for a valid index the read must return this very name; for an
        // invalid one both calls must refuse.
        const bool set = c.input ? device->SetInputName(c.index, name) : device->SetOutputName(c.index, name);
        // A preset text shows that a refused read leaves the caller's string as it was.
        CString got = L"untouched";
        const bool get = c.input ? device->GetInputName(c.index, got) : device->GetOutputName(c.index, got);
        // Googletest prints a bool as a word, so "true2" in a failure means input 2 and "false1"
        // output 1.
        EXPECT_EQ(set, c.ok) << c.input << c.index;
        EXPECT_EQ(get, c.ok) << c.input << c.index;
        EXPECT_EQ(got, c.ok ? name : CString(L"untouched")) << c.input << c.index;
    }
    // The names are kept in the RW configuration under the same index, not in the device alone.
    EXPECT_EQ(device->GetRWConfig()->m_strDigitalInput[1], CString(L"In"));
    EXPECT_EQ(device->GetRWConfig()->m_strDigitalOutput[0], CString(L"Out"));

    // Only inputs 0 and 1 reach the station.
    device->CTavraDevice::OnInputChanged(2, true);
    // Had input 2 been taken over, its bit would make this 4.
    EXPECT_EQ(device->GetCachedInputs(), 0);
    // The qualified name calls CTavraDevice's own handler, whatever WireDevice may override. Input
    // 1 is bit 1, hence the value 2.
    device->CTavraDevice::OnInputChanged(1, true);
    EXPECT_EQ(device->GetCachedInputs(), 2);
}

TEST(TavraDeviceTest, InfoTexts) {
    WireModule module;
    AFX_MANAGE_STATE(module.State());
    WireDevice* device = module.AddDevice(1, 2, 0, false);
    CTavraROConfig* ro = device->GetROConfig();
    ro->m_strDevName = L"Velmor";
    ro->m_strModel = L"QX7";
    ro->m_strSerialNumber = L"DemoSN";
    CSubDevice* first = device->GetSubDevice(0, TAVRA_CLSID_DETECTOR);
    CSubDevice* second = device->GetSubDevice(1, TAVRA_CLSID_DETECTOR);
    // Only the first detector is renamed. Text 118 does not use the name: it counts channels from
    // 1, so channel number 0 reads "Channel 1".
    first->SetName(L"Detector 1");

    CString text;
    ASSERT_TRUE(device->GetInfoText(first, 118, text));
    EXPECT_EQ(text, CString(L"Velmor-QX7, SN DemoSN, Channel 1"));
    ASSERT_TRUE(device->GetInfoText(second, 118, text));
    EXPECT_EQ(text, CString(L"Velmor-QX7, SN DemoSN, Channel 2"));

    // The texts are put together at each call, so a serial number changed after the device was
    // made appears at once.
    ro->m_strSerialNumber = L"A7";
    ASSERT_TRUE(device->GetInfoText(first, 2, text));
    EXPECT_EQ(text, CString(L"Detector 1 (SN A7)"));
    ASSERT_TRUE(device->GetInfoText(first, 14, text));
    EXPECT_EQ(text, CString(L"A7"));
    // The serial the last connection test found comes first.
    device->GetRWConfig()->m_strTestSN = L"T1";
    ASSERT_TRUE(device->GetInfoText(first, 15, text));
    EXPECT_EQ(text, CString(L"T1"));
    // With the tested serial gone the configured one would be next; that is emptied too, which
    // leaves the word "Error". The call still returns true, so callers cannot tell this case by
    // the result.
    device->GetRWConfig()->m_strTestSN.Empty();
    ro->m_strSerialNumber.Empty();
    ASSERT_TRUE(device->GetInfoText(first, 14, text));
    EXPECT_EQ(text, CString(L"Error"));

    // These six kinds share one text, which contains neither the device name nor the serial number
    // set above.
    for (int kind : {5, 6, 7, 10, 11, 12}) {
        ASSERT_TRUE(device->GetInfoText(first, kind, text)) << kind;
        EXPECT_EQ(text, CString(L"Tavra Detector 1")) << kind << " " << CStringA(text).GetString();
    }
    text = L"kept";
    EXPECT_FALSE(device->GetInfoText(first, 10021, text));
    EXPECT_FALSE(device->GetInfoText(first, 10037, text));

    // The station's model title, when it gave one, names the model.
    device->SetText(10000, L"Station model");
    ASSERT_TRUE(device->GetModelName(text));
    EXPECT_EQ(text, CString(L"Station model")) << CStringA(text).GetString();
}

TEST(TavraDeviceTest, DemoCommandsSimulateTheInstrument) {
    WireModule module;
    AFX_MANAGE_STATE(module.State());
    WireDevice* device = module.AddDevice(1);
    CTavraProtocol* protocol = device->GetTavraProtocol();
    BYTE value = 0xFF;

    // Outside demo mode the inputs arrive only as edges, the output from
    // the status frames.
    EXPECT_FALSE(protocol->ReadDigitalInputs(&value));
    // Bits 0 and 1 are set in the status header, but the read gives 1: only the bit of the one
    // existing output gets through.
    device->WithAllData([](TAVRA_ALL_DATA& all) { all.StatusHeader[TAVRA_SH_OUTPUT] = 0x03; });
    ASSERT_TRUE(protocol->ReadDigitalOutputs(&value));
    EXPECT_EQ(value, 1);

    module.SetDemo(true);
    ASSERT_TRUE(protocol->WriteDigitalOutputs(3));
    EXPECT_EQ(device->GetSimulatedOutput(), 3);
    ASSERT_TRUE(protocol->ReadDigitalInputs(&value));
    EXPECT_EQ(value, 3);
    ASSERT_TRUE(protocol->ReadDigitalOutputs(&value));
    // In demo mode the value comes back whole, without the cut to bit 0 seen above.
    EXPECT_EQ(value, 3);

    // A state other than the initial 2 makes it visible that SetLamps moves the old state, 4, into
    // the previous one before it sets 6.
    device->WithAllData([](TAVRA_ALL_DATA& all) { all.StatusHeader[TAVRA_SH_STATE] = 4; });
    ASSERT_TRUE(protocol->SetLamps(2));
    TAVRA_ALL_DATA all = device->GetAllData();
    EXPECT_EQ(all.StatusHeader[TAVRA_SH_STATE], 6);
    EXPECT_EQ(all.StatusHeader[TAVRA_SH_PREV_STATE], 4);
    EXPECT_EQ(all.StatusHeader[TAVRA_SH_D2_LAMP], 0);
    EXPECT_EQ(all.StatusHeader[TAVRA_SH_W_LAMP], 1);
    ASSERT_TRUE(protocol->SetLamps(0));
    // The local record is a copy taken before this command, so it has to be fetched again to show
    // the step from 6 back to 2.
    all = device->GetAllData();
    EXPECT_EQ(all.StatusHeader[TAVRA_SH_STATE], 2);
    EXPECT_EQ(all.StatusHeader[TAVRA_SH_PREV_STATE], 6);

    CTavraROConfig* ro = device->GetROConfig();
    // A different name first, so that the demo connection is seen to write its own identification
    // over it.
    ro->m_strDevName = L"Other";
    ASSERT_TRUE(protocol->Connect(nullptr));
    EXPECT_EQ(ro->m_strDevName, CString(L"Velmor"));
    EXPECT_EQ(ro->m_strSerialNumber, CString(L"DemoSN"));
    EXPECT_TRUE(protocol->OpenStream(0));
    EXPECT_TRUE(protocol->CloseStream(0));
    EXPECT_TRUE(protocol->UnsupportedOperation(0));
    module.SetDemo(false);
}

TEST(TavraDeviceTest, OldFirmwareConfigurationRecord) {
    BYTE old52[52], record56[56], back52[52];
    // Every byte gets a different value, its index plus one, so each byte of the converted record
    // tells which old byte it came from.
    for (int i = 0; i < 52; ++i) old52[i] = static_cast<BYTE>(i + 1);
    CTavraProtocol::ConfigFromOld(old52, record56);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(record56[i], i + 1) << i;
    // Old bytes 16 and 17 hold the values 17 and 18; they stay in place and are repeated at 18 and
    // 19. Two zero bytes follow.
    EXPECT_EQ(record56[18], 17);  // the one rate of old firmware serves both places
    EXPECT_EQ(record56[19], 18);
    EXPECT_EQ(record56[20], 0);
    EXPECT_EQ(record56[21], 0);
    // From here on the old bytes sit four places later: byte 22 is old byte 18 with value 19, byte
    // 55 is old byte 51 with value 52.
    for (int i = 22; i < 56; ++i) EXPECT_EQ(record56[i], i - 3) << i;
    record56[16] = 0xAA;  // not sent to old firmware
    CTavraProtocol::ConfigToOld(record56, back52);
    // The way back takes the rate from bytes 18 and 19, so the changed byte 16 leaves no trace and
    // all 52 bytes match.
    EXPECT_EQ(0, std::memcmp(old52, back52, 52));
}

}  // namespace
}  // namespace tavra_wire
