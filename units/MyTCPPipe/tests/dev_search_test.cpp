// Discovery replies as outside input, the found-instrument record and the
// result list's look-ups.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Crc32.h"
#include "DevSearch.h"
#include "DevSearchList.h"
#include "dev_search_peers.h"

namespace {

using kvo::devsearchtest::Datagram;
using kvo::devsearchtest::PeerIdentity;
using kvo::devsearchtest::resealReply;
using kvo::devsearchtest::validReply;

constexpr int kPayload = 8;  // payload offset in the datagram

// Runs one datagram through ReadReply with a new CRC object, so nothing carries over between
// calls. The default tag is the one the simulator's replies are accepted under, and the fixed
// address is what an accepted record must show as its sender.
bool readInto(CDevSearch& record, const Datagram& d, const char* tag = "DALVE5") {
    CCrc32 crc(1);
    return record.ReadReply(d.data(), static_cast<int>(d.size()), tag, crc, L"127.0.0.9");
}

// Writes the length field low byte first: 400 (0x190) becomes 0x90, 0x01. Neither the datagram's
// size nor its CRC follows, so a case that wants an intact frame must call resealReply afterwards.
void setLength(Datagram& d, int length) {
    d[4] = static_cast<std::uint8_t>(length);
    d[5] = static_cast<std::uint8_t>(length >> 8);
}

// Copies exactly text.size() bytes and adds no terminator; a text that should end early must carry
// its own NUL. The datagram must already reach past the written range, as nothing is resized, and
// the CRC is stale until resealReply runs.
void putText(Datagram& d, int payloadOffset, const std::string& text) {
    std::memcpy(d.data() + kPayload + payloadOffset, text.data(), text.size());
}

TEST(DevSearchReply, AcceptedReplyFillsEveryColumn) {
    PeerIdentity identity;
    identity.serial = "SN-4711";
    // A last byte with hex letters shows both the byte order and the upper-case digits in the MAC
    // text.
    identity.mac[5] = 0xAB;
    CDevSearch record;
    ASSERT_TRUE(readInto(record, validReply(identity)));
    EXPECT_EQ(record.m_nFound, 1);
    EXPECT_EQ(record.m_nProbeResult, DEVSEARCH_NOT_PROBED);
    EXPECT_EQ(record.m_strAddress, CString(L"127.0.0.9"));
    EXPECT_EQ(record.m_strName, CString(L"Tavra-T600"));
    EXPECT_EQ(record.GetIdText(), CString(L"Tavra-T600"));
    EXPECT_EQ(record.m_strType, CString(L"Pelko UV-VIS-T600"));
    EXPECT_EQ(record.m_strSerial, CString(L"SN-4711"));
    EXPECT_EQ(record.m_strMac, CString(L"02:00:5E:10:00:AB"));
}

// With 8 header and 4 CRC bytes around the payload, the three datagrams are 204, 205 and 512 bytes
// long.
TEST(DevSearchReply, LengthsAtTheLimits) {
    struct Case {
        const char* what;
        std::size_t payload;
    };
    // 500 puts the CRC on the last 4 of 512 bytes; 193 leaves a partial
    // word outside the CRC.
    for (const Case c : {Case{"minimum", 192}, Case{"partial word", 193}, Case{"full buffer", 500}}) {
        CDevSearch record;
        EXPECT_TRUE(readInto(record, validReply({}, c.payload))) << c.what;
        EXPECT_EQ(record.m_strSerial, CString(L"SIM00001")) << c.what;
    }
}

// The texts lie back to back in the payload: model text at 96 to 111, the four-character suffix at
// 112, device name at 116 to 131 and serial number from 132. A text that fills its field has no
// NUL, so the reader must stop at the field's width or it would run into the next one.
TEST(DevSearchReply, FixedWidthTextsEndAtTheirField) {
    Datagram d = validReply();
    putText(d, 96, std::string(16, 'M'));   // model text fills its field
    putText(d, 116, std::string(16, 'N'));  // device name too; the serial follows
    resealReply(d);
    CDevSearch record;
    ASSERT_TRUE(readInto(record, d));
    EXPECT_EQ(record.m_strType, CString(L"MMMMMMMMMMMMMMMM-T600"));
    EXPECT_EQ(record.m_strName, CString(L"NNNNNNNNNNNNNNNN-T600"));
    EXPECT_EQ(record.m_strSerial, CString(L"SIM00001"));

    // A serial number that fills the payload to its end is listed, cut there.
    putText(d, 132, std::string(60, 'S'));
    // 132 + 60 = 192 is the end of the payload, so the bytes right after the serial number are the
    // CRC and must not appear in the text.
    resealReply(d);
    ASSERT_TRUE(readInto(record, d));
    EXPECT_EQ(record.m_strSerial, CString(std::wstring(60, L'S').c_str()));
}

// Each control character is replaced by one '?', so the text keeps its length and its printable
// characters. Every case reseals the frame, which makes the reply acceptable and leaves the
// conversion as the thing tested.
TEST(DevSearchReply, ControlCharactersNeverReachTheRecord) {
    struct Case {
        const char* what;
        int at;  // payload offset of the text
        // Built with an explicit length so that the closing NUL is sent too; without it the rest
        // of the old text would show behind a shorter one. The suffix case has no NUL because its
        // four characters fill the field.
        std::string bytes;
        // The record member in which the changed text shows up; model and suffix appear only as
        // parts of a composed text.
        CString CDevSearch::*field;
        const wchar_t* expected;
    };
    // 0x81 is undefined in code page 1250 and converts to the C1 control U+0081.
    const Case cases[] = {
        {"escape sequence in the name", 116, std::string("\x1B]0;owned\x07\0", 11), &CDevSearch::m_strName,
         L"?]0;owned?-T600"},
        {"clear screen in the model", 96, std::string("\x1B[2J\x1B[H\0", 8), &CDevSearch::m_strType, L"?[2J?[H-T600"},
        {"C1 and DEL in the serial", 132, std::string("SN\x81\x7F" "42\0", 7), &CDevSearch::m_strSerial, L"SN??42"},
        {"tab and newline in the suffix", 112, std::string("\t\n00", 4), &CDevSearch::m_strName, L"Tavra-??00"},
        {"printable Latin-2 text stays", 116, std::string("Pr\xF9tok\0", 7), &CDevSearch::m_strName,
         L"Pr\u016Ftok-T600"},
    };
    for (const Case& c : cases) {
        Datagram d = validReply();
        putText(d, c.at, c.bytes);
        resealReply(d);
        CDevSearch record;
        ASSERT_TRUE(readInto(record, d)) << c.what;
        EXPECT_EQ(record.*c.field, CString(c.expected)) << c.what;
    }
}

// Each case spoils one property of a good reply. Where the change touches bytes under the CRC, the
// frame is resealed, so that the refusal comes from the check meant and not from the CRC; the bad
// CRC case leaves it stale on purpose.
TEST(DevSearchReply, MalformedRepliesAreRefused) {
    struct Case {
        const char* what;
        std::function<void(Datagram&)> spoil;
        const char* tag = "DALVE5";
    };
    const Case cases[] = {
        {"empty", [](Datagram& d) { d.clear(); }},
        {"shorter than a header", [](Datagram& d) { d.resize(7); }},
        {"payload 191 with its CRC right",
         [](Datagram& d) {
             // The resize to 199 bytes drops the old CRC and the last payload byte, and
             // resealReply then appends a new CRC, giving 203 bytes. Only the payload length, one
             // below the minimum of 192, is left to refuse.
             setLength(d, 191);
             d.resize(8 + 191);
             resealReply(d);
         }},
        {"length beyond the datagram", [](Datagram& d) { setLength(d, 400); }},
        {"length beyond the buffer",
         [](Datagram& d) {
             setLength(d, 501);
             resealReply(d);  // 513 bytes with an intact CRC
         }},
        {"last byte missing", [](Datagram& d) { d.pop_back(); }},
        {"bad CRC", [](Datagram& d) { d[kPayload + 150] ^= 0x01; }},
        {"tag with a further character",
         [](Datagram& d) {
             // The expected tag is a true prefix of this one, so a comparison limited to the
             // expected length would wrongly accept it.
             putText(d, 0, "DALVE5X");
             resealReply(d);
         }},
        {"tag too short",
         [](Datagram& d) {
             // The sixth byte sent is the NUL, which overwrites the last character of the tag.
             putText(d, 0, std::string("DALVE\0", 6));
             resealReply(d);
         }},
        {"tag without NUL before the MAC",
         [](Datagram& d) {
             // 72 bytes fill the whole tag field, so a search for the terminator has to stop at
             // the field's end.
             putText(d, 0, std::string(72, 'D'));
             resealReply(d);
         }},
        {"another family's tag", [](Datagram&) {}, "DALVE4"},
    };
    for (const Case& c : cases) {
        Datagram d = validReply();
        c.spoil(d);
        CDevSearch record;
        // An old value shows whether a refused reply clears the record or merely leaves it as it
        // was.
        record.m_strName = L"stale";
        EXPECT_FALSE(readInto(record, d, c.tag)) << c.what;
        EXPECT_EQ(record.m_nFound, 0) << c.what;
        EXPECT_TRUE(record.m_strName.IsEmpty()) << c.what;
    }
    CDevSearch record;
    CCrc32 crc(1);
    // The length is plausible here, so the null pointer itself has to be the reason for the
    // refusal.
    EXPECT_FALSE(record.ReadReply(nullptr, 200, "DALVE5", crc, L"127.0.0.9"));
}

// The last argument of ReadReply switches to prefix matching: the five characters of "DALVE" must
// agree, case included, and whatever follows in the tag field is ignored. This is how several
// generations are taken with one tag.
TEST(DevSearchReply, PrefixTagComparesOnlyItsOwnCharacters) {
    struct Case {
        const char* what;
        std::string tagField;  // the reply's tag field as sent
        bool taken;
    };
    // The third case is "DALVE" followed by 67 times 'E': prefix matching needs no terminator in
    // the field. The last case ends after four characters, so its NUL is compared with the fifth
    // and fails.
    const Case cases[] = {
        {"generation 5", std::string("DALVE5\0", 7), true},
        {"generation 7", std::string("DALVE7\0", 7), true},
        {"no NUL up to the MAC", std::string(72, 'E').replace(0, 5, "DALVE"), true},
        {"fifth character differs", std::string("DALVX5\0", 7), false},
        {"lower case", std::string("dalve5\0", 7), false},
        {"cut after four", std::string("DALV\0", 5), false},
    };
    for (const Case& c : cases) {
        Datagram d = validReply();
        putText(d, 0, c.tagField);
        resealReply(d);
        CDevSearch record;
        CCrc32 crc(1);
        EXPECT_EQ(record.ReadReply(d.data(), static_cast<int>(d.size()), "DALVE", crc, L"127.0.0.9", true), c.taken)
            << c.what;
        EXPECT_EQ(record.m_nFound, c.taken ? 1 : 0) << c.what;
    }
}

// A null or empty filter lists everything. A filter longer than the type never matches: "T6000"
// against "T600" fails on the character past the type's end.
TEST(DevSearchRecord, TypeFilterIsACaseSensitivePrefix) {
    CDevSearch record;
    record.m_strType = L"Pelko UV-VIS-T600";
    struct Case {
        const wchar_t* filter;
        bool listed;
    };
    for (const Case c : {Case{nullptr, true}, Case{L"", true}, Case{L"Pelko", true}, Case{L"pelko", false},
                         Case{L"Pelko UV-VIS-T600", true}, Case{L"Pelko UV-VIS-T6000", false}, Case{L"UV", false}})
        EXPECT_EQ(record.TypeStartsWith(c.filter), c.listed) << (c.filter ? "filter" : "null filter");
}

// An empty alternative matches every type, which is why "|", "|Qor" and "Qor||Pimo" list types
// they do not name. A trailing bar opens no such alternative: "Qor|" still leaves out "Pimo18".
TEST(DevSearchRecord, FilterAlternativesAreSeparatedByBars) {
    struct Case {
        const wchar_t* filter;
        const wchar_t* type;
        bool listed;
    } cases[] = {
        {nullptr, L"Zet18-SQX7", true},   {L"", L"Zet18-SQX7", true},     {L"|", L"Zet18-SQX7", true},
        {L"Qor|Pimo", L"Qor18-SQX7", true}, {L"Qor|Pimo", L"Pimo18-A", true}, {L"Qor|Pimo", L"Zet18-SQX7", false},
        {L"Qor|Pimo", L"qor18", false},    {L"Qor|", L"Pimo18", false},    {L"Qor||Pimo", L"Zet18", true},
        {L"|Qor", L"Zet18", true},         {L"Qor18-SQX7|x", L"Qor18-SQX7", true},
        {L"Qor18-SQX7X", L"Qor18-SQX7", false},
    };
    for (const Case& c : cases) {
        CDevSearch record;
        record.m_strType = c.type;
        EXPECT_EQ(record.TypeStartsWithOneOf(c.filter), c.listed)
            << (c.filter ? CStringA(c.filter).GetString() : "null") << " / " << CStringA(c.type).GetString();
    }
}

TEST(DevSearchRecord, CopyKeepsAndClearEmptiesAllMembers) {
    CDevSearch record;
    ASSERT_TRUE(readInto(record, validReply()));
    // Set by hand because an accepted reply leaves the record at DEVSEARCH_NOT_PROBED; a different
    // value shows that the probe result is copied as well.
    record.m_nProbeResult = DEVSEARCH_USED;
    CDevSearch copy(record);
    CDevSearch assigned;
    assigned = record;
    // The same checks run on the copy constructor's result and on the assignment's, before the
    // source is cleared.
    for (const CDevSearch* r : {&copy, &assigned}) {
        EXPECT_EQ(r->m_nProbeResult, DEVSEARCH_USED);
        EXPECT_EQ(r->m_nFound, 1);
        EXPECT_EQ(r->m_strAddress, record.m_strAddress);
        EXPECT_EQ(r->m_strName, record.m_strName);
        EXPECT_EQ(r->m_strType, record.m_strType);
        EXPECT_EQ(r->m_strSerial, record.m_strSerial);
        EXPECT_EQ(r->m_strMac, record.m_strMac);
    }
    record.Clear();
    EXPECT_EQ(record.m_nProbeResult, 0);
    EXPECT_EQ(record.m_nFound, 0);
    EXPECT_TRUE(record.m_strAddress.IsEmpty() && record.m_strName.IsEmpty() && record.m_strType.IsEmpty() &&
                record.m_strSerial.IsEmpty() && record.m_strMac.IsEmpty());
}

// A record that was not probed has string id 0 and an empty note; the other three states each have
// an id and a text of their own.
TEST(DevSearchRecord, NoteFollowsTheProbeResult) {
    struct Case {
        int probe;
        UINT id;
        const wchar_t* note;
    };
    for (const Case c : {Case{DEVSEARCH_NOT_PROBED, 0, L""}, Case{DEVSEARCH_ONLINE, 3797, L"Online"},
                         Case{DEVSEARCH_USED, 3798, L"Used"}, Case{DEVSEARCH_UNREACHABLE, 3799, L"Unreachable"}}) {
        CDevSearch record;
        record.m_nProbeResult = c.probe;
        EXPECT_EQ(CDevSearch::GetNoteStringId(c.probe), c.id);
        EXPECT_EQ(record.GetNoteText(), CString(c.note));
    }
    EXPECT_EQ(CDevSearch::GetNoneFoundText(), CString(L"No device was found! Check connection and power supply."));
}

TEST(DevSearchList, FindByIpAnswersTheFirstMatchOrMinusOne) {
    CDevSearchList list;
    // The address listed twice tells the search direction: from the front the answer is 1, from
    // the back it would be 2.
    for (const wchar_t* address : {L"127.0.0.5", L"127.0.0.6", L"127.0.0.6"}) {
        CDevSearch record;
        record.m_strAddress = address;
        list.AddTail(record);
    }
    EXPECT_EQ(list.FindDevSearchByIp(L"127.0.0.5"), 0);
    EXPECT_EQ(list.FindDevSearchByIp(L"127.0.0.6"), 1);
    // Not listed is not the first record: a dialog must not preselect it.
    EXPECT_EQ(list.FindDevSearchByIp(L"127.0.0.7"), -1);
    // Neither an empty nor a null address may match, so both give the same answer as an unknown
    // one.
    EXPECT_EQ(list.FindDevSearchByIp(L""), -1);
    EXPECT_EQ(list.FindDevSearchByIp(nullptr), -1);
}

}  // namespace
