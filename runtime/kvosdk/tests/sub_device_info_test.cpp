// What a channel tells the station by default: no events, tables, signals
// or items, with every text a refused description hands back emptied; the
// fraction collector's own event type; the device's kept texts; the
// detector state only where the state is one.
#include <gtest/gtest.h>

#include <cmath>

#include "support/kinds_fixture.h"
#include "support/model_fixture.h"

using namespace kvo::sdk::test;

namespace {

class PlainChannel : public CSubDevice {
public:
    const GUID* GetCLSID() const override { return &CLSID_FakeOther; }
};

TEST(SubDeviceInfo, TheBaseOffersNothingAndLeavesNoStaleText) {
    PlainChannel sub;
    EXPECT_FALSE(sub.IsInfoAvailable(2));
    EXPECT_EQ(sub.GetEventCount(), 0);
    EXPECT_EQ(sub.GetTableCount(), 0);
    EXPECT_EQ(sub.GetSignalCount(), 0);

    long id = 5, rows = 5, cols = 5, type = 5, style = 5;
    long width = 10, decimals = 2, hidden = 0, disabled = 0;
    CString name = L"stale", other = L"stale";
    EXPECT_FALSE(sub.GetEventInfo(0, &id, name));
    EXPECT_TRUE(name.IsEmpty());
    name = L"stale";
    EXPECT_FALSE(sub.GetTableInfo(0, &id, name, other, &rows, &cols));
    EXPECT_TRUE(name.IsEmpty() && other.IsEmpty());
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(cols, 0);
    name = other = L"stale";
    EXPECT_FALSE(sub.GetColumnInfo(0, 0, type, &width, &decimals, &hidden, &disabled, name, other));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(width, 10) << "the caller's presets stay";
    EXPECT_TRUE(name.IsEmpty() && other.IsEmpty());
    name = L"stale";
    EXPECT_FALSE(sub.GetCellValue(0, 0, 0, name, style));
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(style, 0);
    bool scalable = true;
    double coef = 0.5;
    name = other = L"stale";
    EXPECT_FALSE(sub.GetSignalInfo(0, &id, type, name, other, scalable, &coef));
    EXPECT_FALSE(scalable);
    EXPECT_TRUE(name.IsEmpty() && other.IsEmpty());
    long count = 8;
    double t[8], v[8];
    EXPECT_FALSE(sub.GetSignalData(0, &count, t, v));
    EXPECT_EQ(count, 0) << "nothing delivered";

    EXPECT_FALSE(sub.TestItem1(1) || sub.TestItem2(1) || sub.TestItem3(1) || sub.TestItem4(1));
    EXPECT_FALSE(sub.DescribeItem1(1, nullptr, nullptr, nullptr, true, 1, 2, 3, 4));
    EXPECT_FALSE(sub.DescribeItem2(1, 2, L"a", L"b", L"c", false, 1));
    EXPECT_FALSE(sub.DescribeItem3(1, nullptr, nullptr, nullptr, true, 1, 2, 3, 4, 5, 6, 7));
    EXPECT_FALSE(sub.DescribeItem4(1, nullptr, nullptr, nullptr, true, 1, 2, 3, 4, 5, 6));
    EXPECT_FALSE(sub.ApplyItem1(1, 2, 3) || sub.ApplyItem2(1, 2, 3, 4) || sub.ApplyItem3(1, 2, 3) ||
                 sub.ApplyItem4(1, 2.0, 3, 4, 5));

    EXPECT_EQ(sub.GetInfoHandle(), 0);
    EXPECT_TRUE(sub.SetInfoHandle(77));
    EXPECT_EQ(sub.GetInfoHandle(), 77);
    EXPECT_EQ(sub.GetDetectorState(), nullptr) << "no state at all";
}

// A state that is not the framework's detector state gives none.
TEST(SubDeviceInfo, DetectorStateOnlyForDetectorStates) {
    PlainChannel sub;
    FakeState state;
    sub.m_pState = &state;
    EXPECT_EQ(sub.GetDetectorState(), nullptr);
    sub.m_pState = nullptr;
}

// The station's enumeration may reach the collector's own type at any
// index; that index is the collection event type, once per preparation.
TEST(SubDeviceInfo, FractionEventTakesTheIndexTheStationGives) {
    KindsModule module(1);
    AFX_MAINTAIN_STATE2 scope(&module.state);
    TestFRC* frc = module.frc();
    ASSERT_NE(frc, nullptr);
    CSubDevice* base = frc;
    ASSERT_TRUE(base->PrepareEvents());
    long id = -7;
    CString name;
    ASSERT_TRUE(base->GetEventInfo(3, &id, name));
    EXPECT_EQ(id, CFRCSubDevice::kFractionEventId);
    EXPECT_EQ(name, CString(L"Fraction"));
    EXPECT_EQ(frc->GetCollectEventType(), 3);
    EXPECT_FALSE(base->GetEventInfo(4, &id, name)) << "described once per preparation";
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(frc->GetCollectEventType(), 3);
    ASSERT_TRUE(base->PrepareEvents());
    EXPECT_TRUE(base->GetEventInfo(0, &id, name));
    EXPECT_EQ(frc->GetCollectEventType(), 0);
}

// The runtime's device text is the station's kept text; without one the
// caller's text is left alone.
TEST(SubDeviceInfo, DeviceTextIsTheStationsKeptText) {
    FakeModule module("info");
    AFX_MAINTAIN_STATE2 scope(&module.state);
    FakeDevice* device = module.addDevice(3);
    ASSERT_NE(device, nullptr);
    CString text = L"as given";
    EXPECT_FALSE(device->CDevice::GetDeviceText(nullptr, 10000, text));
    EXPECT_EQ(text, CString(L"as given"));
    CString handedIn = L"Model title";
    device->GetText(nullptr, 10000, handedIn);  // the station's Config pass
    EXPECT_TRUE(device->QueryText(nullptr, 10000, text));
    EXPECT_EQ(text, CString(L"Model title"));
}

}  // namespace
