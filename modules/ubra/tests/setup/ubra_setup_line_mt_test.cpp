// The Ubra connection test over a serial line that opens: the port the user
// picks in the list (COM140) is the near end of an in-process pair whose far
// end is the tests' scripted pump. The dialog identifies the pump over the
// module's own serial pipe, shows what it said or that no pump answered,
// leaves both configurations as they were and closes the line it opened.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvo/sim/framing.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/win/settings.h"
#include "ubra_line_peer.h"
#include "ubra_setup_fixture.h"

namespace ubra_setup_test {
namespace {

constexpr long kUbraSetupComPort = 140;
constexpr const char* kUbraSetupPair = "ubra-setup-com140";
constexpr const char* kUbraSetupComSetting = "KVO_COM140";
constexpr const char* kUbraSetupComDevice = "pair:ubra-setup-com140";

// The scripted pump behind the pair: every whole request line is answered as
// the test scripted it (nothing when it scripted nothing).
class UbraScriptedLineModel : public kvo::sim::Model {
public:
    explicit UbraScriptedLineModel(ubra_test::UbraLinePeer* peer) : m_pPeer(peer) {}
    std::string name() const override { return "ubra-scripted"; }
    void reset() override { m_Framer.reset(); }
    void onBytes(kvo::sim::ByteView data, kvo::sim::Session& session) override {
        for (const std::string& line : m_Framer.feed(data)) {
            const std::string reply = m_pPeer->Answer(line + "\n");
            if (!reply.empty()) session.send(reply);
        }
    }

private:
    ubra_test::UbraLinePeer* m_pPeer;
    kvo::sim::LineFramer m_Framer{kvo::sim::LineFramer::Options{"\n", true, 256}};
};

class UbraSetupLineTest : public UbraSetupTest {
protected:
    UbraSetupLineTest() {
        m_pEndpoint = std::make_unique<kvo::sim::SerialPairEndpoint>(std::make_unique<UbraScriptedLineModel>(&m_Peer),
                                                                     kUbraSetupPair);
        kvo::win::setSetting(kUbraSetupComSetting, std::string(kUbraSetupComDevice));
    }
    ~UbraSetupLineTest() override {
        m_pEndpoint->stop();
        kvo::win::setSetting(kUbraSetupComSetting, std::nullopt);
    }

    ubra_test::UbraLinePeer m_Peer;
    std::unique_ptr<kvo::sim::SerialPairEndpoint> m_pEndpoint;
};

TEST_F(UbraSetupLineTest, TheTestShowsThePumpThatAnsweredAndChangesNothing) {
    const struct {
        const char* name;
        const char* reply;  // to "#IDr\n"; empty: no answer
        const wchar_t* status;
    } cases[] = {
        {"a 100 ml/min head", "IDrUBRAS100-FW1.20-SN4711\n", L"UBRAS100, fw: 1.20, sn: 4711"},
        {"another maker's pump", "IDrGANT-FW1.0-SN2\n", L"Device not found."},
        {"a refusal", "???ERR\n", L"Device not found."},
        {"no answer", "", L"Device not found."},
    };
    RO().SetSerialNumber(L"keep");
    for (const auto& c : cases) {
        m_Peer.ClearSeen();
        m_Peer.Reply("#IDr\n", c.reply);
        const CUbraROConfig roBefore = RO();
        const CUbraRWConfig rwBefore = RW();
        bool okEnabled = false;
        std::wstring portShown, status;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            okEnabled = UbraSetupEnabled(dialog, IDOK);
            portShown = drive::selectionText(::GetDlgItem(dialog, IDC_UBRA_RW_COM_PORT));
            UbraSetupClick(dialog, IDC_UBRA_RW_TEST);
            status = UbraSetupItem(dialog, IDC_UBRA_RW_TEST_RESULT);
            UbraSetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL) << c.name;
        EXPECT_TRUE(script.finished()) << c.name;
        EXPECT_TRUE(okEnabled) << c.name << ": COM140 is a port";
        EXPECT_NE(portShown.find(L"COM140"), std::wstring::npos) << c.name << ": " << portShown;
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(m_Peer.Seen(), std::vector<std::string>{"#IDr\n"}) << c.name;
        EXPECT_TRUE(RO() == roBefore) << c.name;
        EXPECT_TRUE(RW() == rwBefore) << c.name;
        EXPECT_FALSE(UbraLineOpen(*Device())) << c.name;
    }
}

TEST_F(UbraSetupLineTest, ThePortChosenInTheListIsTheOneTestedAndKept) {
    // Nothing configured yet: the list offers the port that exists.
    m_Peer.Reply("#IDr\n", "IDrUBRAS050-FW1.00-SN7\n");
    ASSERT_EQ(RW().m_SerialPipeConfig.m_nPort, -1);
    EXPECT_EQ(StatusAfterTest(IDOK), L"UBRAS050, fw: 1.00, sn: 7");
    EXPECT_EQ(RW().m_SerialPipeConfig.m_nPort, kUbraSetupComPort);
    EXPECT_EQ(RW().m_SerialPipeConfig.m_nBaudRate, CUbraRWConfig::kBaudRate);
}

}  // namespace
}  // namespace ubra_setup_test
