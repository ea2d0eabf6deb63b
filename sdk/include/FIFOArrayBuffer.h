// A first-in first-out queue of complete arrays (spectra) on the runtime's
// buffer base.
//
// A feeder closes arrays in one of two ways: it starts each array with
// newArray true (the previous one is queued then), or it ends each array
// with a call whose first value is +DBL_MAX or -DBL_MAX (the marker stays
// the array's last value). The station takes the oldest array whole, with
// GetArrayData or through the runtime's PrepareBufferRead/ReadBufferBlock.
//
// The feeder runs on the runtime's receive or poll thread and the station
// reads on its own, and the runtime's subdevice serialises neither: the
// buffer guards its arrays with a lock of its own.
//
// Staleness is the base's rule (CheckRead): an array that the base calls
// stale is dropped unread and counted as lost. An array that the reader
// cannot take (no target, too little room) stays queued.
#pragma once

#include <cfloat>
#include <climits>
#include <deque>
#include <mutex>
#include <new>
#include <type_traits>

#include "Buffers.h"
#include "SP_ARRAY_DATA.h"
#include "kvo/win/kernel.h"
#include "kvobase.h"

template <class ARRAY, class VALUE>
class CFIFOArrayBuffer : public CBaseFIFOBuffer {
    static_assert(std::is_same_v<VALUE, double>, "the buffer base exchanges doubles");

public:
    explicit CFIFOArrayBuffer(double staleSeconds) : CBaseFIFOBuffer(staleSeconds) {}
    ~CFIFOArrayBuffer() override { DeleteQueued(); }

    void ResetBuffer() override { RemoveAll(); }
    // Empties the queue and the current array; the copy of the array
    // queued last stays (the next interpolation starts from it).
    void RemoveAll() override {
        std::lock_guard g(m_DataLock);
        CBaseFIFOBuffer::RemoveAll();
        m_bCurrentOpen = false;
        m_Current.Reset(false);
        DeleteQueued();
    }
    int GetCount() override { return GetQueuedValueCount(); }
    int GetValueCount() override { return GetQueuedValueCount(); }
    // Values of the arrays dropped as stale.
    int GetLostCount() override {
        std::lock_guard g(m_DataLock);
        return m_nLost;
    }
    // Drops stale arrays from the front and answers the size of the oldest
    // array that a following ReadBlock delivers (0 when none is queued).
    int PrepareRead(int mode) override {
        std::lock_guard g(m_DataLock);
        while (!m_Queue.empty()) {
            if (Approve(mode)) return m_Queue.front()->m_nCount;
        }
        return 0;
    }
    // Copies the oldest array into `values` (room for *count values) and
    // removes it; *count becomes its size. False when nothing is queued,
    // when the array is stale (it is dropped) or when the target cannot
    // take it (it stays).
    bool GetArrayData(int* count, double* values, int mode) override {
        std::lock_guard g(m_DataLock);
        return TakeOldest(count, values, mode);
    }
    bool AddData(int count, const double* values, bool newArray) override {
        std::lock_guard g(m_DataLock);
        return AddDataLocked(count, values, newArray);
    }
    // The oldest array, as GetArrayData; an empty queue answers true with
    // a count of 0.
    bool ReadBlock(long& count, double* values, int mode) override {
        std::lock_guard g(m_DataLock);
        if (m_Queue.empty()) {
            count = 0;
            return true;
        }
        int n = count > INT_MAX ? INT_MAX : static_cast<int>(count);
        const bool ok = TakeOldest(&n, values, mode);
        count = ok ? n : 0;
        return ok;
    }

    // Inspection, for the feeder's thread (or when nothing feeds): the
    // pointers stay valid only until the next buffer operation.
    ARRAY* GetCurrentArray() { return &m_Current; }
    ARRAY* GetQueuedArray(int index) {
        std::lock_guard g(m_DataLock);
        if (index < 0 || index >= static_cast<int>(m_Queue.size())) return nullptr;
        return m_Queue[static_cast<std::size_t>(index)];
    }
    int GetQueuedArrayCount() {
        std::lock_guard g(m_DataLock);
        return static_cast<int>(m_Queue.size());
    }
    int GetQueuedValueCount() {
        std::lock_guard g(m_DataLock);
        int total = 0;
        for (const ARRAY* a : m_Queue) total += a->m_nCount;
        return total;
    }

protected:
    // The steps of AddData, under m_DataLock.
    bool AddDataLocked(int count, const double* values, bool newArray) {
        if (newArray) {
            // After an end marker the current array is empty but still open:
            // it is queued all the same, so the reader sees that the feeder
            // began a new array there.
            if (m_bCurrentOpen && QueueArray(m_Current)) NoteLast();
            m_bCurrentOpen = false;
            m_Current.Reset(false);
        }
        if (!m_Current.Append(count, values)) return false;
        m_bCurrentOpen = true;
        if (count > 0 && (values[0] == DBL_MAX || values[0] == -DBL_MAX)) {
            if (QueueArray(m_Current)) NoteLast();
            m_Current.Reset(false);
        }
        m_dwLastReadTick = 0;
        m_dwLastAddTick = GetTickCount();
        return true;
    }

    // Appends a copy of `array` to the queue and counts it.
    bool QueueArray(const ARRAY& array) {
        ARRAY* item = new (std::nothrow) ARRAY(array);
        if (!item || item->m_nCount != array.m_nCount) {
            delete item;
            KvoAssertFailed(L"CFIFOBuffers", 522, L"pItem");
            return false;
        }
        m_Queue.push_back(item);
        ++m_nArraysQueued;
        return true;
    }

    std::mutex m_DataLock;
    std::deque<ARRAY*> m_Queue;  // oldest first; owned
    bool m_bCurrentOpen = false;
    ARRAY m_Current;
    bool m_bLastValid = false;
    ARRAY m_Last;  // copy of the array queued last by AddData

private:
    void NoteLast() {
        m_Last = m_Current;
        m_bLastValid = true;
    }

    // Asks the base about the oldest array once (each question stands for
    // one array taken); a stale one is dropped. Under m_DataLock, with a
    // non-empty queue.
    bool Approve(int mode) {
        if (m_bOldestApproved) return true;
        if (CheckRead(mode) > 0) {
            m_bOldestApproved = true;
            return true;
        }
        m_nLost += m_Queue.front()->m_nCount;
        PopOldest();
        return false;
    }

    bool TakeOldest(int* count, double* values, int mode) {
        if (m_Queue.empty() || !m_Queue.front()) return false;
        if (!count || !values || *count < m_Queue.front()->m_nCount) return false;
        if (!Approve(mode)) return false;
        m_Queue.front()->GetData(count, values);
        PopOldest();
        m_dwLastReadTick = GetTickCount();
        ++m_nArraysRead;
        return true;
    }

    void PopOldest() {
        delete m_Queue.front();
        m_Queue.pop_front();
        m_bOldestApproved = false;
    }

    void DeleteQueued() {
        for (ARRAY* a : m_Queue) delete a;
        m_Queue.clear();
        m_bOldestApproved = false;
    }

    bool m_bOldestApproved = false;  // the oldest array passed CheckRead
    int m_nLost = 0;
};
