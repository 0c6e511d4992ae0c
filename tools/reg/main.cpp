// kvr-reg: the registry of the emulated machine (KVR_PREFIX), in the manner of the Windows tool.
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/posix/sqlite_registry_store.h"
#include "reg_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const std::optional<kvr::reg::Command> command = kvr::reg::parseCommand(args, error);
  if (!command) {
    std::cerr << error << "\n";
    return 1;
  }
  if (command->operation == kvr::reg::Operation::Help) {
    std::cout << kvr::reg::usageText();
    return 0;
  }
  std::unique_ptr<kvr::Machine> machine;
  try {
    machine = kvr::openMachine();
  } catch (const std::exception& e) {
    std::cerr << "ERROR: The machine could not be opened: " << e.what() << "\n";
    return 1;
  }
  std::function<std::string(kvr::RegStatus)> storeFailure;
  if (const auto* database = dynamic_cast<kvr::SqliteRegistryStore*>(&machine->registry())) {
    storeFailure = [database](kvr::RegStatus status) {
      const std::string file = database->databaseFile().string();
      if (status == kvr::kErrorRegistryCorrupt) {
        return "The registry database " + file + " is damaged or not a registry database.";
      }
      return "The registry database " + file + " could not be used: " + database->lastError() + ".";
    };
  }
  return kvr::reg::runCommand(*command, machine->registry(), std::cin, std::cout, std::cerr,
                              storeFailure);
}
