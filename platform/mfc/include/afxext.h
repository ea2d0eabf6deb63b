// Framework extensions the modules use: print information.
#pragma once

#include "afxwin.h"
#include "afxdlgs.h"
#include "kvo/mfc/print_info.h"
