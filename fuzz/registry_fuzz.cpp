// Hive files are outside input: anything may be on disk. The parser must
// refuse bad input with ParseError and never crash; whatever it accepts must
// serialize to a hive that reads back to the same text, in time linear in
// the input, and every key and value it read must be found again by its own
// name (the reader and the lookups fold names alike).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "input_time_limit.h"
#include "kvo/win/registry.h"

namespace {

void checkLookups(const kvo::win::registry::Key& key) {
    for (const auto& value : key.values)
        if (key.findValue(value.name) != &value) __builtin_trap();
    for (const auto& [folded, sub] : key.subkeys) {
        if (key.findSubkey(sub->name) != sub.get()) __builtin_trap();
        checkLookups(*sub);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace reg = kvo::win::registry;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const std::unique_ptr<reg::Key> tree =
            kvo::fuzz::WithinTimeBudget(kvo::fuzz::BudgetFor(size), [&] { return reg::parseHive(bytes); });
        checkLookups(*tree);
        std::string once = reg::serializeHive(*tree);
        auto again = reg::parseHive(once);
        if (reg::serializeHive(*again) != once) __builtin_trap();
    } catch (const reg::ParseError&) {
    }
    return 0;
}
