// The RiloHID module's internal name: the name its COM objects carry and the
// station knows it by. Any thread.
#pragma once

#include "kvo/win/types.h"

inline constexpr TCHAR kszInternalName[] = L"KvoVakuRiloHID";
