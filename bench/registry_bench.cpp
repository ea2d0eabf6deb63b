// Parsing a hive file of about a thousand keys, against a floor of copying
// the same bytes. The ratio counter is parse time / copy time per byte.
// Also the time per subkey of enumerating wide keys.
#include <benchmark/benchmark.h>

#include "floor.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kvo/win/registry.h"
#include "kvo/win/settings.h"

namespace {

namespace reg = kvo::win::registry;

// A hive shaped like a station's registrations: type libraries and classes.
const std::string& sampleHive() {
    static const std::string bytes = [] {
        reg::Key root;
        // Files the key under its folded name but keeps the original spelling in the key itself.
        // The returned reference survives the move because only the owning pointer moves, not the
        // key. Names under one parent must differ, as they do here.
        auto add = [](reg::Key& parent, const std::wstring& name) -> reg::Key& {
            auto k = std::make_unique<reg::Key>();
            k->name = name;
            reg::Key& ref = *k;
            parent.subkeys.emplace(reg::foldName(name), std::move(k));
            return ref;
        };
        auto text = [](const std::wstring& s) {
            // The extra character stores the terminating null as part of the data: "Both" takes
            // five characters, not four.
            std::vector<BYTE> d((s.size() + 1) * sizeof(wchar_t));
            std::memcpy(d.data(), s.c_str(), d.size());
            return d;
        };
        reg::Key& clsid = add(root, L"CLSID");
        for (int i = 0; i < 250; ++i) {
            wchar_t guid[64];
            // The unsigned product wraps at 32 bits, so names don't arrive in sorted order: 1
            // gives 9E3779B1 and 2 gives 3C6EF362. The last group holds the plain index, which
            // keeps each name unique. The result is 38 characters long and fits the buffer.
            std::swprintf(guid, 64, L"{%08X-1111-2222-3333-%012d}", i * 2654435761u, i);
            reg::Key& c = add(clsid, guid);
            c.addValue(reg::Value{L"", REG_SZ, text(L"Kvo Instrument Class " + std::to_wstring(i))});
            reg::Key& server = add(c, L"InprocServer32");
            server.addValue(reg::Value{L"", REG_SZ, text(L"/opt/kvo/modules/libmodule" + std::to_wstring(i % 11) + L".so")});
            server.addValue(reg::Value{L"ThreadingModel", REG_SZ, text(L"Both")});
            reg::Key& prog = add(c, L"ProgID");
            prog.addValue(reg::Value{L"", REG_SZ, text(L"Kvo.Instrument." + std::to_wstring(i) + L".1")});
            reg::Key& flags = add(c, L"Flags");
            flags.addValue(reg::Value{L"Mask", REG_DWORD, {1, 0, 0, 0}});
        }
        return reg::serializeHive(root);
    }();
    return bytes;
}

// Counts descendants and leaves out the key passed in. For the sample that is CLSID plus 250
// classes with three subkeys each: 1 + 250 * 4 = 1001.
std::size_t countKeys(const reg::Key& k) {
    std::size_t n = 0;
    for (auto& [name, sub] : k.subkeys) n += 1 + countKeys(*sub);
    return n;
}

void BM_CopyFloor(benchmark::State& state) { kvo::bench::runCopyFloor(state, sampleHive()); }
BENCHMARK(BM_CopyFloor);

void BM_ParseHive(benchmark::State& state) {
    const std::string& bytes = sampleHive();
    kvo::bench::ByteTimer timer(bytes.size());
    std::size_t keys = 0;
    for (auto _ : state) {
        auto tree = reg::parseHive(bytes);
        keys = countKeys(*tree);
        benchmark::DoNotOptimize(tree);
        timer.iteration();
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["keys"] = static_cast<double>(keys);
    kvo::bench::reportRatio(state, timer);
}
BENCHMARK(BM_ParseHive);

}  // namespace

// Enumerating a key of N subkeys through RegEnumKeyEx, per subkey: flat in N
// when each call continues after the last name (counting from the first
// subkey on every call made it quadratic).
void BM_EnumerateWideKey(benchmark::State& state) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/kvo-registry-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    kvo::win::setSetting("KVO_REGISTRY_DIR", std::string(tmpl));
    const auto n = static_cast<int>(state.range(0));
    HKEY wide = nullptr;
    {
        // All the keys are created in one transaction, whose scope closes before the timed loop
        // starts.
        reg::Transaction t;
        RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Wide", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &wide, nullptr);
        for (int i = 0; i < n; ++i) {
            HKEY k = nullptr;
            RegCreateKeyExW(wide, (L"K" + std::to_wstring(i)).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr);
            RegCloseKey(k);
        }
        t.commit();
    }
    for (auto _ : state) {
        wchar_t name[64];
        DWORD count = 0;
        for (DWORD i = 0;; ++i) {
            // Reset for each call because the call overwrites it with the name's length. Left at 2
            // after "K0", it would leave no room for the next name and its null, and the loop
            // would stop early.
            DWORD cch = 64;
            if (RegEnumKeyExW(wide, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    RegCloseKey(wide);
    // The rate is n times the iterations per second, and inverting it gives seconds per subkey: 50
    // passes over 1000 subkeys in 0.1 s come to 2 microseconds.
    state.counters["seconds_per_subkey"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    kvo::win::setSetting("KVO_REGISTRY_DIR", std::nullopt);
    std::filesystem::remove_all(tmpl);
}
// Two sizes make the growth visible: if each call counted from the first subkey, the time per
// subkey would rise about 16 times from the first to the second.
BENCHMARK(BM_EnumerateWideKey)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);
