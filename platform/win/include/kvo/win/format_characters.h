// Characters that print as nothing yet change how the text around them reads.
#pragma once

#include "kvo/win/types.h"

namespace kvo::win {

// The format characters (bidirectional overrides and isolates, zero-width
// spaces and joiners, the byte-order mark, tags, ...) and the line and
// paragraph separators U+2028/U+2029, which some readers take as line
// breaks. Texts from outside are shown with these escaped, so a name shows
// the characters it holds.
KVO_API bool isInvisibleFormatCharacter(char32_t code);

}  // namespace kvo::win
