// Framework core: CObject and run-time classes, CString, exceptions and
// files (from the platform), time, plus the framework's own declarations.
#pragma once

#include <windows.h>

#include "kvo/win/cobject.h"
#include "kvo/win/cstring.h"
#include "kvo/win/exception.h"
#include "kvo/win/file.h"
#include "kvo/mfc/time.h"

#ifndef AFXAPI
#define AFXAPI
#endif
#ifndef AFX_CDECL
#define AFX_CDECL
#endif
#ifndef afx_msg
#define afx_msg
#endif
