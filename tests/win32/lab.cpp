// The private test network as a Windows test sees it: tests/labnet.sh runs
// the program (under Wine) inside it and says so in its environment.
#include <cstdlib>

#include "lab.h"

namespace lab {

std::string WhyNotPrivateNet() {
    if (!std::getenv("SODREL_LABNET")) return "no test network here: run me inside tests/labnet.sh";
    return {};
}

}  // namespace lab
