// Automation API: BSTR, VARIANT, SAFEARRAY, IDispatch; the type-library
// interfaces come from oaidl.h when present.
#pragma once

#include "kvo/com/automation.h"

#if __has_include("oaidl.h")
#include "oaidl.h"
#endif
