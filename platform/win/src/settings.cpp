/*
 * Looks up named settings: a value stored in the process wins over the environment variable of the
 * same name. Lookups and changes share one map under one mutex.
 */
#include "kvo/win/settings.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace kvo::win {

namespace {
struct Overrides {
    std::mutex lock;
    std::map<std::string, std::optional<std::string>> values;  // nullopt value: explicitly unset
};
Overrides& overrides() {
    static Overrides* o = new Overrides;  // never destroyed: read during static destruction
    return *o;
}
}  // namespace

std::optional<std::string> setting(const std::string& name) {
    {
        auto& o = overrides();
        std::lock_guard g(o.lock);
        auto it = o.values.find(name);
        if (it != o.values.end()) return it->second;
    }
    if (const char* v = std::getenv(name.c_str())) return std::string(v);
    return std::nullopt;
}

// Matching is exact: unset, empty, "0", "false" and "no" read as off, while "No" or "off" reads as
// on.
bool settingFlag(const std::string& name) {
    auto v = setting(name);
    return v && !v->empty() && *v != "0" && *v != "false" && *v != "no";
}

void setSetting(const std::string& name, std::optional<std::string> value) {
    auto& o = overrides();
    std::lock_guard g(o.lock);
    // Erasing the entry makes the environment variable visible again.
    if (value)
        o.values[name] = std::move(value);
    else
        o.values.erase(name);
}

}  // namespace kvo::win
