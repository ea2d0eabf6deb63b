// Loading a configuration whose one node has 160,000 children, against a
// floor of copying the same bytes (the ratio counter is load time / copy
// time per byte), and finding one child among them: the load was quadratic
// while each new child's name was checked against all of its siblings.
#include <benchmark/benchmark.h>

#include "floor.h"

#include <string>

#include "kvo/base/keytree_json.h"

namespace {

constexpr int kChildren = 160000;

const std::string& wideDocument() {
    static const std::string text = [] {
        std::string s = R"({"keytree": 1, "root": {"name": "Configuration", "children": [)";
        for (int i = 0; i < kChildren; ++i) {
            if (i) s += ',';
            s += R"({"name": "Channel)" + std::to_string(i) + R"(", "kind": "int", "value": )" + std::to_string(i) +
                 '}';
        }
        return s + "]}}";
    }();
    return text;
}

void BM_CopyFloor(benchmark::State& state) { kvo::bench::runCopyFloor(state, wideDocument()); }
BENCHMARK(BM_CopyFloor);

void BM_LoadWideNode(benchmark::State& state) {
    const std::string& text = wideDocument();
    kvo::bench::ByteTimer timer(text.size());
    for (auto _ : state) {
        auto tree = kvo::base::parseKeyTreeJson(text);
        benchmark::DoNotOptimize(tree);
        timer.iteration();
    }
    state.counters["children"] = kChildren;
    kvo::bench::reportRatio(state, timer);
}
BENCHMARK(BM_LoadWideNode)->Unit(benchmark::kMillisecond);

// One keyed read in the wide node: constant time, whatever the child count.
void BM_FindAmongMany(benchmark::State& state) {
    auto tree = kvo::base::parseKeyTreeJson(wideDocument());
    long value = 0;
    int i = 0;
    for (auto _ : state) {
        std::wstring key = L"CHANNEL" + std::to_wstring(i);
        benchmark::DoNotOptimize(tree->GetValue(key.c_str(), &value));
        i = (i + 7919) % kChildren;
    }
}
BENCHMARK(BM_FindAmongMany);

}  // namespace
