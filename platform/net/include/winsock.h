// Old programs include the Winsock 1.1 header; ours is the same API.
#pragma once
#include "winsock2.h"
