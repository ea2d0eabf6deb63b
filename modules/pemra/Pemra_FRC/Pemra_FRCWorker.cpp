/*
 * Runs a repeated job on its own thread until a flag, guarded by m_StopLock and signalled through
 * m_StopSignal, asks it to end. Both pauses of the loop wait on that flag, so a stop cuts them
 * short but never a cycle in progress.
 */
#include "Pemra_FRCWorker.h"

#include <chrono>

#include "kvo/mfc/module_state.h"

bool CPemra_FRCWorker::Start(std::function<void()> cycle, std::function<void()> last) {
    std::lock_guard<std::mutex> control(m_ControlLock);
    if (m_Thread.joinable()) return false;
    m_Cycle = std::move(cycle);
    m_Last = std::move(last);
    {
        std::lock_guard<std::mutex> lock(m_StopLock);
        m_bStopRequested = false;
    }
    m_bRunning.store(true);
    m_Thread = std::thread([this] {
        // The cycle is module code: its texts, its demo setting and its
        // device lookups answer for this module, whoever started the run.
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        Run();
    });
    return true;
}

void CPemra_FRCWorker::Stop() {
    std::lock_guard<std::mutex> control(m_ControlLock);
    if (!m_Thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_StopLock);
        m_bStopRequested = true;
    }
    m_StopSignal.notify_all();
    // The join happens with m_ControlLock held, so neither the cycle nor the last step may call
    // Start or Stop.
    m_Thread.join();
    m_bRunning.store(false);
}

bool CPemra_FRCWorker::WaitForStop(int ms) {
    std::unique_lock<std::mutex> lock(m_StopLock);
    // The predicate catches a request made before the wait began and ignores spurious wake-ups.
    return m_StopSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStopRequested; });
}

void CPemra_FRCWorker::Run() {
    while (!WaitForStop(kWaitMs)) {
        if (m_Cycle) m_Cycle();
        if (WaitForStop(kSleepMs)) break;
    }
    if (m_Last) m_Last();
}
