// The one conversion of the thermostat's temperatures into the user's unit
// and back: a table over degrees Celsius, Fahrenheit, kelvin and codes the
// runtime does not know (their texts and the pages' decimals), points and
// differences both ways, and what a page stores for a value it showed.
#include <gtest/gtest.h>

#include <string>

#include "HeliqUserTemperature.h"
#include "Units.h"
#include "heliq_method_fakes.h"

namespace {

TEST(HeliqUserTemperature, PointsDifferencesTextsAndDecimalsByUnit) {
    const struct {
        const char* name;
        long unit;
        const wchar_t* text;
        int decimals;
        double point30;     // 30 degrees Celsius
        double difference;  // 1.5 degrees Celsius as a difference
    } cases[] = {
        {"Celsius", CTemperature::tu_C, L"\u00b0C", 1, 30.0, 1.5},
        {"Fahrenheit", CTemperature::tu_F, L"\u00b0F", 2, 86.0, 2.7},
        {"kelvin", CTemperature::tu_K, L"K", 2, 303.15, 1.5},
        {"unset", 0, L"\u00b0C", 1, 30.0, 1.5},
        {"unknown", 9, L"\u00b0C", 1, 30.0, 1.5},
    };
    for (const auto& c : cases) {
        const CHeliqUserTemperature user(c.unit);
        EXPECT_EQ(std::wstring(user.GetText().GetString()), c.text) << c.name;
        EXPECT_EQ(user.GetDecimals(), c.decimals) << c.name;
        EXPECT_NEAR(user.ToUser(30.0), c.point30, 1e-9) << c.name;
        EXPECT_NEAR(user.DifferenceToUser(1.5), c.difference, 1e-9) << c.name;
        EXPECT_NEAR(user.FromUser(c.point30), 30.0, 1e-9) << c.name;
        EXPECT_NEAR(user.DifferenceFromUser(c.difference), 1.5, 1e-9) << c.name;
    }
}

TEST(HeliqUserTemperature, TheUnitComesFromTheSubdevicesUserRecord) {
    HeliqFakeUserRecord record(CTemperature::tu_F);
    EXPECT_EQ(CHeliqUserTemperature::Of(&record).GetUnit(), CTemperature::tu_F);
    EXPECT_EQ(CHeliqUserTemperature::Of(nullptr).GetUnit(), CTemperature::tu_C);
}

TEST(HeliqUserTemperature, APageShowsRoundedAndTakesBackWhatItShows) {
    const CHeliqUserTemperature fahrenheit(CTemperature::tu_F);
    // 30.04 degrees C shows as 86.07 degrees F, which is 30.0389 degrees C.
    EXPECT_DOUBLE_EQ(fahrenheit.Shown(30.04), 86.07);
    EXPECT_NEAR(fahrenheit.FromUser(fahrenheit.Shown(30.04)), 30.0388889, 1e-6);
    EXPECT_NEAR(fahrenheit.FromUser(86.10), 30.0555556, 1e-6);
    const CHeliqUserTemperature kelvin(CTemperature::tu_K);
    const double shownTolerance = kelvin.ShownDifference(0.755);
    EXPECT_NEAR(shownTolerance, 0.755, 0.0051);
    EXPECT_NEAR(kelvin.DifferenceFromUser(shownTolerance), shownTolerance, 1e-9);
    EXPECT_NEAR(kelvin.DifferenceFromUser(1.25), 1.25, 1e-9);
    const CHeliqUserTemperature celsius(CTemperature::tu_C);
    EXPECT_DOUBLE_EQ(celsius.Shown(30.25), 30.3);  // halves away from zero, as written
}

}  // namespace
