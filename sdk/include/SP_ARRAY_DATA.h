// A growable array of 8-byte values: one spectrum, as the array buffers
// queue it. The storage grows with realloc (keeping what it holds) up to
// 8 MiB, so one array holds at most 1,048,576 values.
#pragma once

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "kvobase.h"

// One value of a spectrum.
using SPDA_DATA = double;

template <class T>
class SP_ARRAY_DATA {
    static_assert(sizeof(T) == 8 && std::is_trivially_copyable_v<T>, "array values are raw 8-byte blocks");

public:
    static constexpr int kMaxBytes = 0x800000;
    static constexpr int kMaxCount = kMaxBytes / static_cast<int>(sizeof(T));

    SP_ARRAY_DATA() = default;
    // A copy that could not get its storage is empty (count 0).
    SP_ARRAY_DATA(const SP_ARRAY_DATA& other) : m_bInterpolated(other.m_bInterpolated) {
        if (other.m_nCount > 0) Append(other.m_nCount, other.m_pData);
    }
    SP_ARRAY_DATA& operator=(const SP_ARRAY_DATA& other) {
        if (this != &other) {
            Reset(other.m_bInterpolated);
            if (other.m_nCount > 0) Append(other.m_nCount, other.m_pData);
        }
        return *this;
    }
    virtual ~SP_ARRAY_DATA() {
        std::free(m_pData);
        m_pData = nullptr;
        m_nCount = 0;
        m_nCapacity = 0;
        m_bInterpolated = false;
    }

    // Makes room for `bytes` (at most kMaxBytes); false, with the array
    // unchanged, when the heap refuses.
    bool Reserve(int bytes) {
        if (bytes > kMaxBytes) bytes = kMaxBytes;
        if (bytes <= m_nCapacity) return true;
        void* grown = std::realloc(m_pData, static_cast<std::size_t>(bytes));
        if (!grown) return false;
        m_pData = static_cast<T*>(grown);
        m_nCapacity = bytes;
        return true;
    }

    // Appends n values. All or nothing: when they do not all fit under the
    // cap (or n is below 1, or the values are missing) nothing is appended
    // and the answer is false, so that a cut spectrum never passes as a
    // whole one.
    bool Append(int n, const T* values) {
        if (n < 1 || !values) return false;
        if (n > kMaxCount - m_nCount) return false;
        if (!Reserve((m_nCount + n) * static_cast<int>(sizeof(T)))) return false;
        if (!m_pData) {
            KvoAssertFailed(L"CFIFOBuffers", 339, L"m_pData");
            return false;
        }
        std::memcpy(m_pData + m_nCount, values, static_cast<std::size_t>(n) * sizeof(T));
        m_nCount += n;
        return true;
    }

    // Copies every value to `out` when *count leaves room for them and sets
    // *count to their number; false otherwise (nothing copied).
    bool GetData(int* count, T* out) const {
        if (!count || !out || *count < m_nCount) return false;
        if (m_nCount > 0) std::memcpy(out, m_pData, static_cast<std::size_t>(m_nCount) * sizeof(T));
        *count = m_nCount;
        return true;
    }

    // The value at `index`; outside 0..count-1 a report and a zero value.
    T GetAt(int index) const {
        if (index < 0 || index >= m_nCount) {
            KvoAssertFailed(L"CFIFOBuffers", 369, L"false");
            return T{};
        }
        return m_pData[index];
    }

    // Empties the array and sets the flag; the storage stays for reuse.
    void Reset(bool interpolated) {
        m_nCount = 0;
        m_bInterpolated = interpolated;
    }

    int GetCount() const { return m_nCount; }
    const T* GetBuffer() const { return m_pData; }

    bool m_bInterpolated = false;
    int m_nCount = 0;
    int m_nCapacity = 0;
    T* m_pData = nullptr;
};
