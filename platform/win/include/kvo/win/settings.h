// Platform settings. Each setting is read from the environment variable of
// the same name; a process may override it (tests, the station's options).
// Settings in use: KVO_REGISTRY_DIR, KVO_ANSI_CODEPAGE, KVO_TICK_OFFSET,
// KVO_LOCAL_IPV4, KVO_NET_LOOPBACK_ONLY, KVO_BROADCAST_IPV4 (where datagrams to
// 255.255.255.255 go), KVO_COM<n> (serial device paths).
#pragma once

#include <optional>
#include <string>

#include "kvo/win/types.h"

namespace kvo::win {

KVO_API std::optional<std::string> setting(const std::string& name);
KVO_API bool settingFlag(const std::string& name);  // set and not "0"/"false"/""
// An override wins over the environment until cleared (nullopt).
KVO_API void setSetting(const std::string& name, std::optional<std::string> value);

}  // namespace kvo::win
