// Control-level declarations: connection points and their error codes.
#pragma once

#include "objbase.h"
#include "ocidl.h"
#include "oleauto.h"
