// A child for the machine tests that needs the machine itself:
//   contract_machine_child terminate   opens the machine, registers an exit handler that would
//                                      write "atexit.out" in its working folder, writes
//                                      "started.out", then ends itself through the machine.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine.h"

namespace {

void touch(const char* name) {
  if (std::FILE* file = std::fopen(name, "wb")) std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "terminate") {
    std::unique_ptr<kvr::Machine> machine = kvr::openMachine();
    std::atexit([] { touch("atexit.out"); });
    touch("started.out");
    machine->terminateSelf();
  }
  std::fputs("usage: contract_machine_child terminate\n", stderr);
  return 2;
}
