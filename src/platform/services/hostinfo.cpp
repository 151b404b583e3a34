// The maker registry: the system's IEEE files (hostinfo.h), read once per
// file list and kept.
#include "platform/services/hostinfo.h"

#include <cctype>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/services/lifetime.h"
#include "platform/services/seams.h"

namespace win {

namespace {

// Registered prefixes (upper-case hex, 6, 7 or 9 digits) and their makers.
using TRegistry = std::map<std::string, std::string>;

TRegistry LoadRegistry(const std::vector<std::string>& files) {
    TRegistry registry;
    for (const std::string& file : files) {
        std::ifstream in(file);
        std::string line, assignment, name;
        while (std::getline(in, line))
            if (ParseRegistryLine(line, assignment, name)) registry.emplace(assignment, name);
    }
    return registry;
}

// Reads one CSV field at `pos` (quoted or not) and steps past its comma.
bool NextField(const std::string& line, std::size_t& pos, std::string& field) {
    field.clear();
    if (pos > line.size()) return false;
    if (pos < line.size() && line[pos] == '"') {
        for (++pos; pos < line.size(); ++pos) {
            if (line[pos] != '"') {
                field += line[pos];
            } else if (pos + 1 < line.size() && line[pos + 1] == '"') {
                field += '"';
                ++pos;
            } else {
                break;
            }
        }
        if (pos >= line.size()) return false;  // no closing quote
        ++pos;
        if (pos < line.size() && line[pos] != ',') return false;
    } else {
        std::size_t comma = line.find(',', pos);
        field = line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        pos = comma == std::string::npos ? line.size() : comma;
    }
    ++pos;  // the comma (or past the end)
    return true;
}

}  // namespace

std::string HardwareText(const unsigned char* bytes, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    bool zeros = true;
    for (std::size_t i = 0; i < length; ++i) {
        if (i) text += ':';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
        zeros = zeros && bytes[i] == 0;
    }
    return zeros ? std::string() : text;
}

bool ParseRegistryLine(const std::string& line, std::string& assignment, std::string& name) {
    std::size_t pos = 0;
    std::string registry, hex, maker;
    if (!NextField(line, pos, registry) || !NextField(line, pos, hex) || !NextField(line, pos, maker)) return false;
    if (registry.rfind("MA-", 0) != 0 && registry != "IAB") return false;
    if (hex.size() != 6 && hex.size() != 7 && hex.size() != 9) return false;
    for (char& c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    while (!maker.empty() && std::isspace(static_cast<unsigned char>(maker.back()))) maker.pop_back();
    if (maker.empty()) return false;
    assignment = hex;
    name = maker;
    return true;
}

std::string HardwareMaker(const std::string& hardwareAddress) {
    // The hex digits of the address, upper case.
    std::string hex;
    for (char c : hardwareAddress)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (hex.size() < 6) return {};
    // A locally administered address (second-lowest bit of the first octet)
    // is nobody's registration.
    if (std::stoi(hex.substr(0, 2), nullptr, 16) & 0x02) return {};

    const std::string* override = seams::MakerRegistry();
    const std::vector<std::string> files = override ? std::vector<std::string>{*override} : MakerRegistryFiles();
    if (files.empty()) return {};
    // Never destroyed: a name lookup still running as the process exits may
    // ask it.
    struct TLoaded {
        std::mutex Mutex;
        std::map<std::vector<std::string>, TRegistry> Registries;  // guarded by Mutex
    };
    static TNeverDestroyed<TLoaded> loaded;
    std::lock_guard lock(loaded->Mutex);
    auto it = loaded->Registries.find(files);
    if (it == loaded->Registries.end()) it = loaded->Registries.emplace(files, LoadRegistry(files)).first;
    for (std::size_t digits : {9u, 7u, 6u}) {
        if (hex.size() < digits) continue;
        auto found = it->second.find(hex.substr(0, digits));
        if (found != it->second.end()) return found->second;
    }
    return {};
}

}  // namespace win
