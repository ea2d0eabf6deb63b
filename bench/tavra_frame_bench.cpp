// The Tavra frame layer's cost on a second of the detector's data stream
// (100 channel-data frames, 10 spectra of 601 points, 10 status frames),
// against the floor of copying the same bytes: the CRC over every frame,
// and the frame parser finding, checking and splitting them in receive-sized
// pieces. The ratio counters are time / copy time per byte.
#include <benchmark/benchmark.h>

#include "floor.h"

#include <string>

#include "Crc32.h"
#include "kvo/sim/tavra_frame.h"
#include "kvo/sim/tavra_model.h"

namespace {

using namespace kvo::sim;

const std::string& sampleStream() {
    static const std::string stream = [] {
        tavra::FrameCodec codec;
        std::string s;
        auto add = [&](std::uint16_t code, std::size_t payload, int count) {
            for (int i = 0; i < count; ++i) {
                Bytes p(payload);
                for (std::size_t k = 0; k < payload; ++k) p[k] = static_cast<std::uint8_t>(k * 31 + i);
                const Bytes f = codec.build(tavra::kDeviceMagic, code, p);
                s.append(f.begin(), f.end());
            }
        };
        for (int block = 0; block < 10; ++block) {
            add(tavra::kChannelFrame, tavra::kChannelPayload, 10);
            add(tavra::kSpectrumFrame, 16 + 4 * 601, 1);
            add(tavra::kStatusFrame, tavra::kStatusPayload, 1);
        }
        return s;
    }();
    return stream;
}

void BM_CopyFloor(benchmark::State& state) { kvo::bench::runCopyFloor(state, sampleStream()); }
BENCHMARK(BM_CopyFloor);

// Over the whole second of stream at once: path 2 folds with the widest
// registers the processor has, 1 with 128-bit ones, 0 keeps every byte in the
// tables (the path of processors without a carry-less multiply).
void BM_WordCrc(benchmark::State& state) {
    const std::string& bytes = sampleStream();
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    CCrc32::UseCarrylessMultiply(state.range(0) != 0, state.range(0) == 2);
    CCrc32 crc(1);
    kvo::bench::ByteTimer timer(bytes.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc.CalcWordCrc(data, static_cast<UINT>(bytes.size())));
        timer.iteration();
    }
    CCrc32::UseCarrylessMultiply(true);
    kvo::bench::reportRatio(state, timer);
}
BENCHMARK(BM_WordCrc)->ArgName("path")->Arg(2)->Arg(1)->Arg(0);

void BM_FrameParser(benchmark::State& state) {
    const std::string& bytes = sampleStream();
    const ByteView all(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    tavra::FrameParser parser(tavra::kDeviceMagic);
    constexpr std::size_t kPiece = 1460;  // one TCP segment at a time
    const auto now = Clock::now();
    std::size_t frames = 0;
    kvo::bench::ByteTimer timer(bytes.size());
    for (auto _ : state) {
        for (std::size_t at = 0; at < all.size(); at += kPiece)
            frames += parser.feed(all.subspan(at, std::min(kPiece, all.size() - at)), now).size();
        timer.iteration();
    }
    benchmark::DoNotOptimize(frames);
    state.counters["frames_per_pass"] = 120;
    kvo::bench::reportRatio(state, timer);
}
BENCHMARK(BM_FrameParser);

// The same parse with each frame handed over as a view (as the simulator's
// model takes them) rather than copied into a vector of its own; arg 0 with
// the CRC in the tables alone.
void BM_FrameParserViews(benchmark::State& state) {
    CCrc32::UseCarrylessMultiply(state.range(0) != 0);
    const std::string& bytes = sampleStream();
    const ByteView all(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    tavra::FrameParser parser(tavra::kDeviceMagic);
    constexpr std::size_t kPiece = 1460;
    const auto now = Clock::now();
    std::size_t frames = 0;
    kvo::bench::ByteTimer timer(bytes.size());
    for (auto _ : state) {
        for (std::size_t at = 0; at < all.size(); at += kPiece)
            parser.feed(all.subspan(at, std::min(kPiece, all.size() - at)), now, [&](ByteView) { ++frames; });
        timer.iteration();
    }
    CCrc32::UseCarrylessMultiply(true);
    benchmark::DoNotOptimize(frames);
    state.counters["frames_per_pass"] = 120;
    kvo::bench::reportRatio(state, timer);
}
BENCHMARK(BM_FrameParserViews)->ArgName("folded")->Arg(1)->Arg(0);

}  // namespace
