// Benchmarks report how far a parser is from the floor of merely copying
// the same bytes, measured in the same run: the ratio is what stays
// comparable across machines. Register the floor benchmark before the
// measured one so the floor is known when the ratio is computed.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvo::bench {

// Times the body of a benchmark loop and converts it to ns per input byte.
class ByteTimer {
public:
    explicit ByteTimer(std::size_t bytesPerIteration) : m_bytes(bytesPerIteration) {}
    void iteration() { ++m_iterations; }
    double nsPerByte() const {
        double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - m_start).count();
        return m_iterations ? ns / (static_cast<double>(m_iterations) * static_cast<double>(m_bytes)) : 0.0;
    }
    void finish(benchmark::State& state) const {
        state.SetBytesProcessed(m_iterations * static_cast<std::int64_t>(m_bytes));
    }

private:
    std::size_t m_bytes;
    std::int64_t m_iterations = 0;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

inline double& copyFloorNsPerByte() {
    static double value = 0;
    return value;
}

// The floor: memcpy of the given bytes.
inline void runCopyFloor(benchmark::State& state, const std::string& bytes) {
    std::vector<char> target(bytes.size());
    ByteTimer timer(bytes.size());
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        timer.iteration();
    }
    copyFloorNsPerByte() = timer.nsPerByte();
    timer.finish(state);
}

inline void reportRatio(benchmark::State& state, const ByteTimer& timer) {
    timer.finish(state);
    if (copyFloorNsPerByte() > 0) state.counters["ratio_vs_memcpy"] = timer.nsPerByte() / copyFloorNsPerByte();
}

}  // namespace kvo::bench
