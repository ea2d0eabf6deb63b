// The USB HID pipe configuration: its four keys through the key tree, the
// load rule (every key present), copies and comparisons, and the address a
// box list selects.
#include <gtest/gtest.h>

#include "KeyNode.h"
#include "Pipe.h"
#include "USBHIDPipeConfig.h"
#include "report_support.h"

namespace {

using namespace usbhid_test;

// The serial number is set after the defaults, so it holds whatever those put into the field.
CUSBHIDPipeConfig Box(LPCTSTR serial) {
    CUSBHIDPipeConfig c;
    c.SetBoxDefaults();
    c.serialno = serial;
    return c;
}

TEST(USBHIDPipeConfig, RoundTripsThroughTheKeyTree) {
    CUSBHIDPipeConfig saved = Box(L"SN-7");
    // The largest DWORD, beyond the range of a signed 32-bit long. Ids are read from the tree as
    // long, and this value must still come back unchanged.
    saved.vid = 0xFFFFFFFFu;
    saved.m_Address.m_strKey = L"SN-7";
    CKeyNode node;
    ASSERT_TRUE(saved.Save(&node));
    // Receives the value of the key "pid" below.
    long vid = 0;
    EXPECT_TRUE(node.GetValue(L"pid", vid));
    EXPECT_EQ(vid, 0x2013);
    CString name;
    ASSERT_TRUE(node.GetValue(L"ClassName", name));
    EXPECT_EQ(name, CString(L"USBHIDPipeConfig"));

    CUSBHIDPipeConfig loaded;
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded == saved);
    EXPECT_EQ(loaded.vid, 0xFFFFFFFFu);
    EXPECT_EQ(loaded.devname, CString(L"RILOHID"));
    EXPECT_EQ(loaded.GetPipeType(), 4);
}

TEST(USBHIDPipeConfig, LoadAnswersFalseWhenAKeyIsMissingButReadsTheRest) {
    for (LPCTSTR missing : {L"vid", L"pid", L"devname", L"serialno"}) {
        // A fresh tree per round, so exactly one key is missing each time.
        CKeyNode node;
        Box(L"SN-1").Save(&node);
        node.RemoveChild(missing);
        CUSBHIDPipeConfig loaded;
        EXPECT_FALSE(loaded.Load(&node)) << missing;
        // Compares two truth values: the serial number must have been read exactly when some other
        // key was removed. With "vid" missing, for instance, Load answers false, yet serialno is
        // SN-1 and only vid is not 0x03EB.
        EXPECT_EQ(loaded.serialno == L"SN-1", std::wstring(missing) != L"serialno") << missing;
        EXPECT_EQ(loaded.vid == 0x03EB, std::wstring(missing) != L"vid") << missing;
    }
    CUSBHIDPipeConfig c;
    EXPECT_FALSE(c.Load(nullptr));
}

// Each unequal case starts as an exact copy and differs in one field, so each field is shown to
// count by itself. The product string is compared with case, and the selected address takes part
// as well as the serial number.
TEST(USBHIDPipeConfig, CopiesAndComparesOnlyItsOwnKind) {
    const CUSBHIDPipeConfig a = Box(L"A");
    struct Case {
        const char* name;
        CUSBHIDPipeConfig other;
        bool equal;
    } cases[] = {
        {"same", Box(L"A"), true},
        {"serial", Box(L"B"), false},
        {"product", [] { auto c = Box(L"A"); c.devname = L"rilohid"; return c; }(), false},
        {"vendor", [] { auto c = Box(L"A"); c.vid = 1; return c; }(), false},
        {"selected address", [] { auto c = Box(L"A"); c.m_Address.m_strKey = L"A"; return c; }(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(a == static_cast<const CDataClass&>(c.other), c.equal) << c.name;

    CUSBHIDPipeConfig copy;
    // The casts pick the virtual assignment that takes any data class; plain "copy = a" would
    // choose the typed overload instead.
    static_cast<CDataClass&>(copy) = static_cast<const CDataClass&>(a);
    EXPECT_TRUE(copy == a);

    CTCPPipeConfig tcp;
    EXPECT_FALSE(a == static_cast<const CDataClass&>(tcp));
    // Created right before the foreign assignment, so it collects only the assertion that
    // assignment raises. The text is compared literally, so rewording the asserted expression in
    // the operator breaks this test.
    AssertCapture asserts;
    static_cast<CDataClass&>(copy) = tcp;
    EXPECT_TRUE(copy == a) << "a foreign configuration copies nothing";
    EXPECT_EQ(asserts.Expressions(), std::vector<std::wstring>{L"dynamic_cast<const CUSBHIDPipeConfig *>(& a)"});
}

// Goes through the stages of a selection: nothing set, a serial number typed by hand, a null
// address that leaves it alone, then a list entry that replaces both the stored address and the
// serial number.
TEST(USBHIDPipeConfig, SelectedBoxGivesTheSerialNumber) {
    CUSBHIDPipeConfig c = Box(L"");
    EXPECT_EQ(c.GetAddressKey(), CString());
    c.serialno = L"typed";
    EXPECT_EQ(c.GetAddressKey(), CString(L"typed")) << "no list selection: the serial number";
    c.SetAddress(nullptr);
    EXPECT_EQ(c.serialno, CString(L"typed"));
    // Key, text and list index of an entry as the box list builds them; the key is what ends up as
    // the serial number.
    const CPipeAddress box("SN-B", L"RILOHID:1 (SN-B)", 0, 1);
    c.SetAddress(&box);
    EXPECT_EQ(c.serialno, CString(L"SN-B"));
    EXPECT_EQ(c.m_Address.m_strKey, CString(L"SN-B"));
    EXPECT_EQ(c.m_Address.m_strText, CString(L"RILOHID:1 (SN-B)"));
    EXPECT_EQ(c.m_Address.m_nValue, 1);
    EXPECT_EQ(c.GetAddressKey(), CString(L"SN-B"));
}

}  // namespace
