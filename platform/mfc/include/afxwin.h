// Framework: module state, the application object, windows, message maps,
// dialogs and data exchange, the standard controls, menus, device contexts
// and drawing objects, and the global helpers modules call (AfxGetApp,
// AfxGetInstanceHandle, AfxGetResourceHandle, AfxMessageBox, ...).
#pragma once

#include "afx.h"
#include "kvo/mfc/module_state.h"
#include "kvo/mfc/winapp.h"
#include "afxcoll.h"
#include "kvo/mfc/geometry.h"
#include "kvo/mfc/wnd.h"
#include "kvo/mfc/dc.h"
#include "kvo/mfc/dialog.h"
#include "kvo/mfc/controls.h"
