// The IPv4 text conversion of inet_addr, one parser for every system, so the
// same text gives the same address (or none) on Linux and on Windows.
#include "platform/services/inetaddr.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace win {

namespace {

// One part of a dotted address in C's classic notation: decimal, 0-octal or
// 0x-hexadecimal. Returns false on anything else or on overflow.
bool ParsePart(const char*& p, std::uint64_t& value) {
    int base = 10;
    if (*p == '0') {
        base = 8;
        if (p[1] == 'x' || p[1] == 'X') {
            base = 16;
            p += 2;
            if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
        }
    } else if (!std::isdigit(static_cast<unsigned char>(*p))) {
        return false;
    }
    value = 0;
    for (;; ++p) {
        int digit;
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        if (digit >= base) return false;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFu) return false;
    }
    return true;
}

}  // namespace

DWORD ParseIPv4(const char* text) {
    std::uint64_t parts[4];
    int count = 0;
    const char* p = text;
    for (;;) {
        if (count == 4 || !ParsePart(p, parts[count])) return INADDR_NONE_VALUE;
        ++count;
        if (*p == '\0') break;
        if (*p != '.') return INADDR_NONE_VALUE;
        ++p;
    }
    std::uint32_t host = 0;
    switch (count) {
        case 1: host = static_cast<std::uint32_t>(parts[0]); break;
        case 2:
            if (parts[0] > 0xFF || parts[1] > 0xFFFFFF) return INADDR_NONE_VALUE;
            host = static_cast<std::uint32_t>(parts[0] << 24 | parts[1]);
            break;
        case 3:
            if (parts[0] > 0xFF || parts[1] > 0xFF || parts[2] > 0xFFFF) return INADDR_NONE_VALUE;
            host = static_cast<std::uint32_t>(parts[0] << 24 | parts[1] << 16 | parts[2]);
            break;
        default:
            for (int i = 0; i < 4; ++i)
                if (parts[i] > 0xFF) return INADDR_NONE_VALUE;
            host = static_cast<std::uint32_t>(parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3]);
            break;
    }
    // Network order, as the address lies in memory.
    const unsigned char bytes[4] = {static_cast<unsigned char>(host >> 24), static_cast<unsigned char>(host >> 16),
                                    static_cast<unsigned char>(host >> 8), static_cast<unsigned char>(host)};
    DWORD result;
    std::memcpy(&result, bytes, 4);
    return result;
}

}  // namespace win
