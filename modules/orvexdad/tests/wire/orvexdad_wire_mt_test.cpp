// The OrvexDAD command wrappers against a scripted detector on the far end of
// the in-process serial pair, through the handshake serial pipe, the module's
// line layer and the runtime's send-and-wait: the request each sends, the
// success rule it applies to the answer, what it reads from it, and that a
// refusal, a wrong or missing answer leaves its outputs alone. Then the
// identification and connection, the inputs on the modem lines, demo mode,
// and streamed lines reaching the device through the receive thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "kvo/sdk/messages.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/win/settings.h"
#include "orvexdad_stream.h"
#include "orvexdad_wire_link.h"
#include "wait_for.h"
#include "../stream/orvexdad_line_writer.h"

namespace {

using namespace std::chrono_literals;
using kvo::test::waitFor;
using orvexdad_wire::ScriptedDetector;

// One device on COM `port`, the scripted detector at the pair's far end.
class OrvexDADWireLink : public ::testing::Test {
protected:
    // The setting ties COM `port` to the named pair and has to be in place before a test opens the
    // pipe. Port and pair name go together: a fixture with a port of its own passes its own pair
    // name too.
    explicit OrvexDADWireLink(int port = 61, const char* pair = "orvexdad-wire-pair")
        : m_Setting("KVO_COM" + std::to_string(port)), m_Endpoint(std::make_unique<ScriptedDetector>(), pair) {
        kvo::win::setSetting(m_Setting, std::string("pair:") + pair);
        m_Device = m_Module.SerialDevice(port);
    }
    // Communication stops before the pipe closes, and the setting goes last, when nothing here
    // needs the port any more. The members are then destroyed in reverse order, the device ahead
    // of the endpoint, the module state and the module.
    ~OrvexDADWireLink() override {
        m_Device->StopCommunication();
        m_Device->ClosePipe();
        kvo::win::setSetting(m_Setting, std::nullopt);
    }

    // Replaces the whole script instead of adding to it and forgets the requests seen so far, so
    // Requests() afterwards tells just what was sent since this call. The cast holds because the
    // constructor gave the endpoint a ScriptedDetector.
    void Script(std::map<std::string, std::string> replies) {
        m_Endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            auto& detector = static_cast<ScriptedDetector&>(m);
            detector.m_Replies = std::move(replies);
            detector.m_Requests.clear();
        });
    }
    // Copies the list while inside withModel, so the caller compares a snapshot and not a list the
    // detector may still be adding to.
    std::vector<std::string> Requests() {
        std::vector<std::string> requests;
        m_Endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            requests = static_cast<ScriptedDetector&>(m).m_Requests;
        });
        return requests;
    }

    // The declaration order matters here: m_State needs m_Module built before it, and m_Device,
    // declared last, is destroyed first, while the module state and the far end of its line still
    // exist.
    orvexdad_wire::WireModule m_Module;
    // Keeps the module's state current for the fixture's whole life, so the test bodies run inside
    // it as WireModule asks.
    AFX_MAINTAIN_STATE2 m_State{m_Module.State()};
    std::string m_Setting;
    kvo::sim::SerialPairEndpoint m_Endpoint;
    std::unique_ptr<orvexdad_wire::WireDevice> m_Device;
};

class OrvexDADCommands : public OrvexDADWireLink {
protected:
    // Opens the link without starting communication. The tests below compare the detector's
    // complete request list, so a connection sequence running alongside would upset them.
    void SetUp() override { ASSERT_TRUE(m_Device->InitComm()); }
    // A protocol of the test's own, apart from the device's m_Protocol, but working through the
    // same device and so the same pipe and stream. The initializer runs after the base
    // constructor, when m_Device is already set.
    COrvexDADProtocol m_Protocol{m_Device.get()};
};

TEST_F(OrvexDADCommands, EachCommandsSuccessRule) {
    using Call = std::function<bool(COrvexDADProtocol&)>;
    const Call streamOn = [](COrvexDADProtocol& p) { return p.SetStreaming(true); };
    const Call streamOff = [](COrvexDADProtocol& p) { return p.SetStreaming(false); };
    const Call lampOn = [](COrvexDADProtocol& p) { return p.SetLamp(true); };
    const Call lampOff = [](COrvexDADProtocol& p) { return p.SetLamp(false); };
    const Call autozero = [](COrvexDADProtocol& p) { return p.Autozero(); };
    const Call window = [](COrvexDADProtocol& p) { return p.SetScanWindow(250, 350); };
    const Call halfWidth = [](COrvexDADProtocol& p) { return p.SetHalfWidth(4); };
    const Call report = [](COrvexDADProtocol& p) { return p.ReadDeviceReport(nullptr); };
    const Call status = [](COrvexDADProtocol& p) { return p.ReadStatus(nullptr, nullptr); };
    // The replies trace the rules. For lamp, window and half width the echoed command letters are
    // enough and ERR after them is a refusal; autozero needs a T; status needs ten hex digits, so
    // "STr09" is too short and the G in "090000G000" spoils it.
    struct Case {
        const char* name;
        Call call;
        const char* request;
        const char* reply;  // null: no answer
        bool expected;
    } cases[] = {
        {"stream on: the first stream line answers", streamOn, "#SAs\n", "SAsX0C8S1N000Z4::000000090000000\n", true},
        {"stream off", streamOff, "#SAu\n", "SAu\n", true},
        {"stream off refused", streamOff, "#SAu\n", "SAuERR\n", false},
        {"unknown command", streamOff, "#SAu\n", "???ERR\n", false},
        {"lamp on", lampOn, "#LPwT\n", "LPw\n", true},
        {"lamp off refused", lampOff, "#LPwF\n", "LPwERR\n", false},
        {"autozero done", autozero, "#ZRw\n", "ZRwT\n", true},
        {"autozero not done", autozero, "#ZRw\n", "ZRwF\n", false},
        {"autozero without a verdict", autozero, "#ZRw\n", "ZRw\n", false},
        {"scan window", window, "#WSwX250Y350\n", "WSw\n", true},
        {"scan window refused", window, "#WSwX250Y350\n", "WSwERR\n", false},
        {"half width", halfWidth, "#HFw04\n", "HFw\n", true},
        {"report refused", report, "#CRr\n", "CRrERR\n", false},
        {"status", status, "#STr\n", "STr0900000000\n", true},
        {"status cut short", status, "#STr\n", "STr09\n", false},
        {"status with a damaged field", status, "#STr\n", "STr090000G000\n", false},
        {"status not answered", status, "#STr\n", nullptr, false},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> replies;
        // A null reply leaves the request out of the script, so the detector stays silent and the
        // call has to end by its own time-out.
        if (c.reply) replies[c.request] = c.reply;
        Script(replies);
        EXPECT_EQ(c.call(m_Protocol), c.expected) << c.name;
        // Comparing with a list of one also shows that a command refused or left unanswered is not
        // sent a second time by its wrapper.
        EXPECT_EQ(Requests(), std::vector<std::string>{c.request}) << c.name;
    }
}

TEST_F(OrvexDADCommands, ReadsTakeTheirFieldsOrNothing) {
    // The first two hex digits are the state, 0x1A. The four bytes after them are taken lowest
    // first: 01 02 03 04 becomes 0x04030201. The spaces at the end of the report are to be
    // trimmed.
    Script({{"#STr\n", "STr1A01020304\n"}, {"#CRr\n", "CRrLamp:On;Temp:25  \n"}});
    int state = -1;
    DWORD errors = 0;
    ASSERT_TRUE(m_Protocol.ReadStatus(&state, &errors));
    EXPECT_EQ(state, 0x1A);
    EXPECT_EQ(errors, 0x04030201u);
    CString text;
    ASSERT_TRUE(m_Protocol.ReadDeviceReport(&text));
    EXPECT_EQ(std::wstring(text.GetString()), L"Lamp:On;Temp:25");

    // The same variables are passed again, still holding the good values, so a refused read that
    // cleared or half filled them would show.
    Script({{"#STr\n", "STrERR\n"}, {"#CRr\n", "CRrERR\n"}});
    EXPECT_FALSE(m_Protocol.ReadStatus(&state, &errors));
    EXPECT_FALSE(m_Protocol.ReadDeviceReport(&text));
    EXPECT_EQ(state, 0x1A);
    EXPECT_EQ(errors, 0x04030201u);
    EXPECT_EQ(std::wstring(text.GetString()), L"Lamp:On;Temp:25");
}

TEST_F(OrvexDADCommands, ScansAreAskedAndDecoded) {
    using orvexdad_lines::scanReply;
    // Raw absorbance counts hundredths: 100 reads as 1.0, and 50 with bit 0x200000 as -0.5. Bit
    // 0x400000 flags a point. For intensity the flag is 0x8000 and the rest is the value, so
    // 0x8000 | 1234 gives 12.34 with its flag set.
    Script({{"#SAr\n", scanReply("SAr", 200, 202, 6, {100, 0x200000 | 50, 0x400000})},
            {"#SIr\n", scanReply("SIr", 300, 301, 4, {0x8000 | 1234, 5})}});
    CScanData scan;
    ASSERT_TRUE(m_Protocol.ReadScan(ORVEXDAD_SCAN_ABSORBANCE, &scan));
    ASSERT_EQ(scan.m_Value.size(), 3u);
    EXPECT_DOUBLE_EQ(scan.m_Value[0], 1.0);
    EXPECT_DOUBLE_EQ(scan.m_Value[1], -0.5);
    EXPECT_EQ(scan.m_Flag[2], 1);
    // Wavelengths run from the first by one per point, so the third point of a scan from 200 to
    // 202 lies at 202.
    EXPECT_EQ(scan.m_Wavelength[2], 202.0);
    ASSERT_TRUE(m_Protocol.ReadScan(ORVEXDAD_SCAN_INTENSITY, &scan));
    EXPECT_EQ(scan.m_nKind, ORVEXDAD_SCAN_INTENSITY);
    ASSERT_EQ(scan.m_Value.size(), 2u);
    EXPECT_DOUBLE_EQ(scan.m_Value[0], 12.34);
    EXPECT_EQ(scan.m_Flag[0], 1);

    // This reply must be rejected. The scan still holds the intensity reading from before, so a
    // kind that stays at intensity after an absorbance request shows that the failed read wrote
    // nothing, not even the kind.
    Script({{"#SAr\n", scanReply("SAr", 200, 202, 6, {1, 2, 3}, 1)}});
    EXPECT_FALSE(m_Protocol.ReadScan(ORVEXDAD_SCAN_ABSORBANCE, &scan));
    EXPECT_EQ(scan.m_nKind, ORVEXDAD_SCAN_INTENSITY);
}

TEST_F(OrvexDADCommands, IdentificationReadsWhatItIsGiven) {
    // The expected values show where reading stops. A wrong device type leaves the model at 5, so
    // the type is checked before the model is stored; a missing serial number comes after the
    // model, which is already 0. Software and lamp hours are optional: without a usable answer
    // they become empty and the identification still succeeds.
    struct Case {
        const char* name;
        std::map<std::string, std::string> changes;  // over the identity replies; "" removes one
        bool ok;
        int model;
        const wchar_t *serial, *software, *lampHours;
    } cases[] = {
        {"model H", {}, true, 0, L"1234", L"1.02", L"1234.56"},
        {"model I", {{"#MDr\n", "MDrI\n"}}, true, 1, L"1234", L"1.02", L"1234.56"},
        {"a model digit leaves the index", {{"#MDr\n", "MDr7\n"}}, true, 5, L"1234", L"1.02", L"1234.56"},
        {"software not answered", {{"#SWr\n", ""}}, true, 0, L"1234", L"", L"1234.56"},
        {"software 0x1A0F", {{"#SWr\n", "SWr1A0F\n"}}, true, 0, L"1234", L"1A.0F", L"1234.56"},
        {"lamp hours of ten characters", {{"#LLr\n", "LLrL12H123\n"}}, true, 0, L"1234", L"1.02", L""},
        {"lamp hours of eleven", {{"#LLr\n", "LLrL12H1234\n"}}, true, 0, L"1234", L"1.02", L"12.34"},
        {"lamp hours without their tags", {{"#LLr\n", "LLrX12H123456\n"}}, true, 0, L"1234", L"1.02", L""},
        {"another device type", {{"#DTr\n", "DTrQOR18\n"}}, false, 5, L"-", L"-", L"-"},
        {"serial number not answered", {{"#SNr\n", ""}}, false, 0, L"-", L"-", L"-"},
        {"model not answered", {{"#MDr\n", ""}}, false, 5, L"-", L"-", L"-"},
    };
    for (const auto& c : cases) {
        // Starts from the full set of replies for each case, so a change made for one case does
        // not leak into the next.
        auto replies = orvexdad_wire::IdentityReplies();
        for (const auto& [request, reply] : c.changes)
            if (reply.empty())
                replies.erase(request);
            else
                replies[request] = reply;
        Script(replies);
        // 5 and "-" are values no reply here produces. They tell an output left alone from one
        // that was written, even if written empty.
        int model = 5;
        CString type, serial = L"-", software = L"-", lampHours = L"-";
        EXPECT_EQ(m_Protocol.ReadIdentification(&type, &model, &serial, &software, &lampHours), c.ok) << c.name;
        // Turning the stream off comes first whatever fails later, also for a detector that turns
        // out to be of another type.
        EXPECT_EQ(Requests().front(), "#SAu\n") << c.name;
        EXPECT_EQ(model, c.model) << c.name;
        EXPECT_EQ(std::wstring(serial.GetString()), c.serial) << c.name;
        EXPECT_EQ(std::wstring(software.GetString()), c.software) << c.name;
        EXPECT_EQ(std::wstring(lampHours.GetString()), c.lampHours) << c.name;
        // The type is compared only where identification succeeds. The scripted reply ends in two
        // spaces, which must not reach the caller.
        if (c.ok) {
            EXPECT_EQ(std::wstring(type.GetString()), L"ULMARDAD") << c.name;
        }
    }
}

TEST_F(OrvexDADCommands, ConnectTakesOnlyTheConfiguredModel) {
    Script(orvexdad_wire::IdentityReplies());
    // The scripted detector answers H, which is model 0, so a device configured for model 1 must
    // be refused, and refused before its identity is stored.
    m_Device->m_nConfiguredModel = 1;
    EXPECT_FALSE(m_Protocol.Connect(nullptr));
    EXPECT_TRUE(m_Device->Identities().empty());

    // Same detector and same replies, only the configured model changes, so the mismatch alone
    // explains the refusal above. Now exactly one identity arrives, with the fields already
    // converted to their readable form.
    m_Device->m_nConfiguredModel = 0;
    ASSERT_TRUE(m_Protocol.Connect(nullptr));
    const auto identities = m_Device->Identities();
    ASSERT_EQ(identities.size(), 1u);
    EXPECT_EQ(identities[0].model, 0);
    EXPECT_EQ(std::wstring(identities[0].serialNumber.GetString()), L"1234");
    EXPECT_EQ(std::wstring(identities[0].software.GetString()), L"1.02");
    EXPECT_EQ(std::wstring(identities[0].lampHours.GetString()), L"1234.56");
    // The instrument keeps no user configuration.
    EXPECT_FALSE(m_Protocol.ReadUserConfig(nullptr));
    EXPECT_FALSE(m_Protocol.WriteUserConfig(nullptr));
}

TEST_F(OrvexDADCommands, InputsAreTheInactiveModemLines) {
    // An inactive line sets its bit: CTS gives 1, DSR gives 2, both together 3, and with both
    // active the result is 0.
    struct Case {
        bool cts, dsr;
        BYTE expected;
    } cases[] = {{false, true, 1}, {true, false, 2}, {false, false, 3}, {true, true, 0}};
    for (const auto& c : cases) {
        m_Endpoint.withModel([&](kvo::sim::Model&, kvo::sim::Session& session) {
            session.setModemLines({.cts = c.cts, .dsr = c.dsr});
        });
        // The change made at the far end takes a moment to show at the pipe, hence the repeated
        // reading. 0xFF is no expected value, and each case expects another value than the one
        // before it, so neither an unwritten nor a stale reading can pass.
        BYTE inputs = 0xFF;
        EXPECT_TRUE(waitFor([&] { return m_Protocol.ReadDigitalInputs(&inputs) && inputs == c.expected; }, 3000ms))
            << "CTS " << c.cts << " DSR " << c.dsr << " read " << int(inputs);
    }
}

TEST_F(OrvexDADCommands, DemoModeSendsNothing) {
    // With nothing scripted, a status request that really went out would time out and fail as in
    // the table above, so success here has to come from demo mode.
    Script({});
    SetDemoMode(1);
    CScanData scan;
    CString text;
    int state = -1;
    EXPECT_TRUE(m_Protocol.SetStreaming(true));
    EXPECT_TRUE(m_Protocol.ReadStatus(&state, nullptr));
    EXPECT_TRUE(m_Protocol.Autozero());
    EXPECT_TRUE(m_Protocol.ReadScan(0, &scan));
    EXPECT_TRUE(m_Protocol.ReadDeviceReport(&text));
    EXPECT_TRUE(m_Protocol.SetLamp(true));
    // In demo mode the lamp command leaves its effect in the device's stream state, which goes
    // back to 0 when the lamp is switched off.
    EXPECT_EQ(m_Device->m_Stream.GetState(), 9);
    EXPECT_TRUE(m_Protocol.SetLamp(false));
    EXPECT_EQ(m_Device->m_Stream.GetState(), 0);
    EXPECT_TRUE(m_Protocol.Connect(nullptr));
    EXPECT_EQ(m_Device->m_nDemoIdentities, 1);
    // Demo mode accepts this call, which the connected instrument refuses.
    EXPECT_TRUE(m_Protocol.ReadUserConfig(nullptr));
    // ReadStatus reported success in demo mode without writing the state, so a caller has to give
    // its variable a sensible value beforehand.
    EXPECT_EQ(state, -1);
    // Demo mode is set through a free function and not held by the fixture, so it has to be
    // switched off here for the real exchange below and for the tests that follow.
    SetDemoMode(0);
    // The first line the detector sees is the one sent after demo mode.
    Script({{"#ZRw\n", "ZRwT\n"}});
    EXPECT_TRUE(m_Protocol.Autozero());
    EXPECT_EQ(Requests(), std::vector<std::string>{"#ZRw\n"});
}

class OrvexDADStreamLink : public OrvexDADWireLink {
protected:
    // Has a port and a pair name of its own, so this link is separate from the one the command
    // tests use.
    OrvexDADStreamLink() : OrvexDADWireLink(62, "orvexdad-stream-pair") {}
};

TEST_F(OrvexDADStreamLink, StreamedLinesReachTheDeviceAtTheirPlaces) {
    // Starts before communication does, so that no message from connecting or streaming is missed.
    kvo::sdk::MessageCapture capture;
    Script(orvexdad_wire::IdentityReplies());
    // The lines below start at 200, so a channel at 201 takes the second of their three values: 20
    // from the first line and 50 from the last.
    m_Device->m_nWavelength = 201;
    // Connecting goes on in the background, so the test waits for its outcome instead of checking
    // at once.
    m_Device->StartCommunication(0);
    // Connected and acquiring: identified, the scan window set, the stream wanted.
    ASSERT_TRUE(waitFor([&] { return m_Device->m_Stream.IsStreamEnabled(); }, 5000ms));
    EXPECT_EQ(m_Device->Identities().size(), 1u);
    const auto requests = Requests();
    // Guards the end() - 3 below, which would be out of range on a shorter list.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(requests.end() - 3, requests.end()),
              (std::vector<std::string>{"#WSwX250Y350\n", "#HFw04\n", "#WSwX200Y800\n"}));

    std::string damaged = orvexdad_lines::streamLine(200, {1, 2, 3});
    // In the layout of the stream line scripted for the command table, seventeen characters up to
    // and including "::" precede the data, so index 17 is its first character. Q is no hex digit,
    // and the line keeps its length.
    damaged[17] = 'Q';
    // At the stream's pace (a damaged line right next to another one would
    // be junk, not a line of the stream).
    const auto send = [&](const std::string& line) {
        // Sends without a request, as a streaming detector does, so the line has to come in
        // through the receive thread and not as the answer to a command.
        m_Endpoint.withModel([&](kvo::sim::Model&, kvo::sim::Session& session) { session.send(line); });
    };
    send(orvexdad_lines::streamLine(200, {10, 20, 30}));
    std::this_thread::sleep_for(300ms);
    send(damaged);
    send("SAs-noise\n");
    std::this_thread::sleep_for(300ms);
    send(orvexdad_lines::streamLine(200, {40, 50, 60}));
    // The damaged line keeps its place as a gap; the junk that only starts
    // like a stream line takes none.
    ASSERT_TRUE(waitFor([&] { return m_Device->Places().size() == 3; }, 5000ms)) << m_Device->Places().size();
    // The third place is smoothed from the 20 of the first, across the gap: a gap neither feeds
    // the smoothing nor restarts it.
    const std::vector<double> places = m_Device->Places();
    EXPECT_EQ(places[0], 20.0);
    EXPECT_TRUE(std::isnan(places[1]));
    // Smoothed with the default 1 s: 20 + 2/9 of the step to 50, to
    // hundredths of a mAU.
    EXPECT_EQ(places[2], 26.67);
    // Only the damaged line counts as dropped; the noise line adds nothing to the count.
    EXPECT_EQ(m_Device->m_Stream.GetDroppedCount(), 1u);

    // Stopping also withdraws the wish to stream. The messages are counted after it, when
    // streaming is over.
    m_Device->StopCommunication();
    EXPECT_FALSE(m_Device->m_Stream.IsStreamEnabled());
    int warnings = 0;
    for (const auto& m : capture.messages())
        if (m.kind == kvo::sdk::MessageKind::DeviceError && m.code == IDS_ORVEXDAD_LINE_DROPPED && m.severity == 5)
            ++warnings;
    EXPECT_EQ(warnings, 1);
}

// A detector that does not answer a request's first sends (each request's
// count in `m_Silent`), then answers it as scripted.
class OrvexDADForgetfulDetector : public kvo::sim::Model {
public:
    std::string name() const override { return "orvexdad-forgetful-detector"; }
    // Bytes may arrive in any portions, so they are collected until a line feed completes a
    // request; the loop handles several requests in one portion. The line feed stays in the
    // request, as the keys of both maps include it.
    void onBytes(kvo::sim::ByteView data, kvo::sim::Session& session) override {
        m_Pending += kvo::sim::asString(data);
        for (size_t lf; (lf = m_Pending.find('\n')) != std::string::npos;) {
            const std::string request = m_Pending.substr(0, lf + 1);
            m_Pending.erase(0, lf + 1);
            // Recorded before deciding whether to answer, so the list also holds the sends that
            // were met with silence.
            m_Requests.push_back(request);
            // The reference makes the countdown last between calls. With a count of 1 the first
            // send is swallowed and the second answered. A request not in the map gets an entry of
            // 0 and is answered at once.
            if (int& silent = m_Silent[request]; silent > 0) {
                --silent;
                continue;
            }
            const auto reply = m_Replies.find(request);
            // A request without a scripted reply is never answered, however often it is sent.
            if (reply != m_Replies.end()) session.send(reply->second);
        }
    }
    std::map<std::string, std::string> m_Replies;
    std::map<std::string, int> m_Silent;
    std::vector<std::string> m_Requests;

private:
    std::string m_Pending;
};

// The scan window's three settings against a detector that loses a reply or
// refuses a setting: a setting without its answer goes again until taken,
// one refused goes once (a detector without the half-width command refuses
// it at every send), the next goes in any case. One never answered is told
// by its command and left pending for the poll and the method sent again; one
// refused is told as refused and leaves nothing pending: the method goes.
TEST(OrvexDADScanWindow, ASettingNotTakenGoesAgainOrIsToldByName) {
    // Set up by hand, as the fixture's endpoint holds the other kind of detector. The number must
    // match the port given to SerialDevice, and the setting must exist before InitComm opens the
    // pipe.
    const std::string setting = "KVO_COM63";
    kvo::win::setSetting(setting, std::string("pair:orvexdad-window-pair"));
    orvexdad_wire::WireModule module;
    AFX_MAINTAIN_STATE2 state{module.State()};
    kvo::sim::SerialPairEndpoint endpoint(std::make_unique<OrvexDADForgetfulDetector>(), "orvexdad-window-pair");
    std::unique_ptr<orvexdad_wire::WireDevice> device = module.SerialDevice(63);
    ASSERT_TRUE(device->InitComm());
    const std::string narrow = "#WSwX250Y350\n", half = "#HFw04\n", wide = "#WSwX200Y800\n";
    const std::map<std::string, std::string> all = {{narrow, "WSw\n"}, {half, "HFw\n"}, {wide, "WSw\n"}};
    // The send lists show the limits: a setting that is never answered goes three times in all, a
    // refused one once, and neither keeps the next setting from going.
    const struct {
        const char* name;
        std::map<std::string, std::string> replies;
        std::map<std::string, int> silent;
        bool pending;       // the window is left pending (the method is not in)
        UINT told;          // the text told, 0 none
        const char* named;  // the setting it names
        std::vector<std::string> sent;
    } cases[] = {
        {"each setting taken", all, {}, false, 0, "", {narrow, half, wide}},
        {"the wide window's reply lost once", all, {{wide, 1}}, false, 0, "", {narrow, half, wide, wide}},
        {"the half width refused", {{narrow, "WSw\n"}, {half, "HFwERR\n"}, {wide, "WSw\n"}}, {}, false,
         IDS_ORVEXDAD_WINDOW_REFUSED, "#HFw04", {narrow, half, wide}},
        {"the wide window never answered", {{narrow, "WSw\n"}, {half, "HFw\n"}}, {}, true, IDS_ORVEXDAD_WINDOW_LOST,
         "#WSwX200Y800", {narrow, half, wide, wide, wide}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            auto& detector = static_cast<OrvexDADForgetfulDetector&>(m);
            detector.m_Replies = c.replies;
            detector.m_Silent = c.silent;
            detector.m_Requests.clear();
        });
        // One device serves all the cases and its stream keeps both marks between calls, so they
        // are cleared before each case.
        device->m_Stream.SetScanWindowPending(false);
        device->m_Stream.SetScanWindowRefused(false);
        kvo::sdk::MessageCapture capture;
        COrvexDADProtocol protocol(device.get());
        // A refusal still returns true, since sending again would not help; only a setting left
        // without an answer makes the call fail.
        EXPECT_EQ(protocol.SetScanWindowOrTell(), !c.pending);
        std::vector<std::string> sent;
        endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            sent = static_cast<OrvexDADForgetfulDetector&>(m).m_Requests;
        });
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(device->m_Stream.IsScanWindowPending(), c.pending);
        // Reads the capture anew at each call, so the later checks see messages added since. Other
        // device errors are passed over, but either of the two window messages must carry the code
        // this case expects.
        auto told = [&] {
            std::vector<std::wstring> texts;
            for (const auto& m : capture.messages())
                if (m.kind == kvo::sdk::MessageKind::DeviceError &&
                    (m.code == IDS_ORVEXDAD_WINDOW_LOST || m.code == IDS_ORVEXDAD_WINDOW_REFUSED)) {
                    EXPECT_EQ(m.code, static_cast<long>(c.told)) << m.text;
                    texts.push_back(m.text);
                }
            return texts;
        };
        // The cases that tell nothing end here; what follows concerns repeating a failure and
        // recovering from it.
        if (!c.told) {
            EXPECT_TRUE(told().empty());
            continue;
        }
        // An assertion and not an expectation, because the lines below index the first text.
        ASSERT_EQ(told().size(), 1u);
        EXPECT_NE(told()[0].find(CString(c.named).GetString()), std::wstring::npos);
        const bool refused = told()[0].find(L"refused") != std::wstring::npos;
        EXPECT_EQ(refused, c.told == IDS_ORVEXDAD_WINDOW_REFUSED) << told()[0];
        EXPECT_EQ(told()[0].find(L"without its answer") != std::wstring::npos, !refused) << told()[0];
        // Failing again is not told again; once taken the window is neither
        // pending nor refused.
        EXPECT_EQ(protocol.SetScanWindowOrTell(), !c.pending);
        // Still one message after a second failing attempt with the same replies.
        EXPECT_EQ(told().size(), 1u);
        // From here on the detector takes the three settings, as after a recovery. The told cases
        // have no silent counts, so replacing the replies is enough.
        endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            static_cast<OrvexDADForgetfulDetector&>(m).m_Replies = all;
        });
        EXPECT_TRUE(protocol.SetScanWindowOrTell());
        EXPECT_FALSE(device->m_Stream.IsScanWindowPending());
        EXPECT_FALSE(device->m_Stream.IsScanWindowRefused());
        // Success is not announced either, so the count stays at the one message from the first
        // failure.
        EXPECT_EQ(told().size(), 1u);
    }
    // The pipe is closed while the endpoint is still there, and the port's setting is removed
    // after that.
    device->ClosePipe();
    kvo::win::setSetting(setting, std::nullopt);
}

// The status poll's try of a window still pending: one the detector refused
// at a poll is not sent again at the next polls; one whose setting got no
// reply goes again at each.
TEST(OrvexDADScanWindow, ThePollDoesNotSendARefusedWindowAgain) {
    const std::string setting = "KVO_COM64";
    kvo::win::setSetting(setting, std::string("pair:orvexdad-window-retry-pair"));
    orvexdad_wire::WireModule module;
    AFX_MAINTAIN_STATE2 state{module.State()};
    kvo::sim::SerialPairEndpoint endpoint(std::make_unique<OrvexDADForgetfulDetector>(), "orvexdad-window-retry-pair");
    std::unique_ptr<orvexdad_wire::WireDevice> device = module.SerialDevice(64);
    ASSERT_TRUE(device->InitComm());
    const std::string narrow = "#WSwX250Y350\n", half = "#HFw04\n", wide = "#WSwX200Y800\n";
    const struct {
        const char* name;
        std::map<std::string, std::string> replies;
        // This one flag decides the expectations below: lost means false from the retry, a growing
        // request count and a window still pending; otherwise the window ends as refused.
        bool lost;  // a setting got no reply: the window stays pending and goes again
    } cases[] = {
        {"the half width refused", {{narrow, "WSw\n"}, {half, "HFwERR\n"}, {wide, "WSw\n"}}, false},
        {"the wide window unanswered", {{narrow, "WSw\n"}, {half, "HFw\n"}}, true},
    };
    // Counts the sends since the list was last cleared, unanswered ones included.
    auto requests = [&] {
        std::size_t n = 0;
        endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            n = static_cast<OrvexDADForgetfulDetector&>(m).m_Requests.size();
        });
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            auto& detector = static_cast<OrvexDADForgetfulDetector&>(m);
            detector.m_Replies = c.replies;
            detector.m_Requests.clear();
        });
        // Puts the stream in the state a poll finds when the window is still to be set and no
        // refusal is known yet.
        device->m_Stream.SetScanWindowPending(true);
        device->m_Stream.SetScanWindowRefused(false);
        COrvexDADProtocol protocol(device.get());
        EXPECT_EQ(protocol.RetryScanWindow(), !c.lost);
        const std::size_t first = requests();
        // The first retry sends the three settings at least once each; an unanswered one may add
        // repeats, hence no exact count.
        EXPECT_GE(first, 3u);
        EXPECT_EQ(protocol.RetryScanWindow(), !c.lost);
        EXPECT_EQ(protocol.RetryScanWindow(), !c.lost);
        // Two more polls have run since `first` was taken. After a refusal the count must stand
        // still, while a lost setting must have gone out again.
        EXPECT_EQ(requests() > first, c.lost) << requests() << " after " << first;
        EXPECT_EQ(device->m_Stream.IsScanWindowPending(), c.lost);
        // The two marks exclude each other here: a refusal ends the pending state, and a missing
        // answer is not taken for a refusal.
        EXPECT_EQ(device->m_Stream.IsScanWindowRefused(), !c.lost);
        // Taken at the next connection: the poll has nothing more to try.
        endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            static_cast<OrvexDADForgetfulDetector&>(m).m_Replies = {{narrow, "WSw\n"}, {half, "HFw\n"}, {wide, "WSw\n"}};
        });
        // A new connection sends the settings in spite of an earlier refusal and, once they are
        // taken, clears that mark, so the poll's try after it simply succeeds.
        EXPECT_TRUE(protocol.SetScanWindowOrTell());
        EXPECT_TRUE(protocol.RetryScanWindow());
        EXPECT_FALSE(device->m_Stream.IsScanWindowRefused());
    }
    device->ClosePipe();
    kvo::win::setSetting(setting, std::nullopt);
}

}  // namespace
