// Support of the worker and polling tests: the collector subdevice with the
// method, the state and the run clock in the test's hands (the station is
// not there to give them), active as if the station listened.
#pragma once

#include <atomic>

#include "HiResTimer.h"
#include "Pemra_FRC.h"
#include "Pemra_FRCState.h"

namespace pemra_worker_test {

class PemraTestCollector : public CPemra_FRC {
public:
    PemraTestCollector() { m_pState = &m_State; }
    ~PemraTestCollector() override {
        JoinWorker();
        m_pState = nullptr;  // the test's, not the runtime's to delete
    }
    bool IsActive() override { return true; }
    // The run clock stands at `minutes`; with RunClock it goes on from there
    // in real time, as a command that waits for the collector lets it.
    void SetMinutes(double minutes) {
        m_SetAtMs.store(GetHiResTimeMs());
        m_Minutes.store(minutes);
    }
    void RunClock(bool on) { m_bRunning.store(on); }
    // What a reconnection asks the collector.
    using CPemra_FRC::CheckInstrumentRestart;

    CPemra_FRCMethod m_Method;
    CPemra_FRCState m_State;

protected:
    CPemra_FRCMethod* GetFRCMethod() const override { return const_cast<CPemra_FRCMethod*>(&m_Method); }
    double Now() const override {
        const double minutes = m_Minutes.load();
        return m_bRunning.load() ? minutes + (GetHiResTimeMs() - m_SetAtMs.load()) / 60000.0 : minutes;
    }

private:
    std::atomic<double> m_Minutes{0.0};
    std::atomic<double> m_SetAtMs{0.0};
    std::atomic<bool> m_bRunning{false};
};

}  // namespace pemra_worker_test
