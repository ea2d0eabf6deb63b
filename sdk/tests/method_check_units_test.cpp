// The units of the method checks' messages: flows and pressures in the
// units of a subdevice's record with their texts, the base units without one.
#include <gtest/gtest.h>

#include <string>

#include "DataClass.h"
#include "MethodCheck.h"
#include "Units.h"

namespace {

TEST(MethodCheckUnits, ValuesAndTextsFollowTheUsersUnits) {
    CUserUnits units;
    units.m_nUnits[CUserUnits::FLOW] = CFlow::fu_ulmin;
    units.m_nUnits[CUserUnits::PRESSURE] = CPressure::pu_bar;
    const CMethodCheckUnits shown(&units);
    EXPECT_DOUBLE_EQ(shown.Flow(1.25), 1250.0);
    EXPECT_DOUBLE_EQ(shown.Pressure(4.5), 45.0);
    EXPECT_EQ(std::wstring(shown.FlowText()), FlowUnitText(CFlow::fu_ulmin).GetString());
    EXPECT_EQ(std::wstring(shown.PressureText()), L"bar");

    const CMethodCheckUnits base(nullptr);
    EXPECT_DOUBLE_EQ(base.Flow(1.25), 1.25);
    EXPECT_DOUBLE_EQ(base.Pressure(4.5), 4.5);
    EXPECT_EQ(std::wstring(base.FlowText()), L"ml/min");
    EXPECT_EQ(std::wstring(base.PressureText()), L"MPa");
}

}  // namespace
