// The environment of the test process, which the programs it starts inherit. One file per system
// under posix/ and win32/.
#pragma once

#include <string>

namespace kvr::test {

// Sets name to value; an empty value removes the variable.
void setVariable(const std::string& name, const std::string& value);

}  // namespace kvr::test
