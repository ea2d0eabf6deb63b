// The Qor setup dialog's LAN search on loopback: a Qor instrument's discovery
// reply for a scripted responder, and the fixture that points the search at
// the test's own addresses and runs the dialog with a short reply window.
// Used by the search tests on the test's (window) thread.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "dev_search_peers.h"
#include "kvo/win/settings.h"
#include "qor_setup_fixture.h"

namespace qor_setup_test {

// A Qor instrument's discovery reply: the family's tag "DALVE7" where the
// bundled responder puts another family's, the model where the search
// matches its filter.
inline kvo::devsearchtest::Datagram QorSetupReply() {
    kvo::devsearchtest::PeerIdentity identity;
    identity.family = "Qor18DAD800";
    identity.model = "SQX7";
    identity.deviceName = "Detector";
    identity.serial = "18-0042";
    kvo::devsearchtest::Datagram reply = kvo::devsearchtest::validReply(identity);
    constexpr std::size_t kTagAt = 8, kTagRoom = 16;
    std::fill(reply.begin() + kTagAt, reply.begin() + kTagAt + kTagRoom, 0);
    std::memcpy(reply.data() + kTagAt, "DALVE7", 6);
    kvo::devsearchtest::resealReply(reply);
    return reply;
}

class QorSetupSearchTest : public QorSetupDialogTest {
protected:
    QorSetupSearchTest() { kvo::win::setSetting("KVO_NET_LOOPBACK_ONLY", std::string("1")); }
    ~QorSetupSearchTest() override {
        for (const char* name : {"KVO_LOCAL_IPV4", "KVO_BROADCAST_IPV4"}) kvo::win::setSetting(name, std::nullopt);
    }
    // Two searches from one address take each other's port: each search
    // runs from an address of its own.
    void SearchFrom(const char* local, const char* target) {
        kvo::win::setSetting("KVO_LOCAL_IPV4", std::string(local));
        kvo::win::setSetting("KVO_BROADCAST_IPV4", std::string(target));
    }
    INT_PTR RunSearching() {
        CQorRWConfigDlg dialog(m_pDevice, nullptr);
        dialog.SetSearchReplyWindow(500);
        return dialog.DoModal();
    }

    qor_test::SocketsStarted m_Sockets;
};

}  // namespace qor_setup_test
