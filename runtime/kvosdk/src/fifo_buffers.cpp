// The buffer base (staleness rule and counters) and the runtime's point
// FIFO.
#include <algorithm>
#include <cmath>

#include "Buffers.h"
#include "kvo/win/kernel.h"

// ---- CQueuedCounter ----------------------------------------------------------------------

CQueuedCounter& CQueuedCounter::operator=(int value) {
    std::lock_guard g(m_Lock);
    m_nCount = value;
    m_Ticks.clear();
    return *this;
}

void CQueuedCounter::Note(int n) {
    const DWORD now = GetTickCount();
    std::lock_guard g(m_Lock);
    for (int i = 0; i < n; ++i) {
        if (m_Ticks.size() >= kMaxNotes) m_Ticks.pop_front();
        m_Ticks.push_back(now);
    }
    m_nCount += n;
}

bool CQueuedCounter::TakeOldest(DWORD& tick) {
    std::lock_guard g(m_Lock);
    if (m_Ticks.empty()) return false;
    tick = m_Ticks.front();
    m_Ticks.pop_front();
    return true;
}

void CQueuedCounter::ClearNotes() {
    std::lock_guard g(m_Lock);
    m_Ticks.clear();
}

// ---- CBaseFIFOBuffer ------------------------------------------------------------------

CBaseFIFOBuffer::CBaseFIFOBuffer(double staleSeconds) : m_dStaleSeconds(staleSeconds) {}

CBaseFIFOBuffer::~CBaseFIFOBuffer() = default;

void CBaseFIFOBuffer::ResetBuffer() { RemoveAll(); }

// What is queued is gone: the reader starts over with what comes next.
void CBaseFIFOBuffer::RemoveAll() { m_nArraysQueued.ClearNotes(); }

int CBaseFIFOBuffer::GetCount() { return 0; }
int CBaseFIFOBuffer::GetValueCount() { return 0; }
int CBaseFIFOBuffer::GetLostCount() { return 0; }
int CBaseFIFOBuffer::PrepareRead(int) { return 0; }
bool CBaseFIFOBuffer::GetArrayData(int*, double*, int) { return false; }
bool CBaseFIFOBuffer::AddData(int, const double*, bool) { return false; }
bool CBaseFIFOBuffer::ReadBlock(long& count, double*, int) {
    count = 0;
    return false;
}

DWORD CBaseFIFOBuffer::StaleTicks() const {
    if (!(m_dStaleSeconds > 0.0)) return 0;
    double ms = m_dStaleSeconds * 1000.0;
    return ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<DWORD>(ms);
}

int CBaseFIFOBuffer::CheckRead(int mode) {
    const DWORD lastAdd = m_dwLastAddTick.load();
    DWORD oldest = lastAdd;
    // Arrays the templates queue without counting them (interpolated
    // spectra) have no note: they are judged by the next note, which makes
    // them look newer, so the rule keeps rather than drops.
    m_nArraysQueued.TakeOldest(oldest);
    if (mode == READ_DEMO) return 1;
    if (mode != READ_NORMAL) return 0;
    const DWORD window = StaleTicks();
    // Unsigned difference: right across the 32-bit tick wrap.
    if (window != 0 && static_cast<DWORD>(lastAdd - oldest) > window) return 0;
    return 1;
}

// ---- CFIFODataBuffer --------------------------------------------------------------------

CFIFODataBuffer::CFIFODataBuffer(double staleSeconds, std::size_t maxPoints)
    : CBaseFIFOBuffer(staleSeconds), m_nMaxPoints(std::max<std::size_t>(maxPoints, 1)) {}

void CFIFODataBuffer::RemoveAll() {
    CBaseFIFOBuffer::RemoveAll();
    std::lock_guard g(m_Lock);
    m_Points.clear();
    m_Segments.clear();
    m_nPrepared = 0;
}

int CFIFODataBuffer::GetCount() {
    std::lock_guard g(m_Lock);
    return static_cast<int>(m_Points.size());
}

int CFIFODataBuffer::GetValueCount() { return GetCount(); }

int CFIFODataBuffer::GetLostCount() {
    std::lock_guard g(m_Lock);
    return static_cast<int>(m_nDropped);
}

void CFIFODataBuffer::DropFront(std::size_t n) {
    n = std::min(n, m_Points.size());
    m_Points.erase(m_Points.begin(), m_Points.begin() + static_cast<std::ptrdiff_t>(n));
    m_nDropped += static_cast<long>(n);
    m_nPrepared = m_nPrepared > n ? m_nPrepared - n : 0;
    ForgetSegments(n);
}

void CFIFODataBuffer::ForgetSegments(std::size_t n) {
    while (n > 0 && !m_Segments.empty()) {
        Segment& s = m_Segments.front();
        std::size_t take = std::min(n, s.count);
        s.count -= take;
        n -= take;
        if (s.count == 0) m_Segments.pop_front();
    }
}

void CFIFODataBuffer::DropStale() {
    const DWORD window = StaleTicks();
    if (window == 0 || m_Segments.empty()) return;
    // The newest segment's tick, not m_dwLastAddTick: the writer notes that
    // after it released the lock, and a reader in between would find the
    // newest points "older" than the note by a wrapped difference and drop
    // them.
    const DWORD lastAdd = m_Segments.back().tick;
    std::size_t stale = 0;
    for (const Segment& s : m_Segments) {
        if (static_cast<DWORD>(lastAdd - s.tick) <= window) break;
        stale += s.count;
    }
    if (stale > 0) DropFront(stale);
}

bool CFIFODataBuffer::AddData(int count, const double* values, bool) {
    if (count <= 0 || !values) return false;
    const DWORD now = GetTickCount();
    {
        std::lock_guard g(m_Lock);
        std::size_t n = static_cast<std::size_t>(count);
        // More than the cap in one call: only the newest points can stay.
        if (n > m_nMaxPoints) {
            m_nDropped += static_cast<long>(n - m_nMaxPoints);
            values += n - m_nMaxPoints;
            n = m_nMaxPoints;
        }
        if (m_Points.size() + n > m_nMaxPoints) DropFront(m_Points.size() + n - m_nMaxPoints);
        m_Points.insert(m_Points.end(), values, values + n);
        if (!m_Segments.empty() && m_Segments.back().tick == now)
            m_Segments.back().count += n;
        else
            m_Segments.push_back(Segment{now, n});
    }
    m_nArraysQueued++;
    m_dwLastReadTick = 0;
    m_dwLastAddTick = now;
    return true;
}

int CFIFODataBuffer::PrepareRead(int mode) {
    // The point FIFO keeps its own add ticks per segment.
    m_nArraysQueued.ClearNotes();
    std::lock_guard g(m_Lock);
    if (mode == READ_NORMAL) DropStale();
    m_nPrepared = m_Points.size();
    return static_cast<int>(m_nPrepared);
}

bool CFIFODataBuffer::ReadBlock(long& count, double* values, int) {
    if (!values || count <= 0) {
        count = 0;
        return false;
    }
    std::size_t n;
    {
        std::lock_guard g(m_Lock);
        n = std::min<std::size_t>(static_cast<std::size_t>(count), m_nPrepared);
        std::copy_n(m_Points.begin(), n, values);
        m_Points.erase(m_Points.begin(), m_Points.begin() + static_cast<std::ptrdiff_t>(n));
        m_nPrepared -= n;
        ForgetSegments(n);
    }
    count = static_cast<long>(n);
    if (n > 0) {
        m_nArraysRead++;
        m_dwLastReadTick = GetTickCount();
    }
    return true;
}

bool CFIFODataBuffer::GetArrayData(int* count, double* values, int mode) {
    if (!count || !values || *count <= 0) return false;
    PrepareRead(mode);
    long n = *count;
    ReadBlock(n, values, mode);
    *count = static_cast<int>(n);
    return n > 0;
}

// ---- the station's two-step read ------------------------------------------------------

int PrepareBufferRead(CBaseFIFOBuffer* buffer, int mode) { return buffer ? buffer->PrepareRead(mode) : 0; }

bool ReadBufferBlock(CBaseFIFOBuffer* buffer, long& count, double* data, int mode) {
    if (!buffer || !data || count <= 0) {
        count = 0;
        return false;
    }
    return buffer->ReadBlock(count, data, mode);
}
