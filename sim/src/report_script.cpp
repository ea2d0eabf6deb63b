/*
 * Turns a text script of timed reports into a ReportScript, and formats a single report as such a
 * line. loadReportScript reads a file in chunks and passes its text to parseReportScript, which
 * cuts it at newlines and feeds the pieces to one Parser, numbered from 1. The Parser carries the
 * entries so far and the plug state from line to line, so lines must arrive in file order and
 * take() comes last. Malformed input ends the whole parse with std::invalid_argument, its message
 * starting with the script's name.
 */
#include "kvo/sim/report_script.h"

#include <fstream>

#include "kvo/sim/framing.h"

namespace kvo::sim {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds ASCII capitals in token only, so word must be given in lower case: "UnPlug" matches
// "unplug".
bool sameWord(std::string_view token, std::string_view word) {
  if (token.size() != word.size()) return false;
  for (std::size_t i = 0; i < token.size(); ++i) {
    char c = token[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// A token as a message quotes it, cut short.
std::string quoted(std::string_view token) {
  std::string out = "'";
  for (std::size_t i = 0; i < token.size() && i < 24; ++i) out += token[i];
  if (token.size() > 24) out += "...";
  return out + "'";
}

class Parser {
 public:
  explicit Parser(const std::string& name) { script_.name = name; }

  void line(std::string_view text, std::size_t number) {
    number_ = number;
    // Measured on the raw line, so a trailing '\r' and any comment count towards the limit.
    if (text.size() > ReportScriptLimits::kMaxLineChars)
      fail("line longer than " + std::to_string(ReportScriptLimits::kMaxLineChars) + " characters");
    // Lines ending in CRLF keep their '\r' after the split at '\n'; left in place, it would be
    // refused below as a control character.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // Cutting the comment before the character check lets it hold any bytes, such as UTF-8 text. A
    // '#' in the middle of a token cuts there too.
    if (const auto hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
      const char c = text[at];
      if (c == ' ' || c == '\t') {
        ++at;
        continue;
      }
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
        fail("unexpected character 0x" + hexByte(static_cast<std::uint8_t>(c)) + " in column " +
             std::to_string(at + 1));
      const std::size_t start = at;
      // Stops at a bad character without consuming it, so the next outer round reports it with its
      // own column.
      while (at < text.size() && text[at] != ' ' && text[at] != '\t' &&
             static_cast<unsigned char>(text[at]) >= 0x20 && static_cast<unsigned char>(text[at]) < 0x7F)
        ++at;
      tokens.push_back(text.substr(start, at - start));
    }
    if (tokens.empty()) return;

    ScriptLine entry;
    entry.line = number;
    entry.timeMs = time(tokens[0]);
    if (tokens.size() == 1) fail("no report after the time " + std::string(tokens[0]));
    // Equal times pass, so entries are in non-decreasing order and several may share one
    // millisecond.
    if (!script_.lines.empty() && entry.timeMs < script_.lines.back().timeMs)
      fail("time " + std::to_string(entry.timeMs) + " ms comes before the previous line's " +
           std::to_string(script_.lines.back().timeMs) + " ms");
    // The keyword must stand alone after the time. "5 unplug 01" falls through to bytes(), which
    // refuses "unplug" as hex.
    if (tokens.size() == 2 && sameWord(tokens[1], "unplug")) {
      if (unplugged_) fail("unplug while the box is unplugged already");
      unplugged_ = true;
      entry.kind = ScriptLine::Kind::Unplug;
    } else if (tokens.size() == 2 && sameWord(tokens[1], "replug")) {
      if (!unplugged_) fail("replug without an unplug before it");
      unplugged_ = false;
      entry.kind = ScriptLine::Kind::Replug;
    } else {
      // Spacing between bytes carries no meaning: "100 01 02ff" gives one report of 01 02 FF.
      // Reports are accepted while unplugged as well.
      for (std::size_t i = 1; i < tokens.size(); ++i) bytes(tokens[i], entry.report);
    }
    if (script_.lines.size() >= ReportScriptLimits::kMaxLines)
      fail("more than " + std::to_string(ReportScriptLimits::kMaxLines) + " lines");
    script_.lines.push_back(std::move(entry));
  }

  ReportScript take() { return std::move(script_); }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw std::invalid_argument(script_.name + ":" + std::to_string(number_) + ": " + why);
  }

  std::uint32_t time(std::string_view token) const {
    std::uint64_t v = 0;
    for (char c : token) {
      if (c < '0' || c > '9') fail(quoted(token) + " is not a time in ms (digits only)");
      v = v * 10 + static_cast<unsigned>(c - '0');
      // Tested after each digit, so a long run of digits is refused where it passes the limit
      // instead of being summed to its end.
      if (v > ReportScriptLimits::kMaxTimeMs)
        fail("time " + quoted(token) + " is past " + std::to_string(ReportScriptLimits::kMaxTimeMs) + " ms");
    }
    return static_cast<std::uint32_t>(v);
  }

  void bytes(std::string_view token, Bytes& out) const {
    // An even length keeps token[i + 1] in range below.
    if (token.size() % 2 != 0) fail(quoted(token) + " has an odd number of hex digits");
    for (std::size_t i = 0; i < token.size(); i += 2) {
      const int hi = hexValue(token[i]), lo = hexValue(token[i + 1]);
      if (hi < 0 || lo < 0) fail(quoted(token) + " is not hex bytes");
      // out is shared by all tokens of a line, so the limit covers the whole report.
      if (out.size() >= ReportScriptLimits::kMaxReportBytes)
        fail("report longer than " + std::to_string(ReportScriptLimits::kMaxReportBytes) + " bytes");
      out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
  }

  ReportScript script_;
  // Set at the start of line() so that fail() can name the line from any helper.
  std::size_t number_ = 0;
  bool unplugged_ = false;
};

}  // namespace

ReportScript parseReportScript(std::string_view text, const std::string& name) {
  if (text.size() > ReportScriptLimits::kMaxFileBytes)
    throw std::invalid_argument(name + ": larger than " + std::to_string(ReportScriptLimits::kMaxFileBytes) +
                                " bytes");
  Parser parser(name);
  std::size_t number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    parser.line(text.substr(at, stop - at), ++number);
    // Steps over the newline. Blank lines still use up a number, while a final newline adds no
    // extra line.
    at = stop + 1;
  }
  return parser.take();
}

ReportScript loadReportScript(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::invalid_argument(path + ": cannot be read");
  std::string text;
  char buffer[65536];
  // The last, partly filled read fails but leaves gcount() above zero, which keeps the file's
  // tail.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > ReportScriptLimits::kMaxFileBytes)
      throw std::invalid_argument(path + ": larger than " + std::to_string(ReportScriptLimits::kMaxFileBytes) +
                                  " bytes");
  }
  // Reaching the end also sets failbit, so only bad() tells a read error from a normal finish.
  if (in.bad()) throw std::invalid_argument(path + ": cannot be read");
  return parseReportScript(text, path);
}

// An empty report yields the time alone, which Parser::line() does not accept.
std::string formatScriptLine(std::uint32_t timeMs, ByteView report) {
  std::string out = std::to_string(timeMs);
  for (std::uint8_t b : report) out += " " + hexByte(b);
  return out;
}

}  // namespace kvo::sim
