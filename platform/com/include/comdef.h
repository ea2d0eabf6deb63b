// Compiler COM support: _bstr_t, _com_error.
#pragma once

#include "comutil.h"
#include "objbase.h"
#include "ocidl.h"
