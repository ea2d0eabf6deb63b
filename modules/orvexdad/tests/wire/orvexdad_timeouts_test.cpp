// How long each OrvexDAD command waits for its answer, and the order of the
// identification and scan-window requests, with the instrument scripted
// behind the protocol's exchange.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "OrvexDADProtocol.h"

namespace {

// Answers every request with its echo (or its scripted reply) and records
// the request with its time-out.
class TimedProtocol : public COrvexDADProtocol {
public:
    // No device stands behind this protocol, so whatever it would ask of one, such as the
    // configured model, is absent in these tests.
    TimedProtocol() : COrvexDADProtocol(nullptr) {}
    std::map<std::string, std::string> m_Replies;
    std::vector<std::pair<std::string, DWORD>> m_Sent;

protected:
    // Takes the place of the real send-and-wait: the answer goes into m_Reply, where the command
    // methods look for it. True says just that an answer came; whether it is a good one is left to
    // the command.
    bool Exchange(const std::string& request, DWORD timeoutMs) override {
        m_Sent.emplace_back(request, timeoutMs);
        const auto reply = m_Replies.find(request);
        // The default answer is the request without its '#', so "#SAu\n" gets "SAu\n". substr(1)
        // would throw on an empty request.
        m_Reply = reply != m_Replies.end() ? reply->second : request.substr(1);
        return true;
    }
};

TEST(OrvexDADTimeouts, StatusAndLampWaitShortScansLong) {
    using Call = std::function<bool(COrvexDADProtocol&)>;
    struct Case {
        // The exact line expected, padding included: a window start of 5 goes out as X005 and a
        // half width of 7 as 07.
        const char* request;
        Call call;
        DWORD timeout;
    } cases[] = {
        {"#SAs\n", [](COrvexDADProtocol& p) { return p.SetStreaming(true); }, 500},
        {"#SAu\n", [](COrvexDADProtocol& p) { return p.SetStreaming(false); }, 500},
        {"#STr\n", [](COrvexDADProtocol& p) { return p.ReadStatus(nullptr, nullptr); }, 300},
        {"#LPwT\n", [](COrvexDADProtocol& p) { return p.SetLamp(true); }, 300},
        {"#ZRw\n", [](COrvexDADProtocol& p) { return p.Autozero(); }, 500},
        {"#CRr\n", [](COrvexDADProtocol& p) { return p.ReadDeviceReport(nullptr); }, 500},
        {"#WSwX005Y999\n", [](COrvexDADProtocol& p) { return p.SetScanWindow(5, 999); }, 500},
        {"#HFw07\n", [](COrvexDADProtocol& p) { return p.SetHalfWidth(7); }, 500},
        {"#SAr\n", [](COrvexDADProtocol& p) { return p.ReadScan(ORVEXDAD_SCAN_ABSORBANCE, nullptr); }, 2000},
        {"#SIr\n", [](COrvexDADProtocol& p) { return p.ReadScan(ORVEXDAD_SCAN_INTENSITY, nullptr); }, 2000},
    };
    for (const auto& c : cases) {
        TimedProtocol protocol;
        // The result is ignored on purpose, as a bare echo does not satisfy every command:
        // autozero, for one, wants a verdict after "ZRw".
        c.call(protocol);
        ASSERT_EQ(protocol.m_Sent.size(), 1u) << c.request;
        EXPECT_EQ(protocol.m_Sent[0].first, c.request);
        EXPECT_EQ(protocol.m_Sent[0].second, c.timeout) << c.request;
    }
}

TEST(OrvexDADTimeouts, IdentificationAsksInItsOrder) {
    TimedProtocol protocol;
    protocol.m_Replies = {{"#DTr\n", "DTrULMARDAD\n"}, {"#MDr\n", "MDrI\n"}, {"#SNr\n", "SNr77\n"},
                          {"#SWr\n", "SWr0310\n"}, {"#LLr\n", "LLrL01H000150\n"}};
    int model = 0;
    CString serial, software, hours;
    ASSERT_TRUE(protocol.ReadIdentification(nullptr, &model, &serial, &software, &hours));
    // The device type is asked for although its output is null, and the stream is turned off
    // before the first question.
    const std::vector<std::pair<std::string, DWORD>> expected = {
        {"#SAu\n", 500}, {"#DTr\n", 500}, {"#MDr\n", 500}, {"#SNr\n", 500}, {"#SWr\n", 500}, {"#LLr\n", 500}};
    EXPECT_EQ(protocol.m_Sent, expected);
    EXPECT_EQ(model, 1);
    EXPECT_EQ(std::wstring(software.GetString()), L"3.10");
    EXPECT_EQ(std::wstring(hours.GetString()), L"1.50");

    // Outputs not asked for are not asked of the instrument.
    protocol.m_Sent.clear();
    ASSERT_TRUE(protocol.ReadIdentification(nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(protocol.m_Sent.size(), 3u);
}

TEST(OrvexDADTimeouts, ScanWindowSettlesOnTheModelsRange) {
    TimedProtocol protocol;
    protocol.InitScanWindow();
    std::vector<std::string> requests;
    for (const auto& sent : protocol.m_Sent) requests.push_back(sent.first);
    // Without a device to name the model, the wider model's range.
    EXPECT_EQ(requests, (std::vector<std::string>{"#WSwX250Y350\n", "#HFw04\n", "#WSwX200Y800\n"}));
    // Index 1 is the model that answers I, index 0 the one that answers H; the 800 of the latter
    // is the Y800 sent above.
    EXPECT_EQ(GetOrvexDADMaxWavelength(1), 400);
    EXPECT_EQ(GetOrvexDADMaxWavelength(0), 800);
}

}  // namespace
