// Files the user asks the program to write.
// Errors: a false return with the system's reason, for the user.
#pragma once

#include <string>

#include "platform/services/windows.h"

namespace win {

// Writes `bytes` to the file at `path` (UTF-8) whole or not at all: into a
// new file beside it, flushed, then put in its place. False, with the
// system's reason in `why`, when that fails; a file already at `path` is
// then as it was, and nothing is left beside it.
SODREL_API bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* why);

}  // namespace win
