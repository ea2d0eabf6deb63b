// Support of the Ubra tests: a pump of the test's own that answers request
// lines as the test scripts them, and a runtime pipe that carries the
// module's requests to it (what is written is answered at once, what is
// read is the answer). The replies are written here from the command table,
// apart from the module's codec.
//
// A request takes its queued replies first, one per request, then its
// standing reply; a request with neither gets no answer (the module's
// time-out runs out). Every request line is kept in order. The peer locks:
// the gradient runner and the test's thread may both write to it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ubra_test {

class UbraLinePeer {
public:
    // The reply of every later `request` (the line as sent, "\n" included).
    void Reply(const std::string& request, const std::string& reply) {
        std::lock_guard g(m_Lock);
        m_Replies[request] = reply;
    }
    // The reply of the next `request` only.
    void Queue(const std::string& request, const std::string& reply) {
        std::lock_guard g(m_Lock);
        m_Queued[request].push_back(reply);
    }
    // Every request from now on is answered by echoing its command letters
    // (a pump that takes every write).
    void AcknowledgeWrites(bool on = true) {
        std::lock_guard g(m_Lock);
        m_bAckWrites = on;
    }

    std::string Answer(const std::string& request) {
        std::lock_guard g(m_Lock);
        m_Seen.push_back(request);
        if (auto q = m_Queued.find(request); q != m_Queued.end() && !q->second.empty()) {
            std::string reply = q->second.front();
            q->second.pop_front();
            return reply;
        }
        if (auto r = m_Replies.find(request); r != m_Replies.end()) return r->second;
        if (m_bAckWrites && request.size() >= 5 && request[0] == '#' && request[3] == 'w')
            return request.substr(1, 3) + "\n";
        return {};
    }

    std::vector<std::string> Seen() const {
        std::lock_guard g(m_Lock);
        return m_Seen;
    }
    // The requests that begin with `prefix` ("#STw"), in order.
    std::vector<std::string> Sent(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& r : Seen())
            if (r.compare(0, prefix.size(), prefix) == 0) out.push_back(r);
        return out;
    }
    void ClearSeen() {
        std::lock_guard g(m_Lock);
        m_Seen.clear();
    }

private:
    mutable std::mutex m_Lock;
    std::map<std::string, std::deque<std::string>> m_Queued;
    std::map<std::string, std::string> m_Replies;
    std::vector<std::string> m_Seen;
    bool m_bAckWrites = false;
};

// A pipe of the runtime (`PipeBase`, the runtime's CPipe) open to the peer.
// A write may carry several lines: each is answered in turn.
template <class PipeBase>
class UbraLinePeerPipe : public PipeBase {
public:
    explicit UbraLinePeerPipe(UbraLinePeer* peer) : m_pPeer(peer) {}
    bool Open() override {
        m_bOpen = true;
        return PipeBase::Open();
    }
    bool IsOpen() override { return m_bOpen; }
    void Close() override { m_bOpen = false; }
    bool Write(const unsigned char* data, unsigned length, unsigned* written) override {
        std::string reply;
        {
            m_Pending.append(reinterpret_cast<const char*>(data), length);
            size_t end;
            while ((end = m_Pending.find('\n')) != std::string::npos) {
                reply += m_pPeer->Answer(m_Pending.substr(0, end + 1));
                m_Pending.erase(0, end + 1);
            }
        }
        std::lock_guard g(m_Lock);
        m_Inbox += reply;
        if (written) *written = length;
        return true;
    }
    bool Read(unsigned char* buffer, unsigned capacity, unsigned* read) override {
        unsigned n = 0;
        {
            std::lock_guard g(m_Lock);
            n = static_cast<unsigned>(std::min<size_t>(capacity, m_Inbox.size()));
            std::memcpy(buffer, m_Inbox.data(), n);
            m_Inbox.erase(0, n);
        }
        // Nothing more will come: let the waiting exchange's clock run out
        // without spinning a core.
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (read) *read = n;
        return true;
    }

private:
    UbraLinePeer* m_pPeer;
    std::mutex m_Lock;
    std::string m_Pending;
    std::string m_Inbox;
    bool m_bOpen = false;
};

}  // namespace ubra_test
