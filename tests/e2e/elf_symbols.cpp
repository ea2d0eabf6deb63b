/*
 * Reads a whole ELF file into memory and walks its section headers to the dynamic symbol table,
 * collecting the names that other libraries can bind to. Numeric fields are read through a
 * bounds-checked view of the bytes, so a cut or foreign file ends in an exception naming the path.
 * The order matters: the header is checked before its offsets are used, and each table's extent
 * before its entries are read.
 */
#include "elf_symbols.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace kvo::e2e {

namespace {

constexpr std::uint32_t kSectionDynsym = 11;
constexpr std::uint16_t kSectionIndexUndefined = 0;
constexpr std::uint16_t kSectionIndexAbsolute = 0xFFF1;
constexpr unsigned kBindGlobal = 1, kBindWeak = 2, kBindUnique = 10;
constexpr std::size_t kSymbolSize = 24;
constexpr std::size_t kSectionHeaderSize = 64;

class Bytes {
public:
    Bytes(std::vector<unsigned char> data, std::string path) : m_data(std::move(data)), m_path(std::move(path)) {}

    template <class T>
    T at(std::uint64_t offset) const {
        // Copying needs no alignment, which a file offset does not promise for T.
        require(offset, sizeof(T));
        T value;
        std::memcpy(&value, m_data.data() + offset, sizeof(T));  // the host is little-endian like the file
        return value;
    }

    void require(std::uint64_t offset, std::uint64_t size) const {
        // Subtracting avoids the wrap-around that offset + size could have: in 100 bytes, offset
        // 90 with size 20 fails because 20 > 10.
        if (offset > m_data.size() || size > m_data.size() - offset) fail("reference past the end of the file");
    }

    // The caller must have passed the table's extent to require(); only the index and the
    // terminator are checked here, the search stopping at the table's end.
    std::string string(std::uint64_t tableOffset, std::uint64_t tableSize, std::uint32_t index) const {
        if (index >= tableSize) fail("symbol name outside the string table");
        const auto* start = reinterpret_cast<const char*>(m_data.data() + tableOffset + index);
        const void* end = std::memchr(start, '\0', static_cast<std::size_t>(tableSize - index));
        if (!end) fail("unterminated symbol name");
        return std::string(start, static_cast<const char*>(end));
    }

    [[noreturn]] void fail(const std::string& what) const { throw std::runtime_error(m_path + ": " + what); }
    std::size_t size() const { return m_data.size(); }

private:
    std::vector<unsigned char> m_data;
    std::string m_path;
};

}  // namespace

std::set<std::string> exportedSymbols(const std::string& path) {
    // Opened at the end so that tellg() gives the size.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) throw std::runtime_error(path + ": cannot open");
    std::vector<unsigned char> data(static_cast<std::size_t>(file.tellg()));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size())))
        throw std::runtime_error(path + ": cannot read");
    const Bytes elf(std::move(data), path);

    elf.require(0, 64);
    if (elf.at<std::uint32_t>(0) != 0x464C457Fu) elf.fail("not an ELF file");
    if (elf.at<std::uint8_t>(4) != 2 || elf.at<std::uint8_t>(5) != 1) elf.fail("not 64-bit little-endian ELF");
    const auto sectionOffset = elf.at<std::uint64_t>(0x28);
    const auto sectionEntrySize = elf.at<std::uint16_t>(0x3A);
    const auto sectionCount = elf.at<std::uint16_t>(0x3C);
    if (sectionEntrySize != kSectionHeaderSize) elf.fail("unexpected section header size");
    // From here on header(i) is readable for every i below sectionCount, which is why the link is
    // compared with that count before use.
    elf.require(sectionOffset, std::uint64_t(sectionCount) * kSectionHeaderSize);

    auto header = [&](std::uint32_t index) { return sectionOffset + std::uint64_t(index) * kSectionHeaderSize; };
    std::set<std::string> symbols;
    bool found = false;
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        if (elf.at<std::uint32_t>(header(i) + 4) != kSectionDynsym) continue;
        found = true;
        const auto symOffset = elf.at<std::uint64_t>(header(i) + 0x18);
        const auto symSize = elf.at<std::uint64_t>(header(i) + 0x20);
        const auto link = elf.at<std::uint32_t>(header(i) + 0x28);
        if (link >= sectionCount) elf.fail("dynamic symbol table links to no string table");
        const auto strOffset = elf.at<std::uint64_t>(header(link) + 0x18);
        const auto strSize = elf.at<std::uint64_t>(header(link) + 0x20);
        elf.require(symOffset, symSize);
        elf.require(strOffset, strSize);
        // The extent check above also keeps this sum from overflowing. A trailing partial entry is
        // skipped: 60 bytes give two symbols.
        for (std::uint64_t at = symOffset; at + kSymbolSize <= symOffset + symSize; at += kSymbolSize) {
            const auto name = elf.at<std::uint32_t>(at);
            // The binding is the upper half of the info byte: 0x12 >> 4 is 1, global.
            const unsigned bind = elf.at<std::uint8_t>(at + 4) >> 4;
            const auto sectionIndex = elf.at<std::uint16_t>(at + 6);
            // Undefined symbols are imports; version-node names appear as absolute symbols.
            if (sectionIndex == kSectionIndexUndefined || sectionIndex == kSectionIndexAbsolute) continue;
            if (bind != kBindGlobal && bind != kBindWeak && bind != kBindUnique) continue;
            symbols.insert(elf.string(strOffset, strSize, name));
        }
    }
    // An empty set therefore means a table without exports, not a missing table.
    if (!found) elf.fail("no dynamic symbol table");
    return symbols;
}

}  // namespace kvo::e2e
