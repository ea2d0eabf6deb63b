// CPemra_FRCOutputSignal: one of the two signals the collector offers back
// to the station (the filtered level or the slope of signal 0): the
// station's identifier of the signal and the points not read yet.
//
// The collector subdevice owns both. Points are appended on the station's
// sample-calling thread and read and removed on the station's reading
// thread; the points are guarded by the signal's own lock, and the station
// is told of new points while it is held, so the count it hears is the
// count it can read. The identifier is atomic: the station sets it while
// enumerating and the sample calls test it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class CPemra_FRCOutputSignal {
public:
    // Called with the identifier and the number of buffered points.
    using Notify = std::function<void(long id, long count)>;

    long GetId() const { return m_nId.load(); }
    void SetId(long id) { m_nId.store(id); }
    // Appends a point and notifies, only while the station has described
    // the signal (identifier not -1).
    bool Append(double time, double value, const Notify& notify);
    // The oldest points, at most *count of them: *count becomes the number
    // copied, and those points are removed. False for a null count or
    // arrays missing for points to copy.
    bool Take(long* count, double* times, double* values);
    void Clear();
    long GetCount() const;

private:
    std::atomic<long> m_nId{-1};
    mutable std::mutex m_Lock;
    std::vector<double> m_Times;  // run minutes
    std::vector<double> m_Values;
};
