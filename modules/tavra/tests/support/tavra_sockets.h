// The tests' Winsock guard, under the name the Tavra tests use.
#pragma once

#include "sockets_started.h"

namespace tavra_test {
using SocketsStarted = kvo::test::SocketsStarted;
}  // namespace tavra_test
