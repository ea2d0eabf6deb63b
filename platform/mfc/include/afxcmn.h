// Framework wrappers of the common controls (list view, tab, up-down, rich edit).
#pragma once

#include "afxwin.h"
#include "kvo/mfc/common_controls.h"
