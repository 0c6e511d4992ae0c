#include <windows.h>

#include <cstdlib>

#include "test_environment.h"

namespace kvr::test {

// The C runtime's copy for getenv in this process, the system's for the processes it starts.
void setVariable(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
  SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
}

}  // namespace kvr::test
