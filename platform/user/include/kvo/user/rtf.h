// RTF as the rich edit reads and writes it: plain text out of an RTF
// document, and a plain-text RTF document in a single-byte code page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kvo/win/types.h"

namespace kvo::user {

// The text of an RTF document: paragraphs become "\r\n", tabs stay, \'hh
// bytes are read in the document's code page (\ansicpgN, else
// `defaultCodePage`), \uN characters are taken with their \ucN fallbacks
// skipped, and destinations that are not text (font and colour tables,
// style sheets, info, pictures, \* groups) are skipped. The input is
// outside input: nesting is bounded (kMaxRtfDepth) and a malformed document
// gives what was read up to the fault; it never throws.
constexpr int kMaxRtfDepth = 256;
KVO_API std::wstring rtfToText(std::string_view rtf, UINT defaultCodePage = 0);

// The text as rtfToText reads it, with each line's tab stops: those of its
// paragraph when the line ended (\pard clears them, \txN adds one N twips
// from the left margin; at most kMaxRtfTabStops, none beyond kMaxRtfTabStop).
// lineTabStops[i] belongs to the i-th line of `text`.
constexpr std::size_t kMaxRtfTabStops = 64;
constexpr long kMaxRtfTabStop = 31680;  // 22 inches
struct RtfDocument {
    std::wstring text;
    std::vector<std::vector<int>> lineTabStops;
};
KVO_API RtfDocument readRtf(std::string_view rtf, UINT defaultCodePage = 0);

// A minimal RTF document holding `text` in `codePage` (0: the ANSI code
// page): characters the code page lacks are written as \uN with a '?'
// fallback, line breaks as \par.
KVO_API std::string textToRtf(std::wstring_view text, UINT codePage = 0);

}  // namespace kvo::user
