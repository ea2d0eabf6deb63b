// The Qor build of the LAN discovery over loopback: a scripted instrument
// answers the request with well-formed Qor replies and with malformed ones,
// which are passed over without harm. Addresses 127.0.0.210-213 belong to
// these tests; each searches from a local address of its own.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "DevSearchList.h"
#include "dev_search_peers.h"
#include "kvo/win/settings.h"
#include "tcp_test_peers.h"

namespace {

using namespace kvo::devsearchtest;

// Replies on loopback arrive within milliseconds.
constexpr DWORD kWindowMs = 400;
// Payload offsets of the fields the Qor instruments fill.
constexpr std::size_t kTagAt = 8, kModelAt = 8 + 96, kSuffixAt = 8 + 112, kNameAt = 8 + 116;

void PutText(Datagram& d, std::size_t at, std::size_t room, const std::string& text) {
    std::fill(d.begin() + at, d.begin() + at + room, 0);
    std::memcpy(d.data() + at, text.data(), std::min(room, text.size()));
}

// A Qor instrument's reply: tag "DALVE7", its model, suffix and name.
Datagram QorReply(const std::string& model, const std::string& suffix, const std::string& serial,
                  const char* tag = "DALVE7") {
    PeerIdentity identity;
    identity.serial = serial;
    identity.mac[4] = static_cast<std::uint8_t>(serial.front());  // one MAC address per instrument
    identity.mac[5] = static_cast<std::uint8_t>(serial.size() + serial.back());
    Datagram d = validReply(identity);
    PutText(d, kTagAt, 16, tag);
    PutText(d, kModelAt, 16, model);
    PutText(d, kSuffixAt, 4, suffix);
    PutText(d, kNameAt, 16, "Detector");
    resealReply(d);
    return d;
}

class QorDiscovery : public ::testing::Test {
protected:
    void SetUp() override {
        kvo::win::setSetting("KVO_NET_LOOPBACK_ONLY", std::string("1"));
        kvo::win::setSetting("KVO_BROADCAST_IPV4", std::nullopt);
    }
    void TearDown() override { kvo::win::setSetting("KVO_LOCAL_IPV4", std::nullopt); }

    // The search from `local` to the responder at `target`, with `filter`.
    static std::vector<CDevSearch> Search(const char* local, const wchar_t* target, LPCTSTR filter) {
        kvo::win::setSetting("KVO_LOCAL_IPV4", std::string(local));
        CDevSearchList list(kDevSearchQor);
        list.SetBroadcastAddress(target);
        list.SetReplyWindow(kWindowMs);
        list.FindDevices(filter, 0);
        std::vector<CDevSearch> found;
        for (POSITION p = list.GetHeadPosition(); p;) found.push_back(list.GetNext(p));
        return found;
    }

    kvo::tcppipetest::SocketsStarted m_Sockets;
};

std::vector<std::wstring> Serials(const std::vector<CDevSearch>& found) {
    std::vector<std::wstring> out;
    for (const CDevSearch& f : found) out.push_back(f.m_strSerial.GetString());
    return out;
}

TEST_F(QorDiscovery, ModelFilterAlternativesAndTheTag) {
    const std::vector<Datagram> script = {
        QorReply("Qor18DAD800", "SQX7", "Q1"),
        QorReply("Pimo18", "A1", "P1"),
        QorReply("Zet18", "Z1", "Z1"),
        QorReply("Qor18", "SQX7", "T5", "DALVE5"),   // the other family's tag
        QorReply("Qor18", "SQX7", "T77", "DALVE77"),  // the tag must match as a whole
    };
    struct Case {
        const char* name;
        const wchar_t* filter;
        std::vector<std::wstring> serials;
    } cases[] = {
        {"the setup dialog's filter", L"Qor|Pimo", {L"Q1", L"P1"}},
        {"no filter", nullptr, {L"Q1", L"P1", L"Z1"}},
        {"empty filter", L"", {L"Q1", L"P1", L"Z1"}},
        {"one empty alternative", L"|", {L"Q1", L"P1", L"Z1"}},
        {"one model", L"Zet", {L"Z1"}},
    };
    for (const Case& c : cases) {
        ScriptedResponder responder("127.0.0.210", script);
        const std::vector<CDevSearch> found = Search("127.0.0.211", L"127.0.0.210", c.filter);
        EXPECT_EQ(Serials(found), c.serials) << c.name;
    }
    ScriptedResponder responder("127.0.0.210", script);
    const std::vector<CDevSearch> found = Search("127.0.0.211", L"127.0.0.210", L"Qor|Pimo");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].m_strType, CString(L"Qor18DAD800-SQX7"));
    EXPECT_EQ(found[0].m_strName, CString(L"Detector-SQX7"));
    EXPECT_EQ(found[0].m_strAddress, CString(L"127.0.0.210"));
}

TEST_F(QorDiscovery, MalformedRepliesAreIgnored) {
    std::vector<Datagram> script;
    script.push_back(Datagram(7, 0xCD));  // shorter than a header
    Datagram overLong = QorReply("Qor18", "SQX7", "LONG");
    overLong[4] = 0xFF;  // length 65535 in a 204-byte datagram
    overLong[5] = 0xFF;
    script.push_back(overLong);
    Datagram beyondBuffer = QorReply("Qor18", "SQX7", "BEYOND", "DALVE7");
    beyondBuffer[4] = 0xF5;  // length 501: its CRC lies past the 512 bytes read
    beyondBuffer[5] = 0x01;
    resealReply(beyondBuffer);
    script.push_back(beyondBuffer);
    Datagram badCrc = QorReply("Qor18", "SQX7", "CRC");
    badCrc.back() ^= 0x5A;
    script.push_back(badCrc);
    Datagram tagWithoutNul = QorReply("Qor18", "SQX7", "TAG");
    std::fill(tagWithoutNul.begin() + kTagAt, tagWithoutNul.begin() + kTagAt + 72, 'D');
    resealReply(tagWithoutNul);
    script.push_back(tagWithoutNul);
    script.push_back(Datagram(600, 0x41));  // longer than the receive buffer
    // Texts that fill their fields without a NUL: cut at the field's end,
    // the suffix at its four characters.
    Datagram full = QorReply("Qor18", "SQX7", "FULL");
    std::memcpy(full.data() + kModelAt, "Qor18DAD800XXXXX", 16);
    std::memcpy(full.data() + kSuffixAt, "ABCD", 4);
    std::memcpy(full.data() + kNameAt, "NNNNNNNNNNNNNNNN", 16);
    resealReply(full);
    script.push_back(full);
    ScriptedResponder responder("127.0.0.212", script);

    const std::vector<CDevSearch> found = Search("127.0.0.213", L"127.0.0.212", L"Qor|Pimo");
    ASSERT_EQ(Serials(found), std::vector<std::wstring>{L"FULL"});
    EXPECT_EQ(found[0].m_strType, CString(L"Qor18DAD800XXXXX-ABCD"));
    EXPECT_EQ(found[0].m_strName, CString(L"NNNNNNNNNNNNNNNN-ABCD"));
}

}  // namespace
