/*
 * Answers protocol requests from a simulated instrument within the same call, with no pipe
 * between. Exchange feeds the request to m_Model through a CollectingSession, appends what the
 * model sent to m_Received, and cuts lines from there until one answers the request. Bytes behind
 * that line stay in m_Received for the next exchange.
 */
#include "qor_model_link.h"

#include <chrono>

namespace qor_test {

namespace {

// The model's view of the link: it collects what the model sends.
class CollectingSession : public kvo::sim::Session {
public:
    explicit CollectingSession(bool error) : m_bError(error) {}
    void send(kvo::sim::ByteView frame) override { m_Bytes += kvo::sim::asString(frame); }
    void setModemLines(kvo::sim::ModemLines lines) override { m_Lines = lines; }
    kvo::sim::ModemLines modemLines() const override { return m_Lines; }
    kvo::sim::HostLines hostLines() const override { return {}; }
    bool instrumentError() override { return m_bError; }
    kvo::sim::LinkKind link() const override { return kvo::sim::LinkKind::Tcp; }
    kvo::sim::Clock::time_point now() const override { return kvo::sim::Clock::now(); }
    void log(std::string_view) override {}

    std::string m_Bytes;

private:
    bool m_bError;
    kvo::sim::ModemLines m_Lines;
};

}  // namespace

ModelLinkProtocol::ModelLinkProtocol(CDevice* device, kvo::sim::qor::Options options)
    : CQorProtocol(device), m_Model(std::move(options)) {}

bool ModelLinkProtocol::Exchange(const std::string& request, DWORD timeoutMs) {
    m_Reply.clear();
    m_Sent.push_back(request);
    CollectingSession session(m_bInstrumentError);
    m_Model.onBytes(kvo::sim::asBytes(request), session);
    // The model has already handled the request, so only what it sent is lost, not the request's
    // effect on it.
    if (m_nLoseAnswers > 0) {
        --m_nLoseAnswers;
        session.m_Bytes.clear();
    }
    m_Received += session.m_Bytes;
    // With a zero time-out no answer is looked for: m_Reply stays empty and what came waits for a
    // later exchange.
    if (timeoutMs == 0) return true;
    while (!m_Received.empty()) {
        BYTE* start = reinterpret_cast<BYTE*>(m_Received.data());
        BYTE* cursor = start;
        int length = 0;
        const bool found = m_Layer.FindFrame(0, 1, &cursor, static_cast<int>(m_Received.size()), &length);
        if (!cursor) {
            m_Received.clear();
            break;
        }
        const size_t skip = static_cast<size_t>(cursor - start);
        if (!found) {
            // Bytes at the front that make no frame yet are kept for the next exchange; without
            // this break the loop would never end.
            if (skip == 0) break;
            m_Received.erase(0, skip);
            continue;
        }
        // Copied before the erase removes it: a line of 8 bytes after a skip of 3 takes 11 off the
        // front.
        std::string line = m_Received.substr(skip, static_cast<size_t>(length));
        m_Received.erase(0, skip + static_cast<size_t>(length));
        if (m_Layer.IsReplyTo(reinterpret_cast<const BYTE*>(request.data()), static_cast<int>(request.size()),
                              reinterpret_cast<const BYTE*>(line.data()), length)) {
            m_Reply = line;
            return true;
        }
        m_Unsolicited.push_back(line);
    }
    return false;  // the time-out: no answer came
}

}  // namespace qor_test
