// BaudGatedModel: an instrument model that hears the host only while the
// serial line runs at the instrument's own baud rate, as a real instrument
// hears nothing but noise at any other rate. It wraps another model and
// records the rates the host spoke at. Owned by the endpoint that runs it;
// onBytes runs on the endpoint's thread, rates() on any.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kvo/serial/serial.h"
#include "kvo/sim/model.h"

namespace kvo::sim {

class BaudGatedModel : public Model {
public:
    // `baud` 0: the instrument never hears the host.
    BaudGatedModel(std::unique_ptr<Model> inner, std::uint32_t baud) : m_Inner(std::move(inner)), m_nBaud(baud) {}
    // The pair whose line settings say the rate; nothing is heard before.
    void attach(kvo::serial::SerialPair* pair) { m_pPair.store(pair); }
    // The rates the host spoke at, in order, each once per change.
    std::vector<std::uint32_t> rates() const {
        std::lock_guard lock(m_Lock);
        return m_Rates;
    }

    std::string name() const override { return m_Inner->name(); }
    void reset() override { m_Inner->reset(); }
    void onBytes(ByteView data, Session& session) override {
        kvo::serial::SerialPair* pair = m_pPair.load();
        if (!pair) return;
        const std::uint32_t rate = pair->lineSettings().baudRate;
        {
            std::lock_guard lock(m_Lock);
            if (m_Rates.empty() || m_Rates.back() != rate) m_Rates.push_back(rate);
        }
        if (rate == m_nBaud) m_Inner->onBytes(data, session);
    }
    std::chrono::milliseconds tickInterval() const override { return m_Inner->tickInterval(); }
    void tick(Session& session) override { m_Inner->tick(session); }
    std::optional<Clock::time_point> nextTickDue(Clock::time_point now) const override {
        return m_Inner->nextTickDue(now);
    }
    void onHostLines(HostLines lines, Session& session) override { m_Inner->onHostLines(lines, session); }
    std::optional<ChecksumField> checksumField(ByteView frame) const override { return m_Inner->checksumField(frame); }
    void setOption(std::string_view key, std::string_view value) override { m_Inner->setOption(key, value); }

private:
    std::unique_ptr<Model> m_Inner;
    std::uint32_t m_nBaud;
    std::atomic<kvo::serial::SerialPair*> m_pPair{nullptr};
    mutable std::mutex m_Lock;
    std::vector<std::uint32_t> m_Rates;
};

}  // namespace kvo::sim
