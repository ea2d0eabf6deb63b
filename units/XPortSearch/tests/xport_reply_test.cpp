// XPort replies as outside input (datagrams built by the simulator's XPort,
// then damaged), and what the found-instrument record makes of the device
// text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "XPortReply.h"
#include "kvo/sim/discovery.h"

namespace {

using kvo::sim::Bytes;
using kvo::sim::XPortIdentity;
using kvo::sim::xportAddressReply;
using kvo::sim::xportDescriptionReply;

// Feeds simulated XPort datagrams, whole or damaged, to ReadXPortReply and checks both the kind it
// reports and the fields it leaves in the record. The helpers take a reply by value, then change
// one byte, its length or one text field; readXPort hands the result over with the fixed sender
// 127.0.3.9. The last tests turn to the record itself: how the device text splits into maker and
// name, how the filter compares, and what copying and clearing do.
XPortReplyKind readXPort(const Bytes& datagram, CDevSearch& record) {
    return ReadXPortReply(datagram.data(), static_cast<int>(datagram.size()), L"127.0.3.9", record);
}

// The copy leaves the caller's reply intact for the next case, and at() throws on an index past
// the end instead of writing there.
Bytes withByte(Bytes b, std::size_t at, std::uint8_t value) {
    b.at(at) = value;
    return b;
}

// Cuts or pads with zeros: size 29 drops the tail of an address reply, size 512 adds zeros behind
// it.
Bytes sized(Bytes b, std::size_t size) {
    b.resize(size, 0);
    return b;
}

// A description whose field at `at` holds exactly these bytes (the rest of
// the field zero); a text longer than its field runs on into the bytes
// after it, the datagram growing to hold it.
Bytes descriptionWithField(std::size_t at, const std::string& bytes) {
    Bytes b = xportDescriptionReply(XPortIdentity{});
    // Room for a text that overruns its field: 40 characters at 97 need 137 bytes.
    b.resize(std::max(b.size(), at + bytes.size()), 0);
    // Clears the 32 characters and the closing zero, or the simulator's own text would show behind
    // a shorter one. The 33 bytes must lie inside the datagram; for the field at 97 they end at
    // 130.
    std::fill(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 33, 0);
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
    return b;
}

TEST(XPortReply, AddressReplyGivesSenderAndMac) {
    XPortIdentity identity;
    // Bytes with a letter or a leading zero show the format: 0xab must come out as AB and 0x0c as
    // 0C, two upper-case digits each.
    identity.mac = {0x00, 0x20, 0x4A, 0xab, 0x0c, 0xFF};
    CDevSearch record;
    ASSERT_EQ(readXPort(xportAddressReply(identity), record), XPORT_REPLY_ADDRESS);
    EXPECT_EQ(record.m_strAddress, CString(L"127.0.3.9"));
    EXPECT_EQ(record.m_strMac, CString(L"00:20:4A:AB:0C:FF"));
    EXPECT_TRUE(record.m_strDevice.IsEmpty() && record.m_strSerial.IsEmpty() && record.m_strName.IsEmpty());
    // The reader leaves the probe state and the found mark at 0; a reply alone does not make a
    // listed instrument.
    EXPECT_EQ(record.m_nProbeResult, 0);
    EXPECT_EQ(record.m_nFound, 0);
}

TEST(XPortReply, DescriptionReplyGivesSerialAndDeviceText) {
    XPortIdentity identity;
    identity.serial = "U0815";
    identity.deviceText = "Vaku;Ulvo UV-1";
    CDevSearch record;
    ASSERT_EQ(readXPort(xportDescriptionReply(identity), record), XPORT_REPLY_DESCRIPTION);
    EXPECT_EQ(record.m_strAddress, CString(L"127.0.3.9"));
    EXPECT_EQ(record.m_strSerial, CString(L"U0815"));
    EXPECT_EQ(record.m_strDevice, CString(L"Vaku;Ulvo UV-1"));
    EXPECT_EQ(record.GetDeviceName(), CString(L"Ulvo UV-1"));
    // The filter and the listing see the device name.
    EXPECT_EQ(record.m_strType, CString(L"Ulvo UV-1"));
    EXPECT_EQ(record.m_strName, CString(L"Ulvo UV-1"));
    EXPECT_TRUE(record.m_strMac.IsEmpty());
}

TEST(XPortReply, OnlyWholeRepliesWithTheirSignaturesCount) {
    const Bytes address = xportAddressReply(XPortIdentity{});
    const Bytes description = xportDescriptionReply(XPortIdentity{});
    struct Case {
        const char* what;
        Bytes datagram;
        XPortReplyKind kind;
    };
    // The sizes sit on the limits: 512 bytes pass for both kinds and 513 fail, while 29 is too
    // short for an address reply and 129 for a description. Byte 97 is the first of the device
    // text, so a zero there means an empty text, which disqualifies the whole reply.
    const Case cases[] = {
        {"address reply", address, XPORT_REPLY_ADDRESS},
        {"address reply with trailing bytes", sized(address, 512), XPORT_REPLY_ADDRESS},
        {"address reply of 29 bytes", sized(address, 29), XPORT_REPLY_NONE},
        {"address reply without its X", withByte(address, 8, 'Y'), XPORT_REPLY_NONE},
        {"address reply with a wrong signature", withByte(address, 3, 0xF6), XPORT_REPLY_NONE},
        {"address reply past the buffer", sized(address, 513), XPORT_REPLY_NONE},
        {"description reply", description, XPORT_REPLY_DESCRIPTION},
        {"description reply of 512 bytes", sized(description, 512), XPORT_REPLY_DESCRIPTION},
        {"description reply of 129 bytes", sized(description, 129), XPORT_REPLY_NONE},
        {"description reply without a device text", withByte(description, 97, 0), XPORT_REPLY_NONE},
        {"description reply with a wrong signature", withByte(description, 0, 0x01), XPORT_REPLY_NONE},
        {"description reply past the buffer", sized(description, 513), XPORT_REPLY_NONE},
        {"a query sent back", Bytes{0x00, 0x01, 0x00, 0xF6}, XPORT_REPLY_NONE},
        {"one byte", Bytes{0x00}, XPORT_REPLY_NONE},
    };
    for (const Case& c : cases) {
        CDevSearch record;
        // A refused datagram must empty the record, not just leave it untouched, or this serial
        // would survive into the check below.
        record.m_strSerial = L"left over";
        EXPECT_EQ(readXPort(c.datagram, record), c.kind) << c.what;
        if (c.kind == XPORT_REPLY_NONE) {
            EXPECT_TRUE(record.m_strSerial.IsEmpty() && record.m_strAddress.IsEmpty()) << c.what;
        }
    }
    CDevSearch record;
    // A null pointer with a plausible length and a valid pointer with length 0 are both refused.
    EXPECT_EQ(ReadXPortReply(nullptr, 130, L"127.0.3.9", record), XPORT_REPLY_NONE);
    EXPECT_EQ(ReadXPortReply(description.data(), 0, L"127.0.3.9", record), XPORT_REPLY_NONE);
}

TEST(XPortReply, TextsEndAtTheirZeroOrAreCutAt32) {
    const std::string thirtyTwo(32, 'A');
    const std::wstring cut(32, L'A');
    struct Case {
        const char* what;
        std::string field;
        std::wstring text;
    };
    // The explicit lengths keep embedded zeros and what follows them in the string. A first byte
    // of 0xFF makes the text empty, yet the same byte in second place is converted like any other
    // character. Control characters turn into question marks, so the escape and the bell of the
    // last case cannot reach a display.
    const Case cases[] = {
        {"zero-ended", std::string("Ulvo\0junk", 9), L"Ulvo"},
        {"40 characters, no zero", std::string(40, 'A'), cut},
        {"33 characters, no zero", std::string(33, 'A'), cut},
        {"32 characters and the zero", thirtyTwo + '\0', cut},
        {"erased (first byte 0xFF)", std::string("\xFFUlvo", 5), L""},
        {"0xFF later is a character", std::string("U\xFF", 2), L"U\x02D9"},
        {"control characters", std::string("S\x1B[2J\x07", 6), L"S?[2J?"},
    };
    // Each text goes through both fields, the serial at 31 and the device text at 97, with a fresh
    // record each time.
    for (const Case& c : cases) {
        CDevSearch serial;
        ASSERT_EQ(readXPort(descriptionWithField(31, c.field), serial), XPORT_REPLY_DESCRIPTION) << c.what;
        EXPECT_EQ(serial.m_strSerial, CString(c.text.c_str())) << "serial, " << c.what;
        CDevSearch device;
        ASSERT_EQ(readXPort(descriptionWithField(97, c.field), device), XPORT_REPLY_DESCRIPTION) << c.what;
        EXPECT_EQ(device.m_strDevice, CString(c.text.c_str())) << "device text, " << c.what;
    }
}

TEST(XPortRecord, MakerDeviceNameAndFilter) {
    struct Case {
        const wchar_t* deviceText;
        bool maker;
        const wchar_t* name;
    };
    // The name is what follows the last semicolon, or the whole text when there is none:
    // "Vaku;Rack;Ulvo" gives "Ulvo". The maker needs the exact case and the semicolon, so "Vaku
    // Ulvo" fails.
    const Case cases[] = {
        {L"Vaku;Ulvo UV-1", true, L"Ulvo UV-1"},
        {L"Vaku;Rack;Ulvo", true, L"Ulvo"},
        {L"Vaku;", true, L""},
        {L"vaku;Ulvo", false, L"Ulvo"},
        {L"Vaku Ulvo", false, L"Vaku Ulvo"},
        {L"Other;Ulvo", false, L"Ulvo"},
        {L"", false, L""},
    };
    for (const Case& c : cases) {
        CDevSearch record;
        record.SetDeviceText(c.deviceText);
        EXPECT_EQ(record.IsMakerDevice(), c.maker) << CStringA(c.deviceText).GetString();
        EXPECT_EQ(record.GetDeviceName(), CString(c.name)) << CStringA(c.deviceText).GetString();
    }
    struct FilterCase {
        const wchar_t* filter;
        bool passes;
    };
    CDevSearch record;
    record.SetDeviceText(L"Vaku;Ulvo UV-1");
    // Null and empty filters pass everything. Others compare case-sensitively with the start of
    // the name, not of the device text, so "Vaku" fails, and a filter longer than the name fails
    // too.
    for (const FilterCase f : {FilterCase{nullptr, true}, FilterCase{L"", true}, FilterCase{L"Ulvo", true},
                               FilterCase{L"Ulvo UV-1", true}, FilterCase{L"ulvo", false}, FilterCase{L"ULVO", false},
                               FilterCase{L"Vaku", false}, FilterCase{L"Ulvo UV-10", false}})
        EXPECT_EQ(record.TypeStartsWith(f.filter), f.passes) << (f.filter ? CStringA(f.filter).GetString() : "null");
}

TEST(XPortRecord, CopyKeepsAndClearEmptiesTheDeviceText) {
    CDevSearch record;
    ASSERT_EQ(readXPort(xportDescriptionReply(XPortIdentity{}), record), XPORT_REPLY_DESCRIPTION);
    record.m_strMac = L"00:20:4A:10:20:30";
    record.m_nProbeResult = DEVSEARCH_UNREACHABLE;
    record.m_nFound = 1;
    CDevSearch assigned;
    // Assigning to an existing record goes through operator=, where the copy in the loop below
    // uses the constructor.
    assigned = record;
    for (const CDevSearch& r : {CDevSearch(record), assigned}) {
        EXPECT_EQ(r.m_nProbeResult, DEVSEARCH_UNREACHABLE);
        EXPECT_EQ(r.m_nFound, 1);
        EXPECT_EQ(r.m_strAddress, CString(L"127.0.3.9"));
        EXPECT_EQ(r.m_strDevice, CString(L"Vaku;Ulvo"));
        EXPECT_EQ(r.m_strSerial, CString(L"SIM00001"));
        EXPECT_EQ(r.m_strMac, CString(L"00:20:4A:10:20:30"));
    }
    // Name and type derive from the device text and must go with it, or a reused record would
    // still pass a filter.
    record.Clear();
    EXPECT_TRUE(record.m_strDevice.IsEmpty() && record.m_strName.IsEmpty() && record.m_strType.IsEmpty());
    EXPECT_FALSE(record.IsMakerDevice());
}

}  // namespace
