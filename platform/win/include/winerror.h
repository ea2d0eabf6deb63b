#pragma once
#include "kvo/win/error.h"
