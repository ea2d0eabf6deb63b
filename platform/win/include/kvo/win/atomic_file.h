// Replacing a file whole, so that a reader or a crash sees the old or the
// new contents, never a mix, and nothing planted beside the target receives
// the bytes. Used by the registry's hives and the key-tree files; callable
// from any thread (it keeps no state).
#pragma once

#include <string>
#include <string_view>

#include "kvo/win/types.h"

namespace kvo::win {

// Writes `bytes` to a new file beside `path` (created exclusively, not
// through a link, under a random name ".<name>.tmp-XXXXXXXX"), flushes it to
// disk, renames it over `path` and flushes the folder. On failure the
// temporary file is removed and the error text (with the failing step and
// path) is returned; on success the result is empty.
KVO_API std::string replaceFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0644);

// Writes all of `bytes` into the file `fd`, again after an interrupted or
// short write; false (errno set, EIO for a write that took nothing) when
// the system refused some.
KVO_API bool writeAll(int fd, std::string_view bytes);

// True for a name replaceFileAtomically gives its temporary files, so that
// one left by a killed writer can be recognised and removed.
KVO_API bool isAtomicTemporaryName(std::string_view fileName);

}  // namespace kvo::win
