// The module's internal name, which the framework's COM templates carry
// for the module (one constant, so every class names the module alike).
#pragma once

#include "kvo/win/types.h"

inline constexpr TCHAR kszInternalName[] = L"KvoVakuOrvexDAD";
