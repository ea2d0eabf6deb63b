// The OrvexDAD connection test over a serial line that opens: the far end of
// an in-process pair (COM47) is the simulator's echo model, so the line
// opens and closes for real; the identification is the test's own. The
// dialog runs it over the opened line at 57600 Bd, closes the line it opened,
// shows the instrument's answer and takes its model.
#include <memory>
#include <optional>
#include <string>

#include "Pipe.h"
#include "kvo/sim/echo_model.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/win/settings.h"
#include "orvexdad_setup_fixture.h"

namespace orvexdad_setup_test {
namespace {

constexpr long kOrvexSetupComPort = 47;
constexpr const char* kOrvexSetupPair = "orvexdad-setup-com47";
constexpr const char* kOrvexSetupComSetting = "KVO_COM47";
constexpr const char* kOrvexSetupComDevice = "pair:orvexdad-setup-com47";

bool OrvexSetupLineOpen(CDevice& device) {
    CPipeProxy* proxy = device.GetPipeProxy(0);
    IPipe* pipe = proxy ? proxy->GetPipe() : nullptr;
    return pipe && pipe->IsOpen();
}

class OrvexDADSetupLineTest : public OrvexDADSetupTest {
protected:
    OrvexDADSetupLineTest() {
        m_pEndpoint = std::make_unique<kvo::sim::SerialPairEndpoint>(std::make_unique<kvo::sim::EchoModel>(),
                                                                     kOrvexSetupPair);
        kvo::win::setSetting(kOrvexSetupComSetting, std::string(kOrvexSetupComDevice));
    }
    ~OrvexDADSetupLineTest() override {
        m_pEndpoint->stop();
        kvo::win::setSetting(kOrvexSetupComSetting, std::nullopt);
    }

    struct Seen {
        int calls = 0;
        bool lineOpen = false;
        long baudRate = 0;
    };
    // An identification that notes what it found and answers `answer`.
    OrvexDADIdentify Identification(Seen& seen, bool found, long model) {
        return [this, &seen, found, model](CDevice& device, OrvexDADSetupIdentity& identity) {
            ++seen.calls;
            seen.lineOpen = OrvexSetupLineOpen(device);
            seen.baudRate = Config().m_SerialPipeConfig.m_nBaudRate;
            if (!found) return false;
            identity.name = L"ULMARDAD";
            identity.model = model;
            identity.serial = L"1234";
            identity.software = L"1.21";
            identity.lampHours = L"812.25";
            return true;
        };
    }

    std::unique_ptr<kvo::sim::SerialPairEndpoint> m_pEndpoint;
};

TEST_F(OrvexDADSetupLineTest, AnIdentifiedInstrumentIsShownAndItsModelChosen) {
    AFX_MANAGE_STATE(&m_State);
    const struct {
        const char* name;
        bool found;
        long model;
        const wchar_t* status;
        const wchar_t* modelShown;
    } rows[] = {
        {"model I", true, 1, L"ULMARDAD-I, sw: 1.21, sn: 1234, lamp: 812.25 hr", L"OrvexDAD400 4ch (Model I)"},
        {"model H", true, 0, L"ULMARDAD-H, sw: 1.21, sn: 1234, lamp: 812.25 hr", L"OrvexDAD800 4ch (Model H)"},
        // A model the list lacks leaves the user's choice.
        {"unknown model", true, 5, L"ULMARDAD-M, sw: 1.21, sn: 1234, lamp: 812.25 hr", L"OrvexDAD800 4ch (Model H)"},
        {"no answer", false, 0, L"Device not found.", L"OrvexDAD800 4ch (Model H)"},
    };
    AddDevice([](COrvexDADRWConfig& config) { config.m_SerialPipeConfig.m_nPort = kOrvexSetupComPort; });
    for (const auto& r : rows) {
        Config().m_nModel = COrvexDADRWConfig::MODEL_800;
        Seen seen;
        std::wstring status, modelShown;
        bool okEnabled = false;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            okEnabled = SetupEnabled(dialog, IDOK);
            SetupClick(dialog, IDC_ORVEXDAD_RW_TEST);
            status = SetupItem(dialog, IDC_ORVEXDAD_RW_STATUS);
            modelShown = drive::selectionText(::GetDlgItem(dialog, IDC_ORVEXDAD_RW_MODEL));
            SetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(Identification(seen, r.found, r.model)), IDCANCEL) << r.name;
        EXPECT_TRUE(okEnabled) << r.name << ": COM47 is a port";
        EXPECT_EQ(seen.calls, 1) << r.name;
        EXPECT_TRUE(seen.lineOpen) << r.name;
        EXPECT_EQ(seen.baudRate, 57600) << r.name;
        EXPECT_EQ(status, r.status) << r.name;
        EXPECT_EQ(modelShown, r.modelShown) << r.name;
        // The line the test opened is closed again.
        EXPECT_FALSE(OrvexSetupLineOpen(*m_pDevice)) << r.name;
    }
}

}  // namespace
}  // namespace orvexdad_setup_test
