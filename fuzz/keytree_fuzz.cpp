// Key-tree files are outside input: the station reads whatever is on disk.
// The parser must refuse bad input with KeyTreeError and never crash; a
// tree it accepts must write out and read back to an equal tree, and
// writing that again must give the same text; and it must do so in time
// linear in the input (a node with many children once took minutes).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "input_time_limit.h"
#include "kvo/base/keytree_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace base = kvo::base;
    base::KeyTreeLimits limits;
    limits.maxBytes = 1 << 20;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const std::unique_ptr<CKeyNode> tree = kvo::fuzz::WithinTimeBudget(
            kvo::fuzz::BudgetFor(size), [&] { return base::parseKeyTreeJson(text, limits); });
        std::string once = base::keyTreeToJson(*tree, limits);
        auto again = base::parseKeyTreeJson(once, limits);
        if (!(*again == *tree)) __builtin_trap();
        if (base::keyTreeToJson(*again, limits) != once) __builtin_trap();
    } catch (const base::KeyTreeError&) {
    }
    return 0;
}
