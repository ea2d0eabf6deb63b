// Code masks as code lists and as the texts the monitor and the reports show.
#include <gtest/gtest.h>

#include <string>

#include "BitMaskList.h"

namespace {

// Checks how sets of codes become text and index lists, for masks of 64 bits and for plain 32-bit
// words. The two text forms differ in order: 64-bit masks list the highest code first, words the
// lowest.
CBitMask64 mask(std::initializer_list<int> codes) {
    CBitMask64 m;
    for (int c : codes) m.Set(c);
    return m;
}

// Puts a comma before each code but the first, giving 63,62 and so on down to 0.
std::wstring allCodesHighFirst() {
    std::wstring s;
    for (int c = 63; c >= 0; --c) s += (s.empty() ? L"" : L",") + std::to_wstring(c);
    return s;
}

TEST(CodeListTest, FormatsMasksHighestFirstWithALimit) {
    CBitMask64 all;
    for (int c = 0; c < 64; ++c) all.Set(c);
    // A limit of -1 means no limit. The dots appear only if codes are left out: three codes with
    // limit 3 have none. Limit 0 leaves just the comma and the dots, but an empty mask gives
    // dashes whatever the limit. Codes 31 and 32 lie on both sides of the 32-bit boundary.
    const struct {
        CBitMask64 mask;
        int maxCount;
        std::wstring text;
    } cases[] = {
        {mask({}), -1, L"---"},
        {mask({}), 0, L"---"},
        {mask({0}), -1, L"0"},
        {mask({1, 5, 63}), -1, L"63,5,1"},
        {mask({1, 5, 63}), 3, L"63,5,1"},
        {mask({1, 5, 63}), 2, L"63,5,..."},
        {mask({1, 5, 63}), 0, L",..."},
        {mask({31, 32}), -1, L"32,31"},
        {all, -1, allCodesHighFirst()},
        {all, 3, L"63,62,61,..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(FormatBitMaskList(c.mask, c.maxCount).GetString()), c.text)
            << c.text << " with limit " << c.maxCount;
}

TEST(CodeListTest, FormatsWordsLowestFirst) {
    const struct {
        DWORD mask;
        int maxCount;
        const wchar_t* text;
    } cases[] = {
        {0, -1, L"---"},
        {(1u << 1) | (1u << 5) | (1u << 30), -1, L"1,5,30"},
        {(1u << 1) | (1u << 5) | (1u << 30), 2, L"1,5,..."},
        {0x80000000u, -1, L"31"},
        {1u, 0, L",..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(FormatBitMaskList32(c.mask, c.maxCount).GetString()), c.text) << c.text;
}

TEST(CodeListTest, IndexListsRiseAndReplaceTheOldContent) {
    // The old entries must vanish, not be appended to.
    CCodeIndexList list{99, 98};
    EXPECT_EQ(BitMaskToIndexList(mask({63, 0, 32, 31}), list), 4);
    EXPECT_EQ(list, (CCodeIndexList{0, 31, 32, 63}));
    // The word has bits 0 and 31 set; the return value is the number of codes found.
    EXPECT_EQ(BitMaskToIndexList32(0x80000001u, list), 2);
    EXPECT_EQ(list, (CCodeIndexList{0, 31}));
    EXPECT_EQ(BitMaskToIndexList(mask({}), list), 0);
    EXPECT_TRUE(list.empty());
}

}  // namespace
