// The address plan's table: what the window queues for a prefix text, the
// same on every system (the Linux window test and the Windows one under
// Wine both run it).
#pragma once

#include <cstddef>

namespace sodrel_test {

struct PlanCase {
    const char* name;
    const char* prefix;  // UTF-8
    std::size_t count;   // addresses queued
    const char* first;
    const char* last;
    std::size_t boxes;  // malformed-prefix boxes shown
};

inline const PlanCase kPlanCases[] = {
    {"blanks around", " \t192.0.2  ", 254, "192.0.2.1", "192.0.2.254", 0},
    {"four components", "192.0.2.1", 0, "", "", 1},
    {"empty", "", 0, "", "", 1},
    {"only blanks", "   ", 0, "", "", 1},
    {"short prefix the conversion accepts", "198.51", 254, "198.51.1", "198.51.254", 0},
    {"Chinese text", "网段", 0, "", "", 1},
    // A blank inside is no address: no conversion may stop at it and take
    // what comes before for the whole.
    {"trailing text after a blank", "198.51.100.7 x", 0, "", "", 1},
    {"a blank between the parts", "192.0.2 7", 0, "", "", 1},
    {"trailing text after the prefix", "192.0.2x", 0, "", "", 1},
};

}  // namespace sodrel_test
