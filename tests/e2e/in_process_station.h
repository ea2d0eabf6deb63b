// The base of the tests that run the station in their own process: sockets
// and COM are started once per suite, as the station program starts them.
#pragma once

#include <gtest/gtest.h>
#include <objbase.h>
#include <winsock2.h>

#include "e2e_support.h"

namespace kvo::e2e {

class InProcessStationTest : public E2eTest {
protected:
    static void SetUpTestSuite() {
        WSADATA data{};
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    static void TearDownTestSuite() {
        CoUninitialize();
        WSACleanup();
    }
};

}  // namespace kvo::e2e
