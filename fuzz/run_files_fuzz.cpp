// What the station reads back of a run folder is outside input too: the
// run's own signals.csv, rewritten at the end with the columns that got
// data (anyone who could write the folder may have changed it), and a found
// folder's events.log, read to tell whether its run never started. Byte 0
// picks the reader, byte 1 the columns kept; the rest is the file.
//
// Keeping every column gives the file back as it was; keeping some never
// makes it longer nor changes its count of rows. A line's text lies inside
// the line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/station/output_folder.h"
#include "kvo/station/run_output.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

std::size_t rowBreaks(const std::string& csv) {
    std::size_t breaks = 0;
    bool quoted = false;
    for (char c : csv) {
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '\n') ++breaks;
    }
    return breaks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string file(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (data[0] & 1) {
        const std::string_view log(file);
        kvo::station::isUnstartedRunLog(log);
        for (std::size_t begin = 0; begin < log.size();) {
            const std::size_t end = std::min(log.find('\n', begin), log.size());
            const std::string_view line = log.substr(begin, end - begin);
            const std::string_view text = kvo::station::logLineText(line);
            if (!text.empty() && (text.data() < line.data() || text.data() + text.size() > line.data() + line.size()))
                fail();
            begin = end + 1;
        }
        return 0;
    }
    std::vector<bool> keep;
    for (int bit = 0; bit < 8; ++bit) keep.push_back((data[1] >> bit) & 1);
    const std::string kept = kvo::station::keepColumns(file, keep);
    if (kept.size() > file.size() || rowBreaks(kept) != rowBreaks(file)) fail();
    if (kvo::station::keepColumns(file, std::vector<bool>(256, true)) != file &&
        std::count(file.begin(), file.end(), ',') < 255)
        fail();
    return 0;
}
