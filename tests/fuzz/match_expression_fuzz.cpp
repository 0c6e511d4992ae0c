// Fuzzes the detection rules' match expressions: the input up to its first line break is the
// registry value, the rest the expression. Every input must be decided (a hang is the fault
// this target watches for), and a result must not change when
// ASCII letters change case.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "offers/match_expression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\n');
  std::string value = split == std::string::npos ? std::string() : input.substr(0, split);
  std::string expression = split == std::string::npos ? input : input.substr(split + 1);
  std::optional<bool> result = kvr::matchExpression(value, expression);
  // Letter case is compared for ASCII input, where upper and lower case map back and forth.
  bool ascii = true;
  for (unsigned char c : input) ascii = ascii && c < 0x80;
  if (ascii && result != kvr::matchExpression(kvr::toUpper(value), kvr::toUpper(expression))) {
    std::abort();
  }
  return 0;
}
