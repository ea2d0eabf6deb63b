// Text conversions for the station's own inputs and outputs.
//
// Command-line arguments, console output and the listings are UTF-8; the
// platform API takes wide text (wchar_t, UTF-32 on Linux).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kvo::station {

// Malformed UTF-8 becomes U+FFFD per bad byte rather than failing: paths
// and names are shown back to the user, never interpreted.
std::wstring widen(std::string_view utf8);
// Code points outside Unicode (or surrogates) become U+FFFD.
std::string narrow(std::wstring_view wide);

// Text that came from outside (instrument names, serial numbers, instrument
// and module error texts, discovery replies) as UTF-8 safe to print on the
// operator's terminal: every control character (C0, DEL, C1) is written as
// a visible escape ("\x1B", "\u009B"), so no byte of it can move the cursor,
// start an escape sequence or break a table row, and so is every invisible
// format character and the line and paragraph separators ("\u202E",
// "\u2028"), so a text cannot show other characters than it holds. Everything else is kept,
// up to kShownLength characters: a longer text (a name of megabytes in a
// file) is cut there and says how long it was.
constexpr std::size_t kShownLength = 1024;
std::string printable(std::wstring_view wide);
std::string printable(std::string_view utf8);
// The same for a text that goes on one line of its own (a line of
// events.log, a message of the terminal): its line breaks and tabs become
// spaces, anything else as printable() writes it.
std::string printableLine(std::string_view utf8);
// A message of the station that may carry outside texts (a path, a cell of
// a file, a module's words): its own line breaks are kept, every line is
// shown as printable() writes it and cut alike.
std::string printableMessage(std::string_view utf8);

}  // namespace kvo::station
