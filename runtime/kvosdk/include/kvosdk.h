// The SDK runtime as the modules see it.
#pragma once

#include "CtrlApp.h"
#include "SDKException.h"
