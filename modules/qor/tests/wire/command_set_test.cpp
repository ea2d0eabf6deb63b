// The Qor command wrappers against the simulated instrument, through the
// module's own line layer: the request lines they send, what they read back,
// and that a refusal, a missing answer or a short reply leaves their outputs
// and the device record alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "QorTexts.h"
#include "kvo/base/assert.h"
#include "qor_model_link.h"

namespace {

using qor_test::ModelLinkProtocol;
using qor_test::QorTestDevice;

// Each test gets a fresh device and link, so no setting carries over from one test to the next.
// The device is declared first because the protocol is built with its address and must be
// destroyed before it.
class QorCommands : public ::testing::Test {
protected:
    QorTestDevice m_Device;
    ModelLinkProtocol m_Protocol{&m_Device};
};

TEST_F(QorCommands, WritesSendTheInstrumentsFormats) {
    AnalogOutputSettings ao;
    // The offsets mix signs and lengths to show the fixed form of a sign and three digits: -5 goes
    // out as -005, 0 as +000 and 100 as +100.
    const int offsets[] = {-5, 0, 12, 100};
    for (int k = 0; k < 4; ++k) {
        ao.outputs[k].offset = offsets[k];
        ao.outputs[k].ratio = k + 1;
    }
    const int wavelengths[] = {254, 280};
    // The cases run in this order on one link, and the checks after the loop depend on it. Some
    // worked values: 12.346 mAU is sent in hundredths, rounded to 01235; brightness 3 goes out as
    // B4; beep mask 0x1A5 is cut to A5. Outputs travel in the top two bits of a byte, so 3 becomes
    // C0 and 2 becomes 80.
    struct Case {
        const char* name;
        std::function<bool(CQorProtocol&)> call;
        const char* request;
    } cases[] = {
        {"threshold 1.0 mAU", [](CQorProtocol& p) { return p.WriteDThreshold(1.0); }, "#OTw00100\n"},
        {"threshold rounds", [](CQorProtocol& p) { return p.WriteDThreshold(12.346); }, "#OTw01235\n"},
        {"display counts brightness from 1", [](CQorProtocol& p) { return p.WriteDisplay(0, 3); }, "#DSwB4W0R0\n"},
        {"signed offsets", [&](CQorProtocol& p) { return p.WriteAnalogOffsets(&ao); }, "#AOwA-005B+000C+012D+100\n"},
        {"ratios", [&](CQorProtocol& p) { return p.WriteAnalogRatios(&ao); }, "#AGwA1B2C3D4\n"},
        {"digital nibbles, second first", [](CQorProtocol& p) { return p.WriteDigitalConfig(3, 5, 1, 2); },
         "#FGwI53O21\n"},
        {"two wavelengths", [&](CQorProtocol& p) { return p.WriteWavelengths(2, wavelengths); }, "#WLwA254B280\n"},
        {"output thresholds", [](CQorProtocol& p) { return p.WriteOutputThresholds(1000, -20); },
         "#FTwA+1000B-0020\n"},
        {"both outputs", [](CQorProtocol& p) { return p.WriteDigitalOutputs(3); }, "#FSwC0\n"},
        {"output 2", [](CQorProtocol& p) { return p.WriteDigitalOutputs(2); }, "#FSw80\n"},
        {"sample rate", [](CQorProtocol& p) { return p.WriteSampleRate(5); }, "#SFw05\n"},
        {"bandwidth", [](CQorProtocol& p) { return p.WriteBandWidth(8); }, "#BWw08\n"},
        {"beep mask keeps 8 bits", [](CQorProtocol& p) { return p.WriteBeepMask(0x1A5); }, "#BMwA5\n"},
        {"wavelength window", [](CQorProtocol& p) { return p.WriteWavelengthWindow(250, 350); }, "#WSwX250Y350\n"},
        {"automatic lamp", [](CQorProtocol& p) { return p.WriteAutoLampMode(false); }, "#ALw0\n"},
        {"lamp", [](CQorProtocol& p) { return p.SetLamp(true); }, "#LPwT\n"},
        {"autozero", [](CQorProtocol& p) { return p.Autozero(); }, "#ZRw\n"},
        {"data lines", [](CQorProtocol& p) { return p.SetDataStream(true); }, "#AXs\n"},
        {"data lines off", [](CQorProtocol& p) { return p.SetDataStream(false); }, "#ABu\n"},
        {"spectra, series 18", [](CQorProtocol& p) { return p.SetSpectraStream(true); }, "#MSwS1A0I0Q2\n"},
        {"HC", [](CQorProtocol& p) { return p.SendHC(); }, "#HCw\n"},
        {"BE", [](CQorProtocol& p) { return p.SendBE(); }, "#BEw\n"},
        {"SR", [](CQorProtocol& p) { return p.WriteSR(); }, "#SRw1\n"},
    };
    for (const auto& c : cases) {
        // True means that the instrument also accepted the line, so the format is checked by the
        // simulator as well as by the text comparison below.
        EXPECT_TRUE(c.call(m_Protocol)) << c.name;
        EXPECT_EQ(m_Protocol.LastSent(), c.request) << c.name;
    }
    // What the sequence leaves behind: the later write of 2 replaced outputs 3, the data lines
    // were switched on and then off, and the spectra were started last, which put the device
    // record into continuous scan.
    EXPECT_EQ(m_Protocol.m_Model.outputs(), 2);
    EXPECT_TRUE(m_Protocol.m_Model.dataStream() == false);
    EXPECT_TRUE(m_Protocol.m_Model.spectraStream());
    EXPECT_EQ(m_Device.m_Record.m_nState.load(), QOR_STATE_CONT_SCAN);
}

TEST_F(QorCommands, ReadsGiveBackWhatWasWritten) {
    ASSERT_TRUE(m_Protocol.WriteDisplay(2, 3));
    // -1 is not a value written here, so a read that returns true without setting its outputs is
    // noticed.
    int selection = -1, brightness = -1;
    ASSERT_TRUE(m_Protocol.ReadDisplay(&selection, &brightness));
    EXPECT_EQ(selection, 2);
    EXPECT_EQ(brightness, 3);

    // Four different values are used because the line carries the second input and output first
    // (I53O21). A read that forgot to swap them back would return 5, 3, 2, 1.
    ASSERT_TRUE(m_Protocol.WriteDigitalConfig(3, 5, 1, 2));
    int in1 = 0, in2 = 0, out1 = 0, out2 = 0;
    ASSERT_TRUE(m_Protocol.ReadDigitalConfig(&in1, &in2, &out1, &out2));
    EXPECT_EQ(std::vector<int>({in1, in2, out1, out2}), std::vector<int>({3, 5, 1, 2}));

    AnalogOutputSettings written, read;
    // Each output takes its ratio first, then its offset. The offsets run -74, -37, 0, 37, so both
    // signs and zero go through the signed format.
    for (int k = 0; k < 4; ++k) written.outputs[k] = {k, (k - 2) * 37};
    ASSERT_TRUE(m_Protocol.WriteAnalogRatios(&written));
    ASSERT_TRUE(m_Protocol.WriteAnalogOffsets(&written));
    ASSERT_TRUE(m_Protocol.ReadAnalogRatios(&read));
    ASSERT_TRUE(m_Protocol.ReadAnalogOffsets(&read));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(read.outputs[k].ratio, k);
        EXPECT_EQ(read.outputs[k].offset, (k - 2) * 37);
    }

    // The value comes back as the instrument holds it, in hundredths: 12.346 was sent as 01235 and
    // reads 12.35.
    ASSERT_TRUE(m_Protocol.WriteDThreshold(12.346));
    double threshold = 0;
    ASSERT_TRUE(m_Protocol.ReadDThreshold(&threshold));
    EXPECT_DOUBLE_EQ(threshold, 12.35);

    const int nm[] = {210, 260, 300, 410};
    ASSERT_TRUE(m_Protocol.WriteWavelengths(4, nm));
    int back[4] = {};
    ASSERT_TRUE(m_Protocol.ReadWavelengths(4, back));
    EXPECT_EQ(std::vector<int>(back, back + 4), std::vector<int>(nm, nm + 4));

    int a = 0, b = 0, lower = 0, upper = 0, value = -1;
    ASSERT_TRUE(m_Protocol.WriteOutputThresholds(-1234, 20));
    ASSERT_TRUE(m_Protocol.ReadOutputThresholds(&a, &b));
    EXPECT_EQ(a, -1234);
    EXPECT_EQ(b, 20);
    // Nothing wrote this range; it is the simulated instrument's own. The plain read returns the
    // raw 190, while ReadInstrument in the connection tests ends up with 200.
    ASSERT_TRUE(m_Protocol.ReadWavelengthRange(&lower, &upper));
    EXPECT_EQ(lower, 190);
    EXPECT_EQ(upper, 800);
    ASSERT_TRUE(m_Protocol.WriteBeepMask(0x3C));
    ASSERT_TRUE(m_Protocol.ReadBeepMask(&value));
    EXPECT_EQ(value, 0x3C);
    // Each plain number setting is a pair of calls with a value. The lambdas hold the fixture by
    // reference, so they all work on the same link.
    struct Setting {
        std::function<bool(int)> write;
        std::function<bool(int*)> read;
        int value;
    } settings[] = {
        {[&](int v) { return m_Protocol.WriteNegativeRange(v); }, [&](int* v) { return m_Protocol.ReadNegativeRange(v); }, 2},
        {[&](int v) { return m_Protocol.WriteLeakMode(v); }, [&](int* v) { return m_Protocol.ReadLeakMode(v); }, 0},
        {[&](int v) { return m_Protocol.WriteRemoteKeyLock(v); }, [&](int* v) { return m_Protocol.ReadRemoteKeyLock(v); }, 1},
        {[&](int v) { return m_Protocol.WriteTimeConstant(v); }, [&](int* v) { return m_Protocol.ReadTimeConstant(v); }, 7},
        {[&](int v) { return m_Protocol.WriteDFunction(v); }, [&](int* v) { return m_Protocol.ReadDFunction(v); }, 4},
        {[&](int v) { return m_Protocol.WriteSampleRate(v); }, [&](int* v) { return m_Protocol.ReadSampleRate(v); }, 20},
        {[&](int v) { return m_Protocol.WriteBandWidth(v); }, [&](int* v) { return m_Protocol.ReadBandWidth(v); }, 22},
    };
    for (const auto& s : settings) {
        ASSERT_TRUE(s.write(s.value)) << m_Protocol.LastSent();
        // Reset before each read, or the value left by the setting before could hide a read that
        // stored nothing.
        value = -1;
        ASSERT_TRUE(s.read(&value));
        EXPECT_EQ(value, s.value) << m_Protocol.LastSent();
    }
}

// Both faults must look the same to the caller: the call answers false and what the caller passed
// in is unchanged. A refusal does bring a reply line, so a wrapper has to look at the reply and
// not only at whether one came.
TEST_F(QorCommands, FailuresLeaveOutputsAlone) {
    struct Case {
        const char* name;
        std::function<void(ModelLinkProtocol&)> fault;
    } faults[] = {
        {"refusal", [](ModelLinkProtocol& p) { p.m_bInstrumentError = true; }},
        {"no answer", [](ModelLinkProtocol& p) { p.m_nLoseAnswers = 1000; }},
    };
    for (const auto& f : faults) {
        // A new device and link for each fault, so that the first fault is not still active during
        // the second.
        QorTestDevice device;
        ModelLinkProtocol protocol(&device);
        f.fault(protocol);
        // The starting values are recognisable, so a wrapper that cleared its outputs before
        // asking would be caught as well as one that stored part of a reply.
        int i = -7, j = -7, k = -7, l = -7;
        double d = -7;
        bool flag = true;
        int nm[4] = {-7, -7, -7, -7};
        AnalogOutputSettings ao;
        ao.outputs[0] = {-7, -7};
        CString text(L"kept");
        EXPECT_FALSE(protocol.ReadSampleRate(&i)) << f.name;
        EXPECT_FALSE(protocol.ReadDThreshold(&d)) << f.name;
        EXPECT_FALSE(protocol.ReadAutoLampMode(&flag)) << f.name;
        EXPECT_FALSE(protocol.ReadWavelengths(4, nm)) << f.name;
        // i and j go through several calls, so the single comparison after the reads covers all of
        // them.
        EXPECT_FALSE(protocol.ReadDisplay(&i, &j)) << f.name;
        EXPECT_FALSE(protocol.ReadDigitalConfig(&i, &j, &k, &l)) << f.name;
        EXPECT_FALSE(protocol.ReadAnalogOffsets(&ao)) << f.name;
        EXPECT_FALSE(protocol.ReadLampHours(&d, &text)) << f.name;
        EXPECT_FALSE(protocol.ReadIdentification(&text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            << f.name;
        EXPECT_EQ(std::vector<int>({i, j, k, l}), std::vector<int>({-7, -7, -7, -7})) << f.name;
        EXPECT_EQ(d, -7) << f.name;
        EXPECT_TRUE(flag) << f.name;
        EXPECT_EQ(nm[0], -7) << f.name;
        EXPECT_EQ(ao.outputs[0].offset, -7) << f.name;
        EXPECT_EQ(std::wstring(text.GetString()), L"kept") << f.name;
        EXPECT_FALSE(protocol.WriteSampleRate(5)) << f.name;
        EXPECT_FALSE(protocol.SetLamp(false)) << f.name;
        // Starting the data lines normally stamps the line time in the device record. A refused
        // start must not, or the record would show a stream that never began.
        EXPECT_FALSE(protocol.SetDataStream(true)) << f.name;
        EXPECT_EQ(device.m_Record.m_dLastLineTime.load(), 0.0) << f.name << ": no stream, no new line time";
    }
}

TEST_F(QorCommands, ShortRepliesAndMisplacedTagsFail) {
    // The older instrument answers two wavelengths: 12 bytes where four
    // channels need 20.
    QorTestDevice device;
    ModelLinkProtocol older(&device, kvo::sim::qor::olderTwoChannel());
    int nm[4] = {-1, -1, -1, -1};
    EXPECT_FALSE(older.ReadWavelengths(4, nm));
    EXPECT_EQ(nm[0], -1);
    // The same link answers when asked for two channels, so the failure above comes from the
    // length of the reply and not from the link. 280 is the second wavelength of this simulated
    // instrument.
    EXPECT_TRUE(older.ReadWavelengths(2, nm));
    EXPECT_EQ(nm[1], 280);
    EXPECT_FALSE(older.ReadBeepMask(nm)) << "a series-18 setting the older instrument refuses";
    // The array has four elements, so the count has to be refused before anything is stored.
    EXPECT_FALSE(older.ReadWavelengths(5, nm)) << "no more than four channels";
}

// Leaving scan mode also runs an autozero, which is why the simulator counts one here although the
// test has not asked for it. The retry counter stays 0 because that autozero succeeded.
TEST_F(QorCommands, ScanModeAndTheAutozeroRetry) {
    EXPECT_TRUE(m_Protocol.SetScanMode(true));
    EXPECT_TRUE(m_Protocol.m_Model.scanMode());
    EXPECT_TRUE(m_Protocol.SetScanMode(false));
    EXPECT_EQ(m_Device.m_Record.m_nAutozeroRetry.load(), 0) << "the autozero went through";
    EXPECT_EQ(m_Protocol.m_Model.autozeros(), 1);

    // With the lamp off the simulated instrument refuses the autozero. SetScanMode(false) still
    // answers true, since the mode did change, and loads the retry counter with kAutozeroRetries
    // so that the autozero remains due.
    ASSERT_TRUE(m_Protocol.SetLamp(false));
    EXPECT_TRUE(m_Protocol.SetScanMode(false)) << "off answers true even when the autozero fails";
    EXPECT_EQ(m_Device.m_Record.m_nAutozeroRetry.load(), CQorProtocol::kAutozeroRetries);
    // A reply line does arrive here. The F in it makes the call fail, so receiving an answer is
    // not enough for success.
    EXPECT_FALSE(m_Protocol.Autozero()) << "ZRwF is no success";
}

TEST_F(QorCommands, OlderInstrumentStartsSpectraWithoutAnAnswer) {
    QorTestDevice device;
    // The flag in the record selects the command, SAs here and MSw for series 18. It is set by
    // hand because this test does not run ReadInstrument, which would otherwise determine it.
    device.m_Record.m_bSeries18 = false;
    ModelLinkProtocol older(&device, kvo::sim::qor::olderTwoChannel());
    ASSERT_TRUE(older.SetSpectraStream(true));
    EXPECT_EQ(older.LastSent(), "#SAs\n");
    // With no answer to wait for, the wrapper itself must move the record to continuous scan and
    // stamp the line time as soon as the request is sent.
    EXPECT_EQ(device.m_Record.m_nState.load(), QOR_STATE_CONT_SCAN);
    EXPECT_GT(device.m_Record.m_dLastLineTime.load(), 0.0);
    ASSERT_TRUE(older.SetSpectraStream(false));
    EXPECT_EQ(older.LastSent(), "#SAu\n");
    // 0x55 is a marker that must survive the refused read.
    BYTE outputs = 0x55;
    EXPECT_FALSE(older.ReadDigitalOutputs(&outputs)) << "only series 18 report their outputs";
    EXPECT_EQ(outputs, 0x55);
}

// These calls need the device record, so without a device each one reports a failed assertion and
// returns false before sending. The capture collects those reports so that they can be counted,
// one for each call.
TEST(QorCommandsWithoutDevice, FailWithTheirReport) {
    kvo::base::AssertCapture capture;
    ModelLinkProtocol protocol(nullptr);
    EXPECT_FALSE(protocol.WriteMF(true));
    EXPECT_FALSE(protocol.WriteSR());
    EXPECT_FALSE(protocol.SetDataStream(true));
    EXPECT_FALSE(protocol.SetSpectraStream(true));
    EXPECT_TRUE(protocol.m_Sent.empty()) << "nothing is sent without a device";
    ASSERT_EQ(capture.count(), 4u);
    for (const auto& report : capture.reports()) EXPECT_EQ(report.expression, L"pD");
    // Emptied so that the next count covers only the two calls that follow. There is still no
    // device, but the first report names the null settings pointer, so the argument is what stops
    // that call.
    capture.clear();
    EXPECT_FALSE(protocol.ReadAnalogRatios(nullptr));
    EXPECT_FALSE(protocol.WriteAnalogOffsets(nullptr));
    ASSERT_EQ(capture.count(), 2u);
    EXPECT_EQ(capture.reports()[0].expression, L"pAO!=0");
}

// Both calls pass an empty request through the exchange, which is why two entries are recorded,
// and both answer false. Callers cannot use the result to tell a missing instrument from a present
// one.
TEST(QorUserConfig, EmptyExchangeAndFalse) {
    QorTestDevice device;
    ModelLinkProtocol protocol(&device);
    EXPECT_FALSE(protocol.ReadUserConfig(nullptr));
    EXPECT_FALSE(protocol.WriteUserConfig(nullptr));
    ASSERT_EQ(protocol.m_Sent.size(), 2u);
    EXPECT_EQ(protocol.m_Sent[0], "") << "nothing is written";
}

}  // namespace

namespace {

// The 96 digits of the simulated instrument's status record of `page`.
std::string statusDigits(ModelLinkProtocol& protocol, int page) {
    // The model is asked directly, so the request is not recorded in m_Sent. The three characters
    // skipped are the tag in front of the digits.
    return protocol.m_Model.answer("#SYr" + std::to_string(page)).substr(3, 96);
}

TEST_F(QorCommands, FirstStatusSeedsTheBytesLaterOnesReportEdges) {
    m_Protocol.m_Model.setInputs(true, false);
    // Set on the model and not through the protocol, so the device record can learn of the outputs
    // only from the status record.
    m_Protocol.m_Model.answer("#FSwC0");
    // The first record has nothing earlier to be compared with. It stores the input and output
    // bytes and clears m_bFirstStatus; otherwise input 1, already on, would be reported as if it
    // had just changed.
    ASSERT_TRUE(m_Protocol.ParseStatusRecord(statusDigits(m_Protocol, 1).c_str()));
    EXPECT_TRUE(m_Device.m_Edges.empty()) << "the first record after a connection reports no edge";
    EXPECT_EQ(m_Device.m_Record.m_byDigitalInputs.load(), 1);
    EXPECT_EQ(m_Device.m_Record.m_byDigitalOutputs.load(), 3);
    EXPECT_FALSE(m_Device.m_Record.m_bFirstStatus.load());
    EXPECT_EQ(m_Device.m_Record.GetHeader()[QOR_STATUS_STATE], 2);
    BYTE outputs = 0;
    ASSERT_TRUE(m_Protocol.ReadDigitalOutputs(&outputs));
    EXPECT_EQ(outputs, 3);

    // Both inputs change between the records, so two edges are due, input 1 going off before input
    // 2 going on. The bytes stored by the first record are the ones compared.
    m_Protocol.m_Model.setInputs(false, true);
    ASSERT_TRUE(m_Protocol.ParseStatusRecord(statusDigits(m_Protocol, 2).c_str()));
    EXPECT_EQ(m_Device.m_Edges, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}}));
    const auto page = m_Device.m_Record.GetPage(2);
    // The bytes are joined low byte first: 3000 is 0x0BB8, so page[0] is 0xB8 and page[1] is 0x0B.
    EXPECT_EQ(page[0] | page[1] << 8 | page[2] << 16 | page[3] << 24, 3000) << "page 2 in host order";

    // Cleared so that an edge found at the end could come only from the bad records.
    m_Device.m_Edges.clear();
    std::string bad = statusDigits(m_Protocol, 0);
    // Digit 10 is the first digit of byte 5, the input and output byte. Bytes 0 to 4 decode well
    // before it, so the page type still being 2 and not 0 shows that a partly decoded header never
    // reaches the device record.
    bad[10] = 'x';
    EXPECT_FALSE(m_Protocol.ParseStatusRecord(bad.c_str()));
    EXPECT_FALSE(m_Protocol.ParseStatusRecord(nullptr));
    EXPECT_EQ(m_Device.m_Record.GetHeader()[QOR_STATUS_PAGE_TYPE], 2) << "a bad record changes nothing";
    EXPECT_TRUE(m_Device.m_Edges.empty());
}

// There are two ways to fail. With the inputs switched off in the configuration the call answers
// false without a report, as this is a normal case. Once they are switched on, a missing pipe is
// reported as an assertion. The caller's byte keeps 0x55 in both.
TEST_F(QorCommands, DigitalInputsOnlyThroughTheHandshakePipe) {
    kvo::base::AssertCapture capture;
    BYTE inputs = 0x55;
    EXPECT_FALSE(m_Protocol.ReadDigitalInputs(&inputs)) << "not used by the configuration";
    EXPECT_EQ(capture.count(), 0u) << "quietly";
    m_Device.m_Record.m_bUseDigitalInputs = true;
    EXPECT_FALSE(m_Protocol.ReadDigitalInputs(&inputs)) << "no pipe before communication starts";
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"pPipeProxy!=0");
    EXPECT_EQ(inputs, 0x55);
}

}  // namespace
