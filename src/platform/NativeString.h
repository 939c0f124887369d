#pragma once

#include <string>

namespace platform {

// File names and paths exactly as the system holds them, never converted:
// raw bytes on Linux, UTF-16 on Windows (as std::filesystem::path's
// string_type), so that a name no code page can hold still names its file.
#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
using NativeString = std::basic_string<NativeChar>;

} // namespace platform
