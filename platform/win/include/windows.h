// The Windows API as far as the module code uses it: one include for the
// types, errors, registry, kernel objects, libraries, text and time, plus
// resources, window system and COM headers when those libraries are built.
#pragma once

#include "kvo/win/types.h"
#include "kvo/win/error.h"
#include "kvo/win/guid.h"
#include "kvo/win/settings.h"
#include "kvo/win/codepage.h"
#include "kvo/win/format.h"
#include "kvo/win/cstring.h"
#include "kvo/win/crt.h"
#include "kvo/win/registry.h"
#include "kvo/win/module.h"
#include "kvo/win/localtime.h"
#include "kvo/win/memory.h"
#include "kvo/win/kernel_object.h"
#if __has_include("kvo/win/kernel.h")
#include "kvo/win/kernel.h"
#endif
#if __has_include("kvo/win/resource.h")
#include "kvo/win/resource.h"
#endif
#if __has_include("kvo/win/styles.h")
#include "kvo/win/styles.h"
#endif
// Serial comm calls, when the serial library is linked. Winsock is not
// included: modules include <winsock2.h> themselves.
#if __has_include("kvo/serial/comm.h")
#include "kvo/serial/comm.h"
#endif
#if __has_include("kvo/win/winapi_extra.h")
#include "kvo/win/winapi_extra.h"
#endif
// Drawing and the window system, when those libraries are linked.
#if __has_include(<wingdi.h>)
#include <wingdi.h>
#endif
#if __has_include(<winuser.h>)
#include <winuser.h>
#endif
