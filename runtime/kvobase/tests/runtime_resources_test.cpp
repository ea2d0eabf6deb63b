/*
 * Checks that bitmap and icon lookups which start without a module end at the base runtime, and
 * that the bytes found have the expected layout. The helpers find that runtime through the address
 * of one of its functions and view a found resource as a byte span, from which header fields are
 * read at fixed offsets.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "kvo/win/module.h"
#include "kvo/win/resource.h"
#include "kvobase.h"

namespace {

// Assembles the value byte by byte, so p needs no alignment: the bytes 28 00 00 00 (hex) give 40.
std::uint32_t le32(const std::byte* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::byte* p) { return std::uint16_t(std::uint16_t(p[0]) | std::uint16_t(p[1]) << 8); }

HMODULE baseRuntime() { return kvo::win::moduleOfAddress(reinterpret_cast<const void*>(&KvoCoefficientToPrefix)); }

// The span points at the loaded resource and copies nothing; a caller that keeps the data copies
// it, as the bitmap test does.
std::span<const std::byte> resourceBytes(const kvo::res::FoundResource& found) {
    auto* data = static_cast<const std::byte*>(LockResource(LoadResource(found.module, found.resource)));
    return {data, SizeofResource(found.module, found.resource)};
}

}  // namespace

TEST(RuntimeResources, BaseRuntimeEndsTheLookupChain) {
    ASSERT_NE(baseRuntime(), nullptr);
    EXPECT_EQ(kvo::res::runtimeChain().base, baseRuntime());
}

TEST(RuntimeResources, MonitorButtonFramesAre12By18Bitmaps) {
    std::vector<std::byte> frames[2];
    for (WORD id : {WORD(1), WORD(2)}) {
        SCOPED_TRACE(id);
        // Looked up from the program, which has no such bitmap: the chain
        // answers from the base runtime.
        auto found = kvo::res::findResource(nullptr, kvo::res::ResId(id), kvo::res::ResId(RT_BITMAP));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->module, baseRuntime());
        auto bytes = resourceBytes(*found);
        ASSERT_GE(bytes.size(), 40u);
        EXPECT_EQ(le32(&bytes[0]), 40u);   // BITMAPINFOHEADER
        EXPECT_EQ(le32(&bytes[4]), 12u);   // width
        EXPECT_EQ(le32(&bytes[8]), 18u);   // height, bottom-up
        EXPECT_EQ(le16(&bytes[14]), 24u);  // bits per pixel
        // Rows are padded to 4 bytes: 36 + 3 = 39, rounded down to 36, so 40 + 36 * 18 = 688 bytes
        // in all.
        const std::size_t stride = (12 * 3 + 3) & ~3u;
        EXPECT_EQ(bytes.size(), 40 + stride * 18);
        frames[id - 1].assign(bytes.begin(), bytes.end());
    }
    EXPECT_NE(frames[0], frames[1]);  // normal and pressed differ
}

TEST(RuntimeResources, InputOutputIconsAre48By16) {
    for (WORD id = 107; id <= 110; ++id) {
        SCOPED_TRACE(id);
        auto found = kvo::res::findResource(nullptr, kvo::res::ResId(id), kvo::res::ResId(RT_GROUP_ICON));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->module, baseRuntime());
        auto bytes = resourceBytes(*found);
        // The 6-byte icon header and one 16-byte entry make 22, followed by the 40-byte bitmap
        // header.
        ASSERT_GE(bytes.size(), 22u + 40u);
        EXPECT_EQ(le16(&bytes[2]), 1u);  // an icon file
        EXPECT_EQ(le16(&bytes[4]), 1u);  // one image
        EXPECT_EQ(std::to_integer<int>(bytes[6]), 48);
        EXPECT_EQ(std::to_integer<int>(bytes[7]), 16);
        const std::uint32_t size = le32(&bytes[14]), offset = le32(&bytes[18]);
        ASSERT_EQ(offset + size, bytes.size());
        EXPECT_EQ(le32(&bytes[offset + 4]), 48u);
        EXPECT_EQ(le32(&bytes[offset + 8]), 32u);  // colour and mask halves
        // 40 + 3072 + 128 = 3240: four bytes per colour pixel, then 16 mask rows of 48 bits, which
        // are 6 bytes padded to 8.
        EXPECT_EQ(size, 40u + 48 * 16 * 4 + 8 * 16);
    }
}

TEST(RuntimeResources, UnknownIdsAreNotFound) {
    // Both ids lie just past the ranges found above, 1 to 2 and 107 to 110.
    EXPECT_FALSE(kvo::res::findResource(nullptr, kvo::res::ResId(WORD(3)), kvo::res::ResId(RT_BITMAP)));
    EXPECT_FALSE(kvo::res::findResource(nullptr, kvo::res::ResId(WORD(111)), kvo::res::ResId(RT_GROUP_ICON)));
}
