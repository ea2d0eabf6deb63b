// Data buffers between a subdevice (writing on the receive or poll thread)
// and the station (reading on its own thread).
//
// CBaseFIFOBuffer is the base of every buffer: the framework's array buffers
// (spectra) and the runtime's point FIFO. Its double is the staleness
// window in seconds: when the station falls further behind than the window
// while new data keep arriving, the stale part is dropped, so that the
// station gets current data instead of a growing backlog.
//
// The counters are atomics because the writer and the reader run on
// different threads and the framework's buffer templates take no lock; the
// point FIFO guards its values with its own lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "kvo/win/types.h"

// The count of queued arrays. The buffer templates only ever add to it;
// each addition also notes when the array was queued, so that the base can
// tell how old the oldest unread array is without the templates' help.
class KVO_API CQueuedCounter {
public:
    // Notes kept at most (a reader that never reads loses the oldest).
    static constexpr std::size_t kMaxNotes = 1u << 20;

    CQueuedCounter& operator++() {
        Note(1);
        return *this;
    }
    int operator++(int) {
        const int old = m_nCount.load();
        Note(1);
        return old;
    }
    CQueuedCounter& operator+=(int n) {
        Note(n);
        return *this;
    }
    // Setting the count starts over (the notes go).
    CQueuedCounter& operator=(int value);
    operator int() const { return m_nCount.load(); }
    int load() const { return m_nCount.load(); }

    // The queue tick of the oldest array not taken yet; false when none.
    bool TakeOldest(DWORD& tick);
    void ClearNotes();

private:
    void Note(int n);

    std::atomic<int> m_nCount{0};
    std::mutex m_Lock;
    std::deque<DWORD> m_Ticks;
};

class KVO_API CBaseFIFOBuffer {
public:
    // Read modes: normal, and demo (never stale: simulated data come at
    // the rate the reader asks for).
    enum { READ_NORMAL = 0, READ_DEMO = 2 };

    explicit CBaseFIFOBuffer(double staleSeconds);
    CBaseFIFOBuffer(const CBaseFIFOBuffer&) = delete;
    CBaseFIFOBuffer& operator=(const CBaseFIFOBuffer&) = delete;

    virtual void ResetBuffer();
    // Clears the base's bookkeeping; derived buffers clear their data too.
    virtual void RemoveAll();
    // Queued arrays, and queued values.
    virtual int GetCount();
    virtual int GetValueCount();
    // Values dropped so far (overflow and staleness).
    virtual int GetLostCount();
    // Fixes what a following ReadBlock may read; answers that many values.
    virtual int PrepareRead(int mode);
    virtual bool GetArrayData(int* count, double* values, int mode);
    virtual bool AddData(int count, const double* values, bool newArray);
    virtual ~CBaseFIFOBuffer();
    // Reads up to `count` values of the prepared part; sets `count`.
    virtual bool ReadBlock(long& count, double* values, int mode);

    // > 0 when the oldest unread array may be delivered in `mode`; 0 when
    // it is stale: queued more than the window before the newest data (the
    // caller drops it). Each call stands for one array taken from the
    // queue, delivered or dropped.
    int CheckRead(int mode);

    double GetStaleSeconds() const { return m_dStaleSeconds; }

    CQueuedCounter m_nArraysQueued;
    std::atomic<DWORD> m_dwLastAddTick{0};
    std::atomic<DWORD> m_dwLastReadTick{0};
    std::atomic<int> m_nArraysRead{0};

protected:
    DWORD StaleTicks() const;

private:
    double m_dStaleSeconds;
};

// The plain point FIFO of the detector channels: doubles in order, growing
// to a cap; on overflow the oldest points go (counted as lost).
class KVO_API CFIFODataBuffer : public CBaseFIFOBuffer {
public:
    static constexpr std::size_t kMaxPoints = 1048576;

    explicit CFIFODataBuffer(double staleSeconds = 10.0, std::size_t maxPoints = kMaxPoints);

    void RemoveAll() override;
    int GetCount() override;       // points queued
    int GetValueCount() override;  // the same
    int GetLostCount() override;
    int PrepareRead(int mode) override;
    // Up to *count points as one block; false when none could be read.
    bool GetArrayData(int* count, double* values, int mode) override;
    // Appends the points (the point FIFO has no arrays: newArray and end
    // markers mean nothing to it).
    bool AddData(int count, const double* values, bool newArray) override;
    bool ReadBlock(long& count, double* values, int mode) override;

    std::size_t GetMaxPoints() const { return m_nMaxPoints; }

private:
    struct Segment {
        DWORD tick;
        std::size_t count;
    };
    void DropFront(std::size_t n);  // under m_Lock
    // The add ticks of the n oldest points go (under m_Lock).
    void ForgetSegments(std::size_t n);
    void DropStale();               // under m_Lock

    std::mutex m_Lock;
    std::deque<double> m_Points;
    std::deque<Segment> m_Segments;  // add ticks of the points, oldest first
    std::size_t m_nMaxPoints;
    std::size_t m_nPrepared = 0;
    long m_nDropped = 0;
};

// The station's read of a buffer in two steps: fix the readable part, then
// take it block by block. ReadBufferBlock answers false for a null buffer
// or target, or a count below 1; otherwise true with `count` set to what
// was read (0 when nothing was prepared).
KVO_API int PrepareBufferRead(CBaseFIFOBuffer* buffer, int mode);
KVO_API bool ReadBufferBlock(CBaseFIFOBuffer* buffer, long& count, double* data, int mode);
