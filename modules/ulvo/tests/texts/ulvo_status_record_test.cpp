// The Ulvo status reply decoded into the record the state keeps: every
// field at its big-endian place, the energies only in a full-length reply
// and only when they are numbers, and replies too short to hold a record.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "UlvoStatus.h"

namespace {

// A 60-byte reply with a value in every field, written apart from the
// decoder: big-endian words at the places of the instrument's record.
std::vector<BYTE> ulvoStatusReply() {
    // The size is the full length, and the writes below cover all of it, so no byte keeps its
    // initial zero by accident and a field read from the wrong offset gets another field's value.
    std::vector<BYTE> r(ULVO_STATUS_BYTES, 0);
    // High byte first: 1234 is 0x04D2, so 0x04 goes to the given offset and 0xD2 to the next. The
    // BYTE cast drops whatever lies above the low eight bits.
    auto put16 = [&](int at, unsigned v) {
        r[at] = BYTE(v >> 8);
        r[at + 1] = BYTE(v);
    };
    auto put32 = [&](int at, unsigned long v) {
        // The shift runs 24, 16, 8, 0, so 3600 (0x00000E10) is laid down as 00 00 0E 10 on a host
        // of either byte order.
        for (int i = 0; i < 4; ++i) r[at + i] = BYTE(v >> (24 - 8 * i));
    };
    auto putFloat = [&](int at, float f) {
        unsigned bits;
        // Copies the bit pattern instead of converting the number: 97.5f becomes 0x42C30000 and
        // goes out as 42 C3 00 00.
        std::memcpy(&bits, &f, 4);
        put32(at, bits);
    };
    r[0] = 8;
    r[1] = 7;
    r[2] = 1;
    r[3] = 4;
    put32(4, 3600);
    put32(8, 0x80000001UL);  // a lamp time past the signed range
    put16(12, 1234);
    // The largest 16-bit value; a decoder that read the word as signed would give -0.01 instead of
    // 655.35.
    put16(14, 65535);
    put16(16, 280);
    put16(18, 2000);
    r[20] = 50;
    r[21] = r[22] = r[23] = 0xEE;  // unused: must not leak anywhere
    put16(24, 3);
    r[26] = 0x02;
    r[27] = 0x01;
    put32(28, 0x00000001);  // errors 32 and
    put32(32, 0x00001000);  // 12
    put32(36, 0x80000000);  // warning 63 and
    put32(40, 0x00000001);  // 0
    // No expectation below looks at this word. All ones here make a device time read four bytes
    // too early differ from 86400.
    put32(44, 0xFFFFFFFFUL);
    put32(48, 86400);
    putFloat(52, 97.5f);
    putFloat(56, 12.25f);
    return r;
}

TEST(UlvoStatusRecord, EveryFieldAtItsPlace) {
    const std::vector<BYTE> reply = ulvoStatusReply();
    CUlvoStatus s;
    ASSERT_TRUE(DecodeUlvoStatus(reply.data(), static_cast<int>(reply.size()), s));
    EXPECT_EQ(s.m_nState, 8);
    EXPECT_EQ(s.m_nPrevState, 7);
    EXPECT_EQ(s.m_nD2Lamp, 1);
    EXPECT_EQ(s.m_nWLamp, 4);
    EXPECT_EQ(s.m_nD2Time, 3600);
    // Compared through unsigned so that the bit pattern counts, whatever sign the field itself
    // gives it.
    EXPECT_EQ(static_cast<unsigned>(s.m_nWTime), 0x80000001u);
    // The words are hundredths: 1234 gives 12.34 and 65535 gives 655.35. Neither has an exact
    // binary form, hence the tolerant comparison; 97.5 and 12.25 are exact and can use EXPECT_EQ.
    EXPECT_DOUBLE_EQ(s.m_dValue12, 12.34);
    EXPECT_DOUBLE_EQ(s.m_dValue14, 655.35);
    EXPECT_EQ(s.m_dWavelength, 280.0);
    EXPECT_EQ(s.m_nTimeConst, 2000);
    EXPECT_EQ(s.m_nRate, 50);
    EXPECT_EQ(s.m_dAnalogIn, 3.0);
    EXPECT_EQ(s.m_nDigIn, 0x02);
    EXPECT_EQ(s.m_nDigOut, 0x01);
    // The mask takes its low word first, while the reply sends the high word first. Bit 0 of bytes
    // 28-31 is therefore number 32, and bit 12 of bytes 32-35 is number 12.
    EXPECT_EQ(s.m_Errors, CBitMask64(0x00001000, 0x00000001));
    EXPECT_EQ(s.m_Errors.HighestSetBit(), 32);
    EXPECT_EQ(s.m_Warnings, CBitMask64(0x00000001, 0x80000000));
    EXPECT_EQ(s.m_nDeviceTime, 86400);
    EXPECT_TRUE(s.m_bReferenceValid);
    EXPECT_EQ(s.m_dReference, 97.5);
    EXPECT_TRUE(s.m_bSampleValid);
    EXPECT_EQ(s.m_dSample, 12.25);
}

TEST(UlvoStatusRecord, ErrorMaskIsBigEndian) {
    std::vector<BYTE> reply(ULVO_STATUS_MIN_BYTES, 0);
    // 0x09 has bits 0 and 3 set, and byte 35 is the last and lowest of the eight. Read in the
    // opposite byte order, the same bits would come out as 56 and 59.
    reply[35] = 0x09;  // bytes 28-35: 00 .. 00 09
    CUlvoStatus s;
    ASSERT_TRUE(DecodeUlvoStatus(reply.data(), static_cast<int>(reply.size()), s));
    EXPECT_TRUE(s.m_Errors.IsSet(0));
    EXPECT_TRUE(s.m_Errors.IsSet(3));
    EXPECT_EQ(s.m_Errors.CountBits(), 2);
    EXPECT_EQ(s.m_Errors.HighestSetBit(), 3);
}

TEST(UlvoStatusRecord, EnergiesOnlyInFullRepliesAndWhenNumbers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The length is what the decoder is told, not the size of the buffer. At 56 bytes the
    // reference is complete, yet it stays invalid: both energies depend on the full 60 bytes.
    // Within a full reply each is judged alone, so a NaN reference leaves the sample valid.
    const struct {
        const char* name;
        int length;
        float reference, sample;
        bool referenceValid, sampleValid;
        double expectedReference, expectedSample;
    } cases[] = {
        {"shortest reply", 52, 97.5f, 12.25f, false, false, 0.0, 0.0},
        {"reference only within reach", 56, 97.5f, 12.25f, false, false, 0.0, 0.0},
        {"full reply", 60, 97.5f, 12.25f, true, true, 97.5, 12.25},
        {"NaN reference", 60, nan, 12.25f, false, true, 0.0, 12.25},
        {"longer reply", 64, 1.0f, -2.0f, true, true, 1.0, -2.0},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> reply = ulvoStatusReply();
        // The buffer covers the longest case, and the energies are written even where the length
        // excludes them. A decoder that ignored its length would find 97.5 there and fail the
        // short cases.
        reply.resize(64, 0x7F);
        auto putFloat = [&](int at, float f) {
            unsigned bits;
            std::memcpy(&bits, &f, 4);
            for (int i = 0; i < 4; ++i) reply[at + i] = BYTE(bits >> (24 - 8 * i));
        };
        putFloat(52, c.reference);
        putFloat(56, c.sample);
        CUlvoStatus s;
        s.m_dReference = s.m_dSample = 55.0;  // an older record's values must not stay
        s.m_bReferenceValid = s.m_bSampleValid = true;
        ASSERT_TRUE(DecodeUlvoStatus(reply.data(), c.length, s)) << c.name;
        EXPECT_EQ(s.m_bReferenceValid, c.referenceValid) << c.name;
        EXPECT_EQ(s.m_bSampleValid, c.sampleValid) << c.name;
        // An invalid energy must read 0.0, neither the older 55.0 nor the NaN itself, which would
        // compare unequal to everything.
        EXPECT_EQ(s.m_dReference, c.expectedReference) << c.name;
        EXPECT_EQ(s.m_dSample, c.expectedSample) << c.name;
    }
}

TEST(UlvoStatusRecord, RepliesTooShortLeaveTheRecord) {
    const std::vector<BYTE> reply = ulvoStatusReply();
    // The buffer behind these lengths is a full reply, so the length argument alone must cause the
    // refusal. It is signed, hence the -1.
    for (int length : {-1, 0, 1, ULVO_STATUS_MIN_BYTES - 1}) {
        CUlvoStatus s;
        s.m_nState = 99;
        EXPECT_FALSE(DecodeUlvoStatus(reply.data(), length, s)) << length;
        EXPECT_EQ(s.m_nState, 99) << length;
    }
    CUlvoStatus s;
    // A null pointer is refused even with a full length, and the record keeps its default state 2.
    EXPECT_FALSE(DecodeUlvoStatus(nullptr, ULVO_STATUS_BYTES, s));
    EXPECT_EQ(s.m_nState, 2);
}

TEST(UlvoStatusRecord, DefaultsAndCopyKeepingLamps) {
    const CUlvoStatus defaults;
    EXPECT_EQ(defaults.m_nState, 2);
    EXPECT_EQ(defaults.m_nPrevState, 2);
    EXPECT_EQ(defaults.m_dWavelength, 254.0);
    EXPECT_TRUE(defaults.m_Errors.IsEmpty());

    CUlvoStatus source;
    source.m_nState = 8;
    source.m_nD2Lamp = 1;
    source.m_nWLamp = 1;
    source.m_dWavelength = 300.0;
    CUlvoStatus target;
    // Lamp states unlike the source's 1 and 1, so that copying either of them would show.
    target.m_nD2Lamp = 3;
    target.m_nWLamp = 5;
    target.AssignKeepingLamps(source);
    EXPECT_EQ(target.m_nState, 8);
    EXPECT_EQ(target.m_dWavelength, 300.0);
    EXPECT_EQ(target.m_nD2Lamp, 3);
    EXPECT_EQ(target.m_nWLamp, 5);
}

}  // namespace
