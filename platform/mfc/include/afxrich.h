// The rich edit control's wrapper.
#pragma once

#include "afxcmn.h"
