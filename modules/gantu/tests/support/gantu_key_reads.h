// Reads of one stored key for the tests of the key tables: the value, with
// a test failure naming the key when it is missing.
#pragma once

#include <gtest/gtest.h>

#include "KeyNode.h"

inline double GantuKeyNumber(const CKeyNode& node, LPCTSTR key) {
    double value = -1.0;
    EXPECT_TRUE(node.GetValue(key, &value)) << key;
    return value;
}

inline long GantuKeyLong(const CKeyNode& node, LPCTSTR key) {
    long value = -1;
    EXPECT_TRUE(node.GetValue(key, &value)) << key;
    return value;
}
