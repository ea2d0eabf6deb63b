// Framework common dialogs (file, print) and property pages.
#pragma once

#include "afxwin.h"
#include "kvo/mfc/common_dialogs.h"
