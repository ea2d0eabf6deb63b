// The UlmarDAD hardware and setup dialogs over a device of the tests' own
// module (ulmardad_line_peer.h): the real device, configurations and pipes.
// A test's COM port is either merely present (an in-process serial pair with
// nothing behind it) or has the scripted detector behind it, which hears the
// host only at its own baud rate, as a real detector hears nothing but
// noise at any other. The dialogs run modally and scripts drive them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "UlmarDADRWConfigDlg.h"
#include "kvo/serial/serial.h"
#include "kvo/sim/baud_gated_model.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "ulmardad_line_peer.h"
#include "ulmardad_setup_ids.h"

namespace ulmardad_setup_test {

namespace drive = kvo::user::drive;

inline std::wstring UlmarSetupItem(HWND dialog, int id) { return drive::text(::GetDlgItem(dialog, id)); }
inline bool UlmarSetupEnabled(HWND dialog, int id) { return drive::isEnabled(::GetDlgItem(dialog, id)); }
inline bool UlmarSetupClick(HWND dialog, int id) { return drive::click(::GetDlgItem(dialog, id)); }
// F1 over the dialog's control `id`.
inline void UlmarSetupAskHelp(HWND dialog, int id) {
    HELPINFO info{};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = id;
    info.hItemHandle = ::GetDlgItem(dialog, id);
    ::SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// The identification of a detector of model `letter`, serial number 1234,
// firmware 1.15 and 12.34 lamp hours, not of the Sendo edition.
inline std::map<std::string, std::string> UlmarSetupIdentity(char letter) {
    return {{"#DTr\n", "DTrULMARDAD  \n"},
            {"#MDr\n", std::string("MDr") + letter + "\n"},
            {"#SNr\n", "SNr1234 \n"},
            {"#SWr\n", "SWr0115\n"},
            {"#LLr\n", "LLrL00H001234\n"},
            {"#XSr\n", "XSr123\n"},
            {"#XNr\n", "XNr\n"}};
}

class UlmarDADSetupTest : public ::testing::Test {
protected:
    UlmarDADSetupTest() : m_Scope(m_Module.State()) {}
    ~UlmarDADSetupTest() override {
        SetDemoMode(0);
        if (m_pDevice) {
            m_pDevice->StopCommunication();
            m_pDevice->ClosePipe();
            m_pDevice.reset();
        }
        if (m_pEndpoint) m_pEndpoint->stop();
        m_pEndpoint.reset();
        m_pPair.reset();
        if (!m_Setting.empty()) kvo::win::setSetting(m_Setting, std::nullopt);
    }
    void SetUp() override {
        m_nWindows = kvo::user::windowCount();
        kvo::user::clearMessageBoxLog();
    }
    void TearDown() override {
        drive::pump();
        CWnd::DeleteTempMap();
        EXPECT_EQ(kvo::user::windowCount(), m_nWindows) << "windows left behind";
    }

    // The device of `model` on COM `port` at `baud`, its channels made.
    CUlmarDADDevice& AddDevice(long model, long port, long baud) {
        m_pDevice = m_Module.MakeDevice(model, static_cast<int>(port));
        RW().m_SerialPipeConfig.m_nBaudRate = baud;
        return *m_pDevice;
    }
    CUlmarDADRWConfig& RW() { return *static_cast<CUlmarDADRWConfig*>(m_pDevice->GetRWConfig()); }

    // COM `port` exists, with nothing behind it.
    void PresentPort(long port) {
        const std::string pair = "ulmardad-setup-" + std::to_string(port);
        m_pPair = std::make_unique<kvo::serial::SerialPair>(pair);
        MapPort(port, pair);
    }
    // The scripted detector behind COM `port`, hearing the host at `baud`
    // only (0: never) and answering `replies`.
    void ListenAt(long port, std::uint32_t baud, std::map<std::string, std::string> replies) {
        const std::string pair = "ulmardad-setup-" + std::to_string(port);
        auto peer = std::make_unique<kvo::test::ScriptedLinePeer>();
        peer->m_Replies = std::move(replies);
        auto gate = std::make_unique<kvo::sim::BaudGatedModel>(std::move(peer), baud);
        m_pGate = gate.get();
        m_pEndpoint = std::make_unique<kvo::sim::SerialPairEndpoint>(std::move(gate), pair);
        m_pGate->attach(&m_pEndpoint->pair());
        MapPort(port, pair);
    }

    // The setup dialog as the factory makes it, run modally under `script`.
    INT_PTR RunSetup(drive::Script& script) {
        CUlmarDADRWConfigDlg dialog(m_pDevice.get(), nullptr);
        const INT_PTR result = dialog.DoModal();
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(script.unexpected().empty());
        return result;
    }

    ulmardad_test::TestModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    std::unique_ptr<CUlmarDADDevice> m_pDevice;
    kvo::sim::BaudGatedModel* m_pGate = nullptr;
    std::unique_ptr<kvo::sim::SerialPairEndpoint> m_pEndpoint;
    std::unique_ptr<kvo::serial::SerialPair> m_pPair;
    std::size_t m_nWindows = 0;

private:
    void MapPort(long port, const std::string& pair) {
        if (!m_Setting.empty()) kvo::win::setSetting(m_Setting, std::nullopt);
        m_Setting = "KVO_COM" + std::to_string(port);
        kvo::win::setSetting(m_Setting, "pair:" + pair);
    }
    std::string m_Setting;
};

}  // namespace ulmardad_setup_test
