// A second process for the platform tests.
//   platform_child hold-mutex NAME   takes the named mutex of the machine in KVR_PREFIX, prints
//                                    "held" or "busy", then keeps it until its input ends.
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/machine.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "hold-mutex") {
    auto machine = kvr::openMachine();
    auto mutex = machine->acquireNamedMutex(argv[2]);
    std::cout << (mutex ? "held" : "busy") << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
  }
  std::cerr << "usage: platform_child hold-mutex NAME\n";
  return 2;
}
