// The system's text for an errno value (GNU strerror_r: safe on any thread).
#pragma once

#include <cstring>
#include <string>

namespace win {

inline std::string ErrnoText(int error) {
    char text[128];
    return ::strerror_r(error, text, sizeof text);
}

}  // namespace win
