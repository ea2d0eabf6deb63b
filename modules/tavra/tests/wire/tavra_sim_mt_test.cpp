// The command set against the simulated instrument over loopback TCP: first
// with communication stopped (every exchange read on the test's thread),
// then with the runtime's receive and poll threads delivering the
// instrument's own frames to the channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "DetectorState.h"
#include "TavraCapabilities.h"
#include "TavraClassIds.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/tavra_signals.h"
#include "tavra_sockets.h"
#include "wire_support.h"

namespace tavra_wire {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<BYTE>;
namespace simtavra = kvo::sim::tavra;

// Polls the condition every 10 ms on the calling thread. The check after the deadline counts a
// condition that came true during the last sleep. The predicate runs many times, so one that
// drains a queue must keep what it took, as the channel test does.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// Joins one simulated instrument to one device for each test. Start builds the pair, TearDown ends
// communication while the simulator still exists, and the members then go in reverse order:
// simulator, module, sockets. Moving a member changes that order. The device pointer is borrowed
// and is not deleted here.
class TavraSimTest : public ::testing::Test {
protected:
    // The instrument on 127.0.0.<host>; the device reaches it over the LAN
    // pipe, its pipe opened with communication stopped.
    void Start(int host, simtavra::Options options = {}) {
        // The macro switches the MFC module state only until the end of the enclosing scope, so
        // each test body and each extra thread repeats it for itself.
        AFX_MANAGE_STATE(m_Module.State());
        m_pSim = std::make_unique<SimInstrument>(host, std::move(options));
        m_pDevice = m_Module.AddDevice(1, 2, 0, true);
        ASSERT_NE(m_pDevice, nullptr);
        m_pSim->Configure(m_pDevice);
    }
    void TearDown() override {
        // The pointer is still null when a test ended before Start made its device.
        if (m_pDevice) {
            AFX_MANAGE_STATE(m_Module.State());
            m_pDevice->StopCommunication();
            m_pDevice->Disconnect();
        }
    }
    unsigned Count(WORD code) {
        unsigned n = 0;
        m_pSim->WithModel([&](kvo::sim::TavraModel& model) {
            const auto& counts = model.commandCounts();
            const auto it = counts.find(code);
            // A command the instrument never received has no entry in the map, which counts as
            // zero.
            n = it == counts.end() ? 0 : it->second;
        });
        return n;
    }

    tavra_test::SocketsStarted m_Sockets;
    WireModule m_Module;
    std::unique_ptr<SimInstrument> m_pSim;
    WireDevice* m_pDevice = nullptr;
};

TEST_F(TavraSimTest, IdentificationFillsTheReadOnlyConfiguration) {
    Start(40);
    AFX_MANAGE_STATE(m_Module.State());
    ASSERT_TRUE(m_pDevice->OpenPipe());
    CTavraProtocol protocol(m_pDevice);
    // The text has 23 characters and the instrument keeps the first 20, so the last three, "ars",
    // are cut. Connect must later read back the same 20 characters.
    ASSERT_TRUE(protocol.WriteUserSpec(L"A user text of 25 chars"));
    m_pSim->WithModel([](kvo::sim::TavraModel& model) { EXPECT_EQ(model.userSpec(), "A user text of 25 ch"); });

    CTavraROConfig* ro = m_pDevice->GetROConfig();
    // Zeroed first, so that the comparison with the serial pipe's rate below shows Connect filled
    // it in.
    ro->m_nBaudRate = 0;
    ASSERT_TRUE(protocol.Connect(nullptr));
    EXPECT_EQ(ro->m_strDevName, CString(L"Tavra"));
    EXPECT_EQ(ro->m_strModel, CString(L"T600"));
    EXPECT_EQ(ro->m_strSerialNumber, CString(L"SIM00001"));  // a full field, taken whole
    EXPECT_EQ(ro->m_strFW, CString(L"1.06"));
    EXPECT_EQ(ro->m_strFWDate, CString(L"2024/5/14"));
    EXPECT_EQ(ro->m_strASpec, CString(L"UV-VIS 190-900 nm"));
    EXPECT_EQ(ro->m_strUSpec, CString(L"A user text of 25 ch"));
    EXPECT_EQ(ro->m_nBaudRate, m_pDevice->GetRWConfig()->m_SerialPipeConfig.m_nBaudRate);
    // The number is the version text without its point: 1.06 gives 106, and the old-firmware test
    // pairs 0.99 with 99.
    EXPECT_EQ(m_pDevice->GetFirmwareNumber(), 106);
    const CTavraCapabilities& caps = ro->m_Capabilities;
    EXPECT_TRUE(caps.IsSecLamp);
    EXPECT_TRUE(caps.IsLeakSensor);
    EXPECT_TRUE(caps.IsCommModule);
    EXPECT_FALSE(caps.IsCellTempReg);
    EXPECT_EQ(caps.Display, 1u);
    EXPECT_EQ(caps.PXmax, 1023u);
    EXPECT_LT(caps.WLmin_sam, caps.WLmax_sam);
    EXPECT_EQ(caps.CritErrorLevel, 52);

    // The serial text asks the instrument while communication is stopped
    // only through the configuration it keeps.
    CString text;
    ASSERT_TRUE(m_pDevice->GetInfoText(nullptr, 14, text));
    EXPECT_EQ(text, CString(L"SIM00001"));
}

// Connect checks the family name before it stores anything. One identification and no request for
// either spec text show that it neither asks again nor goes on after the mismatch, and the kept
// device name shows that the configuration is left as it was.
TEST_F(TavraSimTest, ForeignFamilyIsRefusedAndChangesNothing) {
    simtavra::Options options;
    options.identity.family = "Pelka UV-VIS";
    Start(41, options);
    AFX_MANAGE_STATE(m_Module.State());
    ASSERT_TRUE(m_pDevice->OpenPipe());
    CTavraROConfig* ro = m_pDevice->GetROConfig();
    const CString before = ro->m_strDevName;
    CTavraProtocol protocol(m_pDevice);
    EXPECT_FALSE(protocol.Connect(nullptr));
    EXPECT_EQ(ro->m_strDevName, before);
    EXPECT_EQ(Count(TAVRA_CMD_IDENTIFICATION), 1u);
    EXPECT_EQ(Count(TAVRA_CMD_READ_ASPEC), 0u);
    EXPECT_EQ(Count(TAVRA_CMD_READ_USPEC), 0u);
}

TEST_F(TavraSimTest, ParameterRecordsRoundTrip) {
    simtavra::Options options;
    options.powerOnLamps = 0;  // lamps stay off: the instrument is never ready for an autozero
    Start(42, options);
    AFX_MANAGE_STATE(m_Module.State());
    ASSERT_TRUE(m_pDevice->OpenPipe());
    CTavraProtocol protocol(m_pDevice);
    // The sizes are part of the check: comparing vectors compares their lengths too, so the
    // model's records must be exactly 4, 56, 96 and 16 bytes long.
    Bytes mode(4), config(56), channels(96), spectrum(16), modelChannels, modelMode, modelSpectrum, modelConfig;
    m_pSim->WithModel([&](kvo::sim::TavraModel& model) {
        modelMode = model.modeRecord();
        modelConfig = model.configRecord();
        modelChannels = model.channelsRecord();
        modelSpectrum = model.spectrumRecord();
    });
    ASSERT_TRUE(protocol.ReadModePars(mode.data()));
    ASSERT_TRUE(protocol.ReadConfigPars(config.data()));
    ASSERT_TRUE(protocol.ReadChannelsPars(channels.data()));
    ASSERT_TRUE(protocol.ReadSpectrumPars(spectrum.data()));
    EXPECT_EQ(mode, modelMode);
    EXPECT_EQ(config, modelConfig);
    EXPECT_EQ(channels, modelChannels);
    EXPECT_EQ(spectrum, modelSpectrum);

    // The wavelength takes bytes 0 and 1, low byte first, so 280 is stored as 0x18 0x01.
    Put16(channels, 0, 280);  // channel A at 280 nm
    ASSERT_TRUE(protocol.WriteChannelsPars(channels.data()));
    // A fresh zeroed buffer, so that equality can only come from what the instrument sent back,
    // not from the bytes just written.
    Bytes again(96, 0);
    ASSERT_TRUE(protocol.ReadChannelsPars(again.data()));
    EXPECT_EQ(again, channels);
    m_pSim->WithModel([&](kvo::sim::TavraModel& model) { EXPECT_EQ(model.channelsRecord(), channels); });
    ASSERT_TRUE(protocol.WriteConfigPars(config.data()));

    // The 0xEE filler makes an unwritten buffer visible: 238 would fail the limit of 4 below.
    BYTE lamps[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_TRUE(protocol.ReadLampStates(lamps));
    EXPECT_LE(lamps[0], 4);
    EXPECT_FALSE(protocol.StartAutozero());  // lamps off: the instrument refuses
    EXPECT_TRUE(protocol.ClearErrors());
    EXPECT_TRUE(protocol.SendKeepAlive());
    ASSERT_TRUE(protocol.WriteDigitalOutputs(3));
    m_pSim->WithModel([&](kvo::sim::TavraModel& model) {
        EXPECT_TRUE(model.digitalOutput());
        EXPECT_EQ(model.autozeroCount(), 0u);
        EXPECT_EQ(model.keepAliveCount(), 1u);
    });
    BYTE info[60] = {};
    EXPECT_TRUE(protocol.ReadInfoRecord(0, info));
    BYTE untouched[60];
    // A refused read must leave the caller's buffer alone, so the filler has to survive the call.
    std::memset(untouched, 0xEE, sizeof untouched);
    EXPECT_FALSE(protocol.ReadInfoRecord(200, untouched));  // refused: no such board
    EXPECT_EQ(untouched[0], 0xEE);
}

// Callers see the 56-byte layout whatever the firmware. With firmware 99, bytes 18 to 21 do not
// come from the instrument's record: 18 and 19 repeat 16 and 17, and 20 and 21 are zero. The bytes
// on both sides must match the model at the same offsets.
TEST_F(TavraSimTest, OldFirmwareKeepsTheShortConfigurationRecord) {
    simtavra::Options options;
    options.identity.firmware = 99;
    Start(43, options);
    AFX_MANAGE_STATE(m_Module.State());
    ASSERT_TRUE(m_pDevice->OpenPipe());
    CTavraProtocol protocol(m_pDevice);
    ASSERT_TRUE(protocol.Connect(nullptr));
    EXPECT_EQ(m_pDevice->GetROConfig()->m_strFW, CString(L"0.99"));
    ASSERT_EQ(m_pDevice->GetFirmwareNumber(), 99);

    Bytes model56;
    m_pSim->WithModel([&](kvo::sim::TavraModel& model) { model56 = model.configRecord(); });
    Bytes config(56, 0xEE);
    ASSERT_TRUE(protocol.ReadConfigPars(config.data()));
    for (int i = 0; i < 18; ++i) EXPECT_EQ(config[i], model56[i]) << i;
    EXPECT_EQ(config[18], config[16]);
    EXPECT_EQ(config[19], config[17]);
    EXPECT_EQ(config[20], 0);
    EXPECT_EQ(config[21], 0);
    for (int i = 22; i < 56; ++i) EXPECT_EQ(config[i], model56[i]) << i;

    // Picks a value that is sure to differ from the current one: 10 becomes 20, anything else
    // becomes 10. Otherwise a write that did nothing would pass. The high byte is cleared so that
    // the two bytes together hold just that number.
    config[24] = static_cast<BYTE>(config[24] == 10 ? 20 : 10);  // another filter time
    config[25] = 0;
    ASSERT_TRUE(protocol.WriteConfigPars(config.data()));
    m_pSim->WithModel([&](kvo::sim::TavraModel& model) {
        const Bytes& now = model.configRecord();
        EXPECT_EQ(now[24], config[24]);
        // Compared from byte 22 on, past the four filled-in bytes, which shows that the write puts
        // the tail back at its proper offset.
        EXPECT_TRUE(std::equal(config.begin() + 22, config.end(), now.begin() + 22));
    });
}

// A refusal must be told apart from silence. The limit of 800 ms lies below the reply time-out of
// about a second that the next test measures, and the count of one shows that the refused command
// is not sent again.
TEST_F(TavraSimTest, RefusalEndsTheExchangeAtOnce) {
    Start(44);
    AFX_MANAGE_STATE(m_Module.State());
    ASSERT_TRUE(m_pDevice->OpenPipe());
    CTavraProtocol protocol(m_pDevice);
    const BYTE invalid[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const auto before = Clock::now();
    EXPECT_FALSE(protocol.WriteModePars(invalid));
    EXPECT_LT(Clock::now() - before, 800ms);  // the refusal answered it, no time-out
    EXPECT_EQ(Count(TAVRA_CMD_WRITE_MODE), 1u);
    Bytes mode(4, 0xEE);
    EXPECT_TRUE(protocol.ReadModePars(mode.data()));
    // The mode read back must not be the refused one, so the instrument kept a record of its own.
    EXPECT_NE(mode, Bytes(invalid, invalid + 4));
}

TEST_F(TavraSimTest, SilentInstrumentTimesOutAndItsLateReplyIsNotTakenForTheNext) {
    Start(45);
    AFX_MANAGE_STATE(m_Module.State());
    ASSERT_TRUE(m_pDevice->OpenPipe());
    CTavraProtocol protocol(m_pDevice);
    kvo::sim::FaultPlan plan;
    // The delay is longer than the reply time-out, so the read gives up after about 1000 ms while
    // its answer is still to come. That answer then arrives some 300 ms into the next exchange.
    // The upper bound on the measured time proves that the read did not simply wait for it.
    plan.delay = 1300ms;
    plan.times = 1;
    m_pSim->Endpoint().faults().set(plan);
    Bytes mode(4, 0xEE);
    const auto before = Clock::now();
    EXPECT_FALSE(protocol.ReadModePars(mode.data()));
    const auto took = Clock::now() - before;
    EXPECT_GE(took, 990ms);
    EXPECT_LT(took, 1300ms);
    EXPECT_EQ(mode, Bytes(4, 0xEE));
    // An empty plan ends the fault, so the lamp request is answered without delay.
    m_pSim->Endpoint().faults().set({});
    // The mode record arrives while the lamp states are asked for: it
    // answers nothing and the lamp reply is taken.
    BYTE lamps[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_TRUE(protocol.ReadLampStates(lamps));
    EXPECT_NE(lamps[2], 0xEE);
}

// Here the runtime owns the receiving: StartCommunication opens and identifies the device by
// itself, and frames arrive on other threads, so results are waited for and not read straight
// after a call.
TEST_F(TavraSimTest, InstrumentFramesReachTheChannelsThroughTheRuntime) {
    Start(46);
    AFX_MANAGE_STATE(m_Module.State());
    m_pDevice->StartCommunication(0);
    // Connected and identified, status frames flowing (status only).
    ASSERT_TRUE(WaitFor([&] { return m_pDevice->GetAllData().StatusFrameCount >= 2; }));
    EXPECT_EQ(m_pDevice->GetROConfig()->m_strSerialNumber, CString(L"SIM00001"));
    auto* detector = dynamic_cast<WireDetector*>(m_pDevice->GetSubDevice(0, TAVRA_CLSID_DETECTOR));
    auto* pda = dynamic_cast<WirePDA*>(m_pDevice->GetSubDevice(0, TAVRA_CLSID_PDADETECTOR));
    ASSERT_NE(detector, nullptr);
    ASSERT_NE(pda, nullptr);
    // No measured values may arrive before the subscription, or the first value below would not
    // belong to the start time noted from the model.
    EXPECT_TRUE(detector->Drain().empty());
    dynamic_cast<CDetectorState*>(pda->GetState())->SetDetectorFlag(true);

    std::uint32_t sequence = 0;
    std::uint64_t channelMs = 0, spectrumMs = 0;
    simtavra::ChannelSetting setting;
    Bytes spectrumRecord;
    // Taken before subscribing, while the channel and spectrum signals stand still. The noted
    // times are then those of the first value and the first spectrum, from which the expected
    // numbers are computed.
    m_pSim->WithModel([&](kvo::sim::TavraModel& model) {
        sequence = model.channelSequence();
        channelMs = model.channelSignalMs();
        spectrumMs = model.spectrumSignalMs();
        const Bytes& channels = model.channelsRecord();
        setting.sampleNm = static_cast<std::uint16_t>(channels[0] | channels[1] << 8);
        setting.referenceNm = static_cast<std::uint16_t>(channels[4] | channels[5] << 8);
        // The reference counts as used when any of the four bytes 8 to 11 is set.
        setting.useReference = (channels[8] | channels[9] | channels[10] | channels[11]) != 0;
        spectrumRecord = model.spectrumRecord();
    });
    {
        CTavraProtocol protocol(m_pDevice);
        ASSERT_TRUE(protocol.Subscribe(1, 1, 1));
    }
    std::vector<double> values;
    // Each drain returns only what came since the last one, so the values are gathered across
    // polls until there are five.
    ASSERT_TRUE(WaitFor([&] {
        const auto more = detector->Drain();
        values.insert(values.end(), more.begin(), more.end());
        return values.size() >= 5;
    }));
    const TAVRA_ALL_DATA all = m_pDevice->GetAllData();
    ASSERT_GT(all.ChannelRate, 0.0);
    const double periodMs = 1000.0 / all.ChannelRate;
    for (size_t i = 0; i < 5; ++i) {
        // Value i belongs to the start time plus i periods. At a rate of 10 per second the period
        // is 100 ms, so the value with index 3 lies 300 ms after the start.
        const double seconds = (static_cast<double>(channelMs) + static_cast<double>(i) * periodMs) / 1000.0;
        EXPECT_DOUBLE_EQ(values[i], simtavra::channelValue(setting, seconds)) << i;
    }
    EXPECT_EQ(all.ChannelGapCount, 0);
    // Five values used up five sequence numbers; more may have arrived since, hence no exact
    // comparison.
    EXPECT_GE(all.ExpectedChannelSeq, sequence + 5);
    EXPECT_EQ(all.DetectorWL[0], setting.sampleNm);

    std::vector<double> spectrum;
    ASSERT_TRUE(WaitFor([&] {
        spectrum = pda->Drain();
        return !spectrum.empty();
    }));
    const int start = spectrumRecord[0] | spectrumRecord[1] << 8;
    const int stop = spectrumRecord[2] | spectrumRecord[3] << 8;
    ASSERT_GE(spectrum.size(), static_cast<size_t>(stop - start + 1));
    // One point for each nanometre, both ends included: 200 to 400 would give 201 points. Every
    // seventh is compared. The expected value is narrowed to float first, because the delivered
    // one has only float precision and would not match the full double.
    for (int i = 0; i <= stop - start; i += 7)
        EXPECT_DOUBLE_EQ(spectrum[static_cast<size_t>(i)],
                         static_cast<double>(static_cast<float>(
                             simtavra::absorbanceMau(start + i, static_cast<double>(spectrumMs) / 1000.0))))
            << i;
    EXPECT_EQ(m_pDevice->GetAllData().PointCount, stop - start + 1);

    // An input going active reaches the station as an edge.
    m_pSim->WithModel([](kvo::sim::TavraModel& model) { model.setInput(1, true); });
    ASSERT_TRUE(WaitFor([&] { return !m_pDevice->Edges().empty(); }));
    EXPECT_EQ(m_pDevice->Edges()[0].input, 1);
    EXPECT_TRUE(m_pDevice->Edges()[0].state);

    // While communication runs the serial text is read from the instrument
    // in a read session; the session ends, so another thread's exchange
    // still gets through.
    CString serial;
    ASSERT_TRUE(m_pDevice->GetInfoText(nullptr, 14, serial));
    EXPECT_EQ(serial, CString(L"SIM00001"));
    EXPECT_TRUE(m_pDevice->IsROValid());
    // Written by the other thread and read only after join, so it needs no lock.
    bool otherThread = false;
    std::thread other([&] {
        AFX_MANAGE_STATE(m_Module.State());
        CTavraProtocol protocol(m_pDevice);
        BYTE mode[4];
        otherThread = protocol.ReadModePars(mode);
    });
    other.join();
    EXPECT_TRUE(otherThread);

    // A frame that skips sequence numbers is taken, counted and traced on
    // the device's pipe.
    {
        Bytes skipped(68, 0);
        // Jumps 1000 past the expected number, far enough that the real frames arriving meanwhile
        // do not catch up with it. The trace line is found by this same number.
        const DWORD next = m_pDevice->GetAllData().ExpectedChannelSeq + 1000;
        Put32(skipped, 0, next);
        Put16(skipped, 4, 100);
        ASSERT_TRUE(m_pDevice->GetTavraProtocol()->OnChannelDataFrame(m_pDevice, skipped.data(), 68));
        EXPECT_GE(m_pDevice->GetAllData().ChannelGapCount, 1);  // the next real frame is a gap too
        const std::wstring line = L"*** Sync Ch. " + std::to_wstring(next) + L" (1) ***";
        const auto lines = m_Module.Factory().TraceLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end());
    }

    // Stopping unsubscribes everything.
    m_pDevice->StopCommunication();
    // The model is asked directly, so this shows that the unsubscribing reached the instrument and
    // was not just noted in the device.
    m_pSim->WithModel([](kvo::sim::TavraModel& model) {
        EXPECT_EQ(model.subscription(), (std::array<bool, 3>{false, false, false}));
    });
}

}  // namespace
}  // namespace tavra_wire
