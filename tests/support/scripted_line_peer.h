// A scripted instrument of the ASCII line modules' tests, for the far end of
// a simulator endpoint (the in-process serial pair, a pseudo-terminal): each
// whole request line it receives is recorded, and answered with its scripted
// reply when it has one, else not at all. The test scripts and reads it
// through the endpoint's withModel, which holds the model's lock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kvo/sim/model.h"

namespace kvo::test {

class ScriptedLinePeer : public kvo::sim::Model {
public:
    std::string name() const override { return "scripted-line-peer"; }
    void onBytes(kvo::sim::ByteView data, kvo::sim::Session& session) override {
        m_Pending += kvo::sim::asString(data);
        for (size_t lf; (lf = m_Pending.find('\n')) != std::string::npos;) {
            const std::string request = m_Pending.substr(0, lf + 1);
            m_Pending.erase(0, lf + 1);
            m_Requests.push_back(request);
            const auto reply = m_Replies.find(request);
            if (reply != m_Replies.end()) session.send(reply->second);
        }
    }

    std::map<std::string, std::string> m_Replies;
    std::vector<std::string> m_Requests;

private:
    std::string m_Pending;
};

}  // namespace kvo::test
