/*
 * Sets or removes a variable in this process's environment, which programs started afterwards
 * inherit.
 */
#include <cstdlib>

#include "test_environment.h"

namespace kvr::test {

void setVariable(const std::string& name, const std::string& value) {
  if (value.empty()) {
    unsetenv(name.c_str());
  } else {
    setenv(name.c_str(), value.c_str(), 1);
  }
}

}  // namespace kvr::test
