// The collector method base: copies and comparisons insist on another
// collector method and report any other kind.
#include <gtest/gtest.h>

#include "FRCMethod.h"
#include "kvo/base/assert.h"

namespace {

class FrcTestMethod : public CFRCMethod {
public:
    LPCTSTR GetClassName() const override { return L"FrcTestMethod"; }
};

class OtherKindMethod : public CMethod {
public:
    LPCTSTR GetClassName() const override { return L"OtherKindMethod"; }
};

const std::wstring kCastText = L"dynamic_cast<const CFRCMethod *>(& a)";

TEST(FRCMethod, CopiesAndComparesCollectorMethods) {
    kvo::base::AssertCapture asserts;
    FrcTestMethod a, b;
    a.m_strMethodText = L"collect";
    EXPECT_FALSE(a.IsEqual(b));
    b.Assign(a);
    EXPECT_EQ(b.m_strMethodText, L"collect");
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_EQ(asserts.count(), 0u);
}

TEST(FRCMethod, AnotherKindIsReportedAndNeverEqual) {
    kvo::base::AssertCapture asserts;
    FrcTestMethod method;
    OtherKindMethod other;
    other.m_strMethodText = L"other";

    method.Assign(other);
    // The runtime part is taken all the same.
    EXPECT_EQ(method.m_strMethodText, L"other");
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].source, CFRCMethod::kSource);
    EXPECT_EQ(asserts.reports()[0].expression, kCastText);

    EXPECT_FALSE(method.IsEqual(other));
    ASSERT_EQ(asserts.count(), 2u);
    EXPECT_EQ(asserts.reports()[1].expression, kCastText);

    // Differing runtime parts decide before the kind is looked at.
    other.m_strMethodText = L"different";
    EXPECT_FALSE(method.IsEqual(other));
    EXPECT_EQ(asserts.count(), 2u);
}

}  // namespace
