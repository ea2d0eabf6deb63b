// The Qor type library: the coclass identifiers the station creates are the
// ones the module core looks its subdevice kinds up by, and the library's
// registry key is its own. (Writing and removing the marks is the SDK's,
// tested with the Tavra library.)
#include <string>

#include <gtest/gtest.h>

#include "KvoVakuQor_h.h"
#include "QorClassIds.h"
#include "TypeLibMarks.h"

namespace {

TEST(QorTypeLib, SubdeviceCoclassesAreTheKindsTheCoreLooksUp) {
    // A coclass the factory does not recognise would load and then make no subdevice.
    EXPECT_TRUE(IsEqualGUID(CLSID_CclsQor_Detector, QOR_CLSID_DETECTOR));
    EXPECT_TRUE(IsEqualGUID(CLSID_CclsQor_PDADetector, QOR_CLSID_PDADETECTOR));
    EXPECT_FALSE(IsEqualGUID(CLSID_CclsQor_DetectorProperty, QOR_CLSID_DETECTOR));
}

// The station's marks go under this key when the module is registered.
TEST(QorTypeLib, MarksGoUnderTheQorLibrarysKey) {
    EXPECT_EQ(std::wstring(kvo::sdk::TypeLibKeyPath(LIBID_LibVakuQor)),
              L"TypeLib\\{9E9E4C00-9C71-4463-80E7-80AA61212E3A}");
}

}  // namespace
