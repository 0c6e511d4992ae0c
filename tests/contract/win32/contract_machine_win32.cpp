#include "contract/contract_machine.h"

#include "platform/win32/win32_registry_store.h"

namespace kvr::contract {

std::unique_ptr<RegistryStore> openRegistry(const std::filesystem::path&) {
  return std::make_unique<Win32RegistryStore>();
}

}  // namespace kvr::contract
