// Support of the worker and polling tests: the Pemra device of the wire tests' module,
// with every request it sends answered by the simulator's Pemra model in the
// same process (the model's action log then shows what the collector did and
// when), and an error sink that records the station's error events.
#pragma once

#include <mutex>
#include <vector>

#include "Device.h"
#include "kvo/sim/pemra_model.h"
#include "pemra_wire_peer.h"

namespace pemra_worker_test {

inline kvo::sim::pemra::Options QuickCollector() {
    kvo::sim::pemra::Options options;
    options.mode = kvo::sim::pemra::kRemoteMode;
    options.moveTime = std::chrono::milliseconds(30);
    options.valveTime = std::chrono::milliseconds(5);
    options.runTime = std::chrono::milliseconds(10);
    return options;
}

class SimLinkedModule : public pemra_wire::PemraWireModule {
public:
    explicit SimLinkedModule(kvo::sim::pemra::Options options = QuickCollector()) : m_Model(options) {
        Peer().forward = [this](const pemra_wire::Bytes& request) {
            std::lock_guard<std::mutex> lock(m_ModelLock);
            auto reply = m_Model.answer(request, kvo::sim::Clock::now(), m_bInstrumentError);
            return reply ? pemra_wire::Bytes(reply->begin(), reply->end()) : pemra_wire::Bytes{};
        };
    }
    std::vector<kvo::sim::pemra::Action> Actions() {
        std::lock_guard<std::mutex> lock(m_ModelLock);
        return m_Model.actions();
    }
    // A setting of the collector (`refuse=move` and the like) from now on.
    void SetOption(const char* key, const char* value) {
        std::lock_guard<std::mutex> lock(m_ModelLock);
        m_Model.setOption(key, value);
    }
    void SetInstrumentError(bool on) {
        std::lock_guard<std::mutex> lock(m_ModelLock);
        m_bInstrumentError = on;
    }

private:
    std::mutex m_ModelLock;
    kvo::sim::PemraModel m_Model;
    bool m_bInstrumentError = false;
};

struct ErrorEvent {
    long severity;
    long code;
    CString text;
};

class RecordingErrorSink : public ICOMErrors {
public:
    void OnError(long, long, long severity, long error, LPCTSTR msg, long) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Errors.push_back({severity, error, CString(msg)});
    }
    void OnStart(long, long, long, long, long, long) override {}
    void OnEvent(long, long, long, long, long, double, LPCTSTR, long, long, long) override {}
    void OnAuxiliarySignal(long, long, long, long, long) override {}
    void OnStateChanged(long, long, long, long) override {}
    void OnBarcodeID(long, long, long, LPCTSTR, long) override {}
    std::vector<ErrorEvent> Errors() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Errors;
    }

private:
    std::mutex m_Lock;
    std::vector<ErrorEvent> m_Errors;
};

}  // namespace pemra_worker_test
