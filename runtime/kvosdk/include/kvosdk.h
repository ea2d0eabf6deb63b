// The SDK runtime as the modules see it.
#pragma once

#include "Buffers.h"
#include "ControlCodes.h"
#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "DataClass.h"
#include "Device.h"
#include "Messages.h"
#include "SDKException.h"
#include "SDKFunctions.h"
#include "State.h"
#include "SubDevice.h"
#include "Units.h"
