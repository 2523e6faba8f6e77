#pragma once
#include <cstdlib>
#include <string>

namespace zentyl::testing {

// COM ports that the test harness (tests/win32/with-sim-ports) linked to zentyl-sim's
// pseudo-terminals; empty when the test runs without it.
inline std::string TestPort(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? value : "";
}

}  // namespace zentyl::testing
