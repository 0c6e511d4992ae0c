// Registry store: key paths, value names and data come from outside (detection rule files name
// keys and values). Any bytes must be refused cleanly or stored and read back unchanged, in both
// views, and the upper-cased name must find the value.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "platform/posix/sqlite_registry_store.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::filesystem::path& folder() {
  static std::filesystem::path path;
  return path;
}

kvr::SqliteRegistryStore& store() {
  static std::unique_ptr<kvr::SqliteRegistryStore> instance = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvr-fuzz-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr);
    folder() = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder(), ignored);
    });
    return std::make_unique<kvr::SqliteRegistryStore>(folder() / "registry.db",
                                                      kvr::SqliteRegistryStore::Options{});
  }();
  return *instance;
}

// Input: hive/type byte, then path, value name and data separated by NUL bytes.
std::vector<std::string_view> fields(std::string_view bytes) {
  std::vector<std::string_view> out;
  while (out.size() < 2) {
    const std::size_t zero = bytes.find('\0');
    if (zero == std::string_view::npos) break;
    out.push_back(bytes.substr(0, zero));
    bytes.remove_prefix(zero + 1);
  }
  out.push_back(bytes);
  while (out.size() < 3) out.emplace_back();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  const auto hive = static_cast<kvr::RegistryHive>(data[0] % 4);
  const std::uint32_t type = data[0] >> 2;
  const std::vector<std::string_view> f =
      fields(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const std::string_view path = f[0];
  const std::string_view name = f[1];
  const std::span<const std::uint8_t> payload(reinterpret_cast<const std::uint8_t*>(f[2].data()),
                                              f[2].size());

  kvr::RegistryStore& s = store();
  for (kvr::RegistryView view : {kvr::RegistryView::Bits64, kvr::RegistryView::Bits32}) {
    kvr::RegistryKey key;
    if (s.openKey(hive, path, view, kvr::kKeyAllAccess, true, key) != kvr::kErrorSuccess) continue;
    std::vector<std::string> keys;
    check(s.enumKeys(key, keys) == kvr::kErrorSuccess);
    if (s.setValue(key, name, type, payload) != kvr::kErrorSuccess) continue;
    kvr::RegistryValue value;
    check(s.queryValue(key, kvr::toUpper(name), value) == kvr::kErrorSuccess);
    check(value.type == type);
    check(std::equal(value.data.begin(), value.data.end(), payload.begin(), payload.end()));
    (void)kvr::registryStringText(value.data);
    check(s.deleteValue(key, name) == kvr::kErrorSuccess);
  }
  // Keep the file small: drop what this input made under the hive's first key.
  const std::string_view top = path.substr(0, path.find('\\'));
  if (!top.empty()) s.deleteKey(hive, top, kvr::RegistryView::Bits64);
  return 0;
}
