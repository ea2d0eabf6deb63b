// Report-descriptor parsing for HidP_GetCaps. The descriptor comes from the
// device, so every item is bounds-checked and every count is capped.
#include <map>

#include "kvo/hid/hid.h"

namespace kvo::hid {
namespace {

// Walks a HID report descriptor item by item and reduces it to report lengths and capability
// counts. Global items change a Globals record that stays in force across main items; local items
// collect usages for the next main item. Input, output and feature items add to arrays indexed by
// Kind, while collection items track nesting and supply the top-level usage. Lengths and counts
// reach the result after the loop, once the collections balance. The first bad item ends the parse
// with a message and a byte offset.
enum Kind { Input = 0, Output = 1, Feature = 2 };

// A plain value, so push and pop copy it whole. reportId 0 means that no id is in force, since an
// id item of 0 is refused.
struct Globals {
    std::uint32_t usagePage = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;
};

constexpr int kMaxPushDepth = 16;
constexpr int kMaxCollectionDepth = 64;
// 65534 bytes; with the id byte that length() adds, the result is 65535, the largest a 16-bit
// length holds.
constexpr std::uint64_t kMaxReportBits = 0xFFFEull * 8;  // lengths are USHORT

}  // namespace

ParsedDescriptor parseReportDescriptor(std::span<const std::uint8_t> bytes) {
    ParsedDescriptor out;
    ReportDescriptorInfo& info = out.info;
    // Within the loop, at is the offset of the item's prefix byte, not of its data.
    auto fail = [&](std::string why, std::size_t at) {
        out.ok = false;
        out.error = std::move(why) + " at byte " + std::to_string(at);
        return out;
    };

    Globals g;
    std::vector<Globals> stack;
    std::vector<std::uint32_t> usages;  // local usages of the next main item (capped)
    std::uint32_t usageMin = 0, usageMax = 0;
    bool haveRange = false;
    int depth = 0;
    bool topLevelSeen = false;
    std::map<std::uint32_t, std::uint64_t> bits[3];  // per kind, per report id
    std::uint32_t buttons[3] = {}, values[3] = {}, indices[3] = {};
    std::uint32_t collections = 0;

    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t at = i;
        const std::uint8_t prefix = bytes[i++];
        // 0xFE must be caught before the short-item decoding, which would read it as an item of
        // the reserved type 3.
        if (prefix == 0xFE) {  // long item: size, tag, data; nothing we use
            if (bytes.size() - i < 2) return fail("truncated long item", at);
            const std::size_t size = bytes[i];
            i += 2;
            if (bytes.size() - i < size) return fail("truncated long item", at);
            i += size;
            continue;
        }
        static constexpr std::size_t kSizes[4] = {0, 1, 2, 4};
        // 0x95, for example, has size code 1, type 1 and tag 9: a report count with one data byte.
        const std::size_t size = kSizes[prefix & 3];
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        if (bytes.size() - i < size) return fail("truncated item", at);
        std::uint32_t data = 0;
        for (std::size_t k = 0; k < size; ++k) data |= std::uint32_t(bytes[i + k]) << (8 * k);
        i += size;

        if (type == 0) {  // main
            if (tag == 0x8 || tag == 0x9 || tag == 0xB) {
                const Kind kind = tag == 0x8 ? Input : tag == 0x9 ? Output : Feature;
                // Reached when a pop brings back globals that were pushed before the first id.
                if (g.reportId == 0 && info.reportIds) return fail("report without id in a numbered descriptor", at);
                // Indexing creates the entry even for a field of 0 bits, and the report-id case
                // counts that as an unnumbered report.
                std::uint64_t& b = bits[kind][g.reportId];
                b += std::uint64_t(g.reportSize) * g.reportCount;
                if (b > kMaxReportBits) return fail("report too long", at);
                const bool constant = data & 1;
                const bool variable = data & 2;
                // Constant fields are padding: they lengthen the report but add no capability.
                if (!constant && g.reportCount > 0 && g.reportSize > 0) {
                    if (g.reportSize == 1) ++buttons[kind];
                    else ++values[kind];
                    // A variable item has one index per field; an array item has one per usage
                    // declared for it, or one if none was.
                    std::uint32_t n = variable ? g.reportCount
                                               : (haveRange ? usageMax - usageMin + 1
                                                            : std::max<std::uint32_t>(1, std::uint32_t(usages.size())));
                    // Both terms are at most 0xFFFF, so the 32-bit sum cannot wrap before it is
                    // clamped.
                    indices[kind] = std::min<std::uint32_t>(0xFFFF, indices[kind] + std::min<std::uint32_t>(n, 0xFFFF));
                }
            } else if (tag == 0xA) {  // collection
                if (++depth > kMaxCollectionDepth) return fail("collections nested too deep", at);
                ++collections;
                if (depth == 1 && !topLevelSeen) {
                    topLevelSeen = true;
                    // Stored usages carry their page in the upper 16 bits, so page 0xFF00 with
                    // usage 1 is 0xFF000001 and splits back into the two.
                    const std::uint32_t u =
                        usages.empty() ? (((g.usagePage & 0xFFFF) << 16) | (haveRange ? usageMin : 0)) : usages.front();
                    info.usagePage = static_cast<std::uint16_t>(u >> 16);
                    info.usage = static_cast<std::uint16_t>(u & 0xFFFF);
                }
            } else if (tag == 0xC) {  // end collection
                if (depth == 0) return fail("end of a collection never opened", at);
                --depth;
            } else {
                return fail("unknown main item", at);
            }
            // Local items hold for one main item, collections included, so a collection's usage
            // does not pass to the fields inside it.
            usages.clear();
            haveRange = false;
        } else if (type == 1) {  // global
            switch (tag) {
                case 0x0: g.usagePage = data; break;
                case 0x7:
                    if (data > 255) return fail("report size over 255 bits", at);
                    g.reportSize = data;
                    break;
                case 0x8:
                    if (data == 0 || data > 255) return fail("report id out of range", at);
                    if (!info.reportIds) {
                        for (auto& k : bits)
                            if (!k.empty()) return fail("report id after unnumbered reports", at);
                    }
                    // Kept outside g, so a pop cannot undo it.
                    info.reportIds = true;
                    g.reportId = data;
                    break;
                case 0x9:
                    if (data > 0xFFFF) return fail("report count too large", at);
                    g.reportCount = data;
                    break;
                case 0xA:
                    if (stack.size() >= kMaxPushDepth) return fail("push too deep", at);
                    stack.push_back(g);
                    break;
                case 0xB:
                    if (stack.empty()) return fail("pop without push", at);
                    g = stack.back();
                    stack.pop_back();
                    break;
                default: break;  // logical/physical extents, units: not needed for capabilities
            }
        } else if (type == 2) {  // local
            switch (tag) {
                case 0x0:
                    // A short usage belongs to the current usage page.
                    if (usages.size() < 1024) usages.push_back(size == 4 ? data : ((g.usagePage & 0xFFFF) << 16) | data);
                    break;
                case 0x1:
                    usageMin = data & 0xFFFF;
                    haveRange = true;
                    break;
                case 0x2:
                    usageMax = data & 0xFFFF;
                    if (usageMax < usageMin) usageMax = usageMin;
                    break;
                default: break;
            }
        } else {
            return fail("reserved item type", at);
        }
    }
    if (depth != 0) return fail("collection left open", bytes.size());

    // The longest report of the kind decides. 12 button bits and 3 padding bits make 15, rounded
    // up to 2 bytes, plus one for the id: 3. The id byte is counted even without numbered reports,
    // but a kind with no bits gets 0.
    auto length = [&](Kind k) -> std::uint16_t {
        std::uint64_t maxBits = 0;
        for (const auto& [id, b] : bits[k]) maxBits = std::max(maxBits, b);
        if (maxBits == 0) return 0;
        return static_cast<std::uint16_t>((maxBits + 7) / 8 + 1);  // + the report-id byte
    };
    info.inputReportByteLength = length(Input);
    info.outputReportByteLength = length(Output);
    info.featureReportByteLength = length(Feature);
    info.linkCollectionNodes = static_cast<std::uint16_t>(std::min<std::uint32_t>(collections, 0xFFFF));
    auto cap = [](std::uint32_t v) { return static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 0xFFFF)); };
    info.inputButtonCaps = cap(buttons[Input]);
    info.inputValueCaps = cap(values[Input]);
    info.inputDataIndices = cap(indices[Input]);
    info.outputButtonCaps = cap(buttons[Output]);
    info.outputValueCaps = cap(values[Output]);
    info.outputDataIndices = cap(indices[Output]);
    info.featureButtonCaps = cap(buttons[Feature]);
    info.featureValueCaps = cap(values[Feature]);
    info.featureDataIndices = cap(indices[Feature]);
    // An empty descriptor gets here too, with zero lengths and counts.
    out.ok = true;
    return out;
}

}  // namespace kvo::hid
