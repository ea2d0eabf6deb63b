// Framework: module state, the application object and the global helpers
// modules call (AfxGetApp, AfxGetInstanceHandle, AfxGetResourceHandle, ...).
#pragma once

#include "afx.h"
#include "kvo/mfc/module_state.h"
#include "kvo/mfc/winapp.h"
#include "afxcoll.h"
#include "kvo/mfc/geometry.h"
