// CPemra_FRCWorker: the collection worker's thread ("FCThreadFunction"):
// a cycle every 20 ms wait on the stop request plus the work plus 5 ms, and
// a last step once the stop request came.
//
// Owned by the collector subdevice, which starts it at run start and stops
// it at run stop, abort and destruction. Stop waits for the thread to end
// however long its cycle takes (a command can wait for the collector for
// seconds): a worker never outlives its stop, so a new run never finds two
// workers on the same members and the subdevice never goes while its worker
// still uses it. Start and Stop come from the station's threads; the cycle
// and the last step run on the worker's thread only, in the module's state.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CPemra_FRCWorker {
public:
    static constexpr int kWaitMs = 20;
    static constexpr int kSleepMs = 5;

    CPemra_FRCWorker() = default;
    CPemra_FRCWorker(const CPemra_FRCWorker&) = delete;
    CPemra_FRCWorker& operator=(const CPemra_FRCWorker&) = delete;
    ~CPemra_FRCWorker() { Stop(); }

    // Starts the thread: `cycle` runs every cycle, `last` once after the
    // stop request. False, with nothing started, while a worker runs.
    bool Start(std::function<void()> cycle, std::function<void()> last);
    // Requests the stop and waits until the thread has ended (its last step
    // done). Nothing happens when no worker runs.
    void Stop();
    bool IsRunning() const { return m_bRunning.load(); }

private:
    void Run();
    // True when the stop request came within `ms`.
    bool WaitForStop(int ms);

    std::mutex m_ControlLock;  // Start and Stop, one at a time
    std::mutex m_StopLock;
    std::condition_variable m_StopSignal;
    bool m_bStopRequested = false;
    std::atomic<bool> m_bRunning{false};
    std::function<void()> m_Cycle, m_Last;
    std::thread m_Thread;
};
