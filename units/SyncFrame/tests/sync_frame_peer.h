// An instrument of a test's own on the sync-word wire, for the wire tests of
// the modules that speak it: it answers each request as the test scripts it
// (a payload per code, or a queue of payloads taken one per request, or a
// fault: refusal, silence, a wrong sequence number, a damaged CRC, a cut
// frame, garbage) and records every intact request with its arrival time.
// ScriptedPeerPipe<Pipe> carries a module's requests to it through the
// runtime's pipe interface: what is written is answered at once, what is read
// is the answer. One test thread; frames built by sync_frame_reference.h,
// apart from the module's frame layer.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "sync_frame_reference.h"

namespace sync_frame_ref {

struct SeenRequest {
    unsigned short sequence;
    unsigned short code;
    Bytes payload;
    double atMs;  // steady clock, for intervals
};

class ScriptedPeer {
public:
    enum class Fault { Answer, Refuse, Silent, WrongSequence, BadCrc, Cut, Garbage };

    // Taken first, one payload per request of the code.
    std::map<unsigned short, std::deque<Bytes>> queued;
    // The payload per code once its queue is empty; a code with neither is
    // refused.
    std::map<unsigned short, Bytes> replies;
    std::map<unsigned short, Fault> faults;
    // Every request that arrived intact (its CRC right), in order.
    std::vector<SeenRequest> seen;
    // Requests that arrived damaged or without their CRC.
    int damaged = 0;
    // When set, every intact request frame goes to it (an instrument model
    // of the simulator, say) and the frame it answers is sent back in place
    // of the script; an empty answer is silence.
    std::function<Bytes(const Bytes& request)> forward;

    // The bytes the instrument sends back for one request as written.
    Bytes Answer(const unsigned char* data, std::size_t length) {
        if (length < 12 || data[0] != 0x67 || data[1] != 0x1E) {
            ++damaged;
            return {};
        }
        const unsigned payloadLength = unsigned(data[2]) << 8 | data[3];
        const unsigned sequence = unsigned(data[4]) << 8 | data[5];
        const auto code = static_cast<unsigned short>(data[6] << 8 | data[7]);
        const Bytes payload(data + 8, data + length - 4);
        if (length != payloadLength + 12 || request(sequence, code, payload) != Bytes(data, data + length)) {
            ++damaged;
            return {};
        }
        const double now =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
        seen.push_back({static_cast<unsigned short>(sequence), code, payload, now});
        if (forward) return forward(Bytes(data, data + length));
        Bytes body;
        bool scripted = false;
        if (auto q = queued.find(code); q != queued.end() && !q->second.empty()) {
            body = q->second.front();
            q->second.pop_front();
            scripted = true;
        } else if (auto r = replies.find(code); r != replies.end()) {
            body = r->second;
            scripted = true;
        }
        const auto fault = faults.find(code);
        const Fault what = fault != faults.end() ? fault->second : scripted ? Fault::Answer : Fault::Refuse;
        switch (what) {
            case Fault::Answer:
                return reply(sequence, code, body);
            case Fault::Refuse:
                return reply(sequence, 0x8005, {});
            case Fault::Silent:
                return {};
            case Fault::WrongSequence:
                return reply((sequence + 1) & 0xFFFF, code, body);
            case Fault::BadCrc: {
                Bytes frame = reply(sequence, code, body);
                frame.back() ^= 0x5A;
                return frame;
            }
            case Fault::Cut: {
                Bytes frame = reply(sequence, code, body);
                frame.resize(frame.size() / 2);
                return frame;
            }
            case Fault::Garbage:
                return Bytes{0xB3, 0x00, 0x12, 0xB3, 0x8F, 0xFF, 0xFF};
        }
        return {};
    }

    // The codes of the requests seen, in order.
    std::vector<unsigned short> Codes() const {
        std::vector<unsigned short> codes;
        for (const SeenRequest& r : seen) codes.push_back(r.code);
        return codes;
    }
};

// An identification record of 50 bytes (name, model and serial texts, the
// firmware number and its date), as every instrument on this wire answers.
inline Bytes IdentPayload(const char* name, const char* model, const char* serial, unsigned short firmware,
                          unsigned short year, unsigned char month, unsigned char day) {
    Bytes b(50, 0);
    std::memcpy(b.data(), name, std::min<std::size_t>(std::strlen(name), 16));
    std::memcpy(b.data() + 16, model, std::min<std::size_t>(std::strlen(model), 4));
    std::memcpy(b.data() + 20, serial, std::min<std::size_t>(std::strlen(serial), 16));
    b[36] = static_cast<unsigned char>(firmware >> 8);
    b[37] = static_cast<unsigned char>(firmware);
    b[38] = static_cast<unsigned char>(year >> 8);
    b[39] = static_cast<unsigned char>(year);
    b[40] = month;
    b[41] = day;
    return b;
}

// A 20-byte specification text.
inline Bytes SpecPayload(const char* text) {
    Bytes b(20, 0);
    std::memcpy(b.data(), text, std::min<std::size_t>(std::strlen(text), 20));
    return b;
}

// A pipe of the runtime (`PipeBase`, the runtime's CPipe) open to a peer.
template <class PipeBase>
class ScriptedPeerPipe : public PipeBase {
public:
    explicit ScriptedPeerPipe(ScriptedPeer* peer) : m_pPeer(peer) {}
    bool Open() override {
        m_bOpen = true;
        return PipeBase::Open();
    }
    bool IsOpen() override { return m_bOpen; }
    void Close() override { m_bOpen = false; }
    bool Write(const unsigned char* data, unsigned length, unsigned* written) override {
        const Bytes answer = m_pPeer->Answer(data, length);
        m_Inbox.insert(m_Inbox.end(), answer.begin(), answer.end());
        if (written) *written = length;
        return true;
    }
    bool Read(unsigned char* buffer, unsigned capacity, unsigned* read) override {
        const auto n = static_cast<unsigned>(std::min<std::size_t>(capacity, m_Inbox.size()));
        if (n == 0) {
            // Nothing more will come: let the waiting exchange's clock run
            // out without spinning a core.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            std::memcpy(buffer, m_Inbox.data(), n);
            m_Inbox.erase(m_Inbox.begin(), m_Inbox.begin() + n);
        }
        if (read) *read = n;
        return true;
    }

private:
    ScriptedPeer* m_pPeer;
    Bytes m_Inbox;
    bool m_bOpen = false;
};

}  // namespace sync_frame_ref
