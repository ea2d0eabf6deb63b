// A Qor report protocol whose instrument is a script: each request line gets
// its scripted reply line, any other request times out. Records what was
// sent with its time-out.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "QorReportProtocol.h"

namespace qor_test {

class ScriptedReportProtocol : public CQorReportProtocol {
public:
    using CQorReportProtocol::CQorReportProtocol;

    std::map<std::string, std::string> m_Replies;
    std::vector<std::pair<std::string, DWORD>> m_Sent;

    std::vector<std::string> Requests() const {
        std::vector<std::string> out;
        for (const auto& s : m_Sent) out.push_back(s.first);
        return out;
    }

protected:
    bool Exchange(const std::string& request, DWORD timeoutMs) override {
        m_Reply.clear();
        m_Sent.emplace_back(request, timeoutMs);
        auto it = m_Replies.find(request);
        if (it == m_Replies.end()) return false;
        m_Reply = it->second;
        return true;
    }
};

}  // namespace qor_test
