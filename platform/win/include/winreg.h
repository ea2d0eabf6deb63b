#pragma once
#include "kvo/win/registry.h"
