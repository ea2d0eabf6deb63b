// Support of the worker and polling tests: the collector subdevice with the
// method, the state and the run clock in the test's hands (the station is
// not there to give them), active as if the station listened.
#pragma once

#include <atomic>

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
    void SetMinutes(double minutes) { m_Minutes.store(minutes); }
    // What a reconnection asks the collector.
    using CPemra_FRC::CheckInstrumentRestart;

    CPemra_FRCMethod m_Method;
    CPemra_FRCState m_State;

protected:
    CPemra_FRCMethod* GetFRCMethod() const override { return const_cast<CPemra_FRCMethod*>(&m_Method); }
    double Now() const override { return m_Minutes.load(); }

private:
    std::atomic<double> m_Minutes{0.0};
};

}  // namespace pemra_worker_test
