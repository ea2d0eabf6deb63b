// The UlmarDAD channel method's check: a table of named cases with each
// message's text (wavelength by model, the A/B threshold whatever the D
// function, the time constants the firmware offers), all messages from one
// check, and the refusals of a check without its parts.
#include <gtest/gtest.h>

#include <string>

#include "UlmarDAD_DetectorMethodCheck.h"
#include "UlmarDAD_DetectorPoolMethod.h"
#include "kvo/base/assert.h"
#include "ulmardad_method_fakes.h"

namespace {

// One row of the check table: the three settings the check looks at, the limits they are held to,
// and the full text expected. Several messages stand in one string, joined by line feeds in the
// order the check adds them.
struct UdCheckCase {
    const char* name;
    UlmarDADMethodLimits limits;
    double wavelength;
    double threshold;
    long timeConstant;
    const wchar_t* messages;  // empty: the method passes
};

TEST(UlmarDADMethodCheck, EveryRuleWithItsMessage) {
    const UlmarDADMethodLimits a = UlmarDADModelALimits();
    const UlmarDADMethodLimits c = UlmarDADModelCLimits();
    // Limits are tried from both sides: 199 and 200 nm, 620 and 621 nm on model C, 0.49 and 0.50,
    // 999.99 and 1000 for the threshold. The time constant is an index, not seconds: 3 stands for
    // 2 s, 4 for 4 s, 5 for 8 s and 6 for 16 s. An index outside the list, such as 7 or -1,
    // appears in the message as the bare number.
    const UdCheckCase cases[] = {
        {"defaults pass", a, 254.0, 1.0, 2, L""},
        {"below the model's range", a, 199.0, 1.0, 2, L"Wavelength is 199 nm but should be between 200 and 400 nm."},
        {"the shortest passes", a, 200.0, 1.0, 2, L""},
        {"620 nm on model A", a, 620.0, 1.0, 2, L"Wavelength is 620 nm but should be between 200 and 400 nm."},
        {"620 nm on model C", c, 620.0, 1.0, 2, L""},
        {"621 nm on model C", c, 621.0, 1.0, 2, L"Wavelength is 621 nm but should be between 200 and 620 nm."},
        {"threshold 0.49", a, 254.0, 0.49, 2,
         L"D-threshold is 0.49 nm but should be between 0.50 and 999.99 mAU."},
        {"threshold 0.50", a, 254.0, 0.50, 2, L""},
        {"threshold 999.99", a, 254.0, 999.99, 2, L""},
        {"threshold 1000", a, 254.0, 1000.0, 2,
         L"D-threshold is 1000.00 nm but should be between 0.50 and 999.99 mAU."},
        {"2 s on old firmware", a, 254.0, 1.0, 3, L""},
        {"4 s on old firmware", a, 254.0, 1.0, 4, L"Time constant is 4 s but should be at most 2 s."},
        {"16 s on new firmware", c, 254.0, 1.0, 6, L""},
        {"an index past the list", c, 254.0, 1.0, 7, L"Time constant is 7 but should be at most 16 s."},
        {"a negative index", c, 254.0, 1.0, -1, L"Time constant is -1 but should be at most 16 s."},
        {"all three at once", a, 450.0, 0.2, 5,
         L"Wavelength is 450 nm but should be between 200 and 400 nm.\n"
         L"D-threshold is 0.20 nm but should be between 0.50 and 999.99 mAU.\n"
         L"Time constant is 8 s but should be at most 2 s."},
    };
    for (const auto& k : cases) {
        // Both parts are built anew for each row, so the settings the row does not name stay at
        // their defaults and cannot add a message.
        CUlmarDADCommonDetectorMethod common;
        common.m_dDThreshold = k.threshold;
        common.m_nTimeConstant = k.timeConstant;
        CUlmarDAD_DetectorSpecificMethod specific;
        specific.m_dWavelength = k.wavelength;
        CString errors;
        // The check writes its messages into the string it is built on, so that string must
        // outlive it and is read back below.
        CMethodCheck check(errors);
        UlmarDADCheckDetectorMethod(common, specific, k.limits, check);
        const bool passes = std::wstring(k.messages).empty();
        EXPECT_EQ(check.GetResult(), passes ? 1 : 0) << k.name;
        // The whole text is compared, which also fixes the order (wavelength, threshold, time
        // constant) and rules out a line feed after the last message.
        EXPECT_EQ(std::wstring(errors.GetString()), k.messages) << k.name;
    }
}

TEST(UlmarDADMethodCheck, TheThresholdIsCheckedWhateverTheDFunction) {
    // Steps through the D function constants as consecutive numbers, both ends included.
    for (long function = ULMARDAD_DFUNC_D; function <= ULMARDAD_DFUNC_ABS_A; ++function) {
        CUlmarDADCommonDetectorMethod common;
        common.m_nDFunction = function;
        common.m_dDThreshold = 0.0;
        CString errors;
        CMethodCheck check(errors);
        // The default wavelength and time constant pass model A's limits, as the table's first row
        // shows, so a result of 0 here can only come from the threshold of 0.0.
        UlmarDADCheckDetectorMethod(common, CUlmarDAD_DetectorSpecificMethod(), UlmarDADModelALimits(), check);
        EXPECT_EQ(check.GetResult(), 0) << function;
    }
}

TEST(UlmarDADMethodCheck, TheSubdevicesCheckTakesTheLimitsOfTheReadOnlyConfiguration) {
    CUlmarDAD_DetectorPoolMethod method(FALSE);
    // 620 nm is the value that tells the two configurations apart: too long for model A's 400 nm,
    // exactly the longest for model C.
    method.Specific().m_dWavelength = 620.0;
    UlmarDADFakeROConfig modelA;
    UlmarDADFakeROConfig modelC(UlmarDADModelCLimits());

    // Text already in the string must survive: the new message goes behind it on a line of its
    // own.
    CString errors = L"Earlier message.";
    EXPECT_EQ(UlmarDADCheckDetectorMethodOf(&method, &modelA, errors), 0);
    EXPECT_EQ(std::wstring(errors.GetString()),
              L"Earlier message.\nWavelength is 620 nm but should be between 200 and 400 nm.");
    errors.Empty();
    EXPECT_EQ(UlmarDADCheckDetectorMethodOf(&method, &modelC, errors), 1);
    EXPECT_TRUE(errors.IsEmpty());
}

TEST(UlmarDADMethodCheck, WithoutItsPartsTheMethodFailsAndIsReported) {
    CUlmarDAD_DetectorPoolMethod method(FALSE);
    // A null pointer typed as a pool method; it stands for the case of no method at all.
    CBasePoolMethod* notOurs = nullptr;
    UlmarDADFakeROConfig ro;
    // A read-only configuration that does not implement IUlmarDADROMethodLimits, so there are no
    // limits to take from it.
    struct OtherRO : CROConfig {
        LPCTSTR GetClassName() const override { return L"OtherRO"; }
    } other;
    struct Case {
        const char* name;
        const CMethod* method;
        const CROConfig* ro;
        const wchar_t* report;
    };
    const Case cases[] = {
        {"no method", notOurs, &ro, L"pMethod"},
        {"another module's configuration", &method, &other, L"pRO"},
        {"no configuration", &method, nullptr, L"pRO"},
    };
    for (const auto& c : cases) {
        // A capture for each case keeps the count at that case's own reports.
        kvo::base::AssertCapture capture;
        CString errors;
        EXPECT_EQ(UlmarDADCheckDetectorMethodOf(c.method, c.ro, errors), 0) << c.name;
        // The failure goes out as an assertion report only; the message string for the user stays
        // empty.
        EXPECT_TRUE(errors.IsEmpty()) << c.name;
        ASSERT_EQ(capture.count(), 1u) << c.name;
        EXPECT_EQ(capture.reports()[0].expression, c.report) << c.name;
    }
}

}  // namespace
