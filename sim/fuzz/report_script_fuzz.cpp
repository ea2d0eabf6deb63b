// Report scripts come from outside (--reports FILE). Any text is either
// refused with "fuzz:LINE: reason" naming a line of the text, or gives
// lines whose times never go back, whose reports hold 1 to 1024 bytes and
// whose unplug and replug lines alternate, unplug first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kvo/sim/report_script.h"

using namespace kvo::sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lineCount = 1;
  for (char c : text) lineCount += c == '\n';
  try {
    const ReportScript script = parseReportScript(text, "fuzz");
    std::uint32_t last = 0;
    bool unplugged = false;
    std::size_t lastLine = 0;
    for (const auto& line : script.lines) {
      if (line.timeMs < last || line.timeMs > ReportScriptLimits::kMaxTimeMs) __builtin_trap();
      if (line.line <= lastLine || line.line > lineCount) __builtin_trap();
      last = line.timeMs;
      lastLine = line.line;
      switch (line.kind) {
        case ScriptLine::Kind::Report:
          if (line.report.empty() || line.report.size() > ReportScriptLimits::kMaxReportBytes) __builtin_trap();
          break;
        case ScriptLine::Kind::Unplug:
          if (unplugged || !line.report.empty()) __builtin_trap();
          unplugged = true;
          break;
        case ScriptLine::Kind::Replug:
          if (!unplugged || !line.report.empty()) __builtin_trap();
          unplugged = false;
          break;
      }
      // A report line formatted again reads back the same.
      if (line.kind == ScriptLine::Kind::Report) {
        const auto again = parseReportScript(formatScriptLine(line.timeMs, line.report), "again");
        if (again.lines.size() != 1 || again.lines[0].report != line.report) __builtin_trap();
      }
    }
  } catch (const std::invalid_argument& e) {
    const std::string what = e.what();
    if (what.rfind("fuzz:", 0) != 0) __builtin_trap();
    if (what.size() > 5 && what[5] >= '0' && what[5] <= '9') {
      const std::size_t n = std::stoul(what.substr(5));
      if (n < 1 || n > lineCount) __builtin_trap();
    }
  }
  return 0;
}
