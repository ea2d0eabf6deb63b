// CUbraCommonDetectorMethod: the common method part the Ubra module hands
// the station where it asks for a detector's common part: the framework's
// detector common part, whose sample rate default (10 per second) the pump
// takes unchanged. Plain data; whoever holds the method.
#pragma once

#include "CommonDetectorMethod.h"

using CUbraCommonDetectorMethod = CCommonDetectorMethod;
