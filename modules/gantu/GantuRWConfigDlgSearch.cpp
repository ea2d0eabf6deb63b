#include "GantuRWConfigDlgSearch.h"

#include <windows.h>

#include "kvobase.h"

namespace {

// What one worker needs and leaves behind; the worker writes `list` and the
// runner reads it after the join.
struct GantuSearchJob {
    GantuSearchJob(GantuLanSearch run, const std::atomic<bool>* flag) : search(run), cancel(flag) {}
    GantuLanSearch search;
    const std::atomic<bool>* cancel;
    CDevSearchRecords list;
};

DWORD RunGantuSearchJob(LPVOID argument) {
    auto* job = static_cast<GantuSearchJob*>(argument);
    return static_cast<DWORD>(job->search(job->list, CGantuRWConfigDlgSearch::kFilter,
                                          CGantuRWConfigDlgSearch::kInstrumentPort, job->cancel));
}

DWORD WINAPI Gantu_SearchXPortThreadProc(LPVOID argument) { return RunGantuSearchJob(argument); }
DWORD WINAPI Gantu_SearchDalveThreadProc(LPVOID argument) { return RunGantuSearchJob(argument); }

// An instrument answers for itself: one record per sender address, the
// first one found (the XPort search's before the DALVE search's).
void AddOncePerAddress(CDevSearchRecords& merged, CDevSearch record) {
    for (POSITION p = merged.GetHeadPosition(); p;)
        if (merged.GetNext(p).m_strAddress == record.m_strAddress) return;
    merged.AddTail(record);
}

// The worker's found count; -1 for a worker that never started.
int JoinedCount(HANDLE thread) {
    if (!thread) return -1;
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return static_cast<int>(code);
}

}  // namespace

CDevSearch GantuDalveAsSearchRecord(const CDevSearch& dalve) {
    CDevSearch record;
    record.m_nFound = dalve.m_nFound == 1 ? 1 : 0;
    record.m_strAddress = dalve.m_strAddress;
    record.SetDeviceText(L"Vaku;B2;" + dalve.m_strName);
    record.m_strSerial = dalve.m_strSerial;
    record.m_strMac = dalve.m_strMac;
    record.m_nProbeResult = dalve.m_nProbeResult;
    return record;
}

CGantuRWConfigDlgSearch::CGantuRWConfigDlgSearch(GantuLanSearch xport, GantuLanSearch dalve, DWORD waitMs)
    : m_XPort(xport), m_Dalve(dalve), m_dwWaitMs(waitMs) {}

int CGantuRWConfigDlgSearch::Run(CDevSearchRecords& merged) {
    merged.RemoveAll();
    m_bTimedOut = false;
    std::atomic<bool> cancel{false};
    GantuSearchJob xport(m_XPort, &cancel);
    GantuSearchJob dalve(m_Dalve, &cancel);
    const HANDLE xportThread =
        KvoStartNamedThread(L"Gantu_SearchXPortThreadProc", __FILE__, __LINE__, &Gantu_SearchXPortThreadProc, &xport);
    const HANDLE dalveThread =
        KvoStartNamedThread(L"Gantu_SearchDalveThreadProc", __FILE__, __LINE__, &Gantu_SearchDalveThreadProc, &dalve);
    HANDLE running[2];
    DWORD count = 0;
    for (HANDLE thread : {xportThread, dalveThread})
        if (thread) running[count++] = thread;
    if (count > 0 && WaitForMultipleObjects(count, running, TRUE, m_dwWaitMs) == WAIT_TIMEOUT) {
        // The lists are the workers' until they end: cut the searches short
        // and join them before anything is read or freed.
        m_bTimedOut = true;
        cancel.store(true);
        WaitForMultipleObjects(count, running, TRUE, INFINITE);
    }
    m_nXPortCount = JoinedCount(xportThread);
    m_nDalveCount = JoinedCount(dalveThread);

    for (POSITION p = xport.list.GetHeadPosition(); p;) AddOncePerAddress(merged, xport.list.GetNext(p));
    for (POSITION p = dalve.list.GetHeadPosition(); p;)
        AddOncePerAddress(merged, GantuDalveAsSearchRecord(dalve.list.GetNext(p)));
    return static_cast<int>(merged.GetCount());
}
