// The raw registry of the machine: hives of keys holding typed values, with the 32-bit and
// 64-bit views of a 64-bit system. Results are Windows error codes so that callers can report
// them as the system would. A store is shared by every thread of the process; each call is one
// transaction. Names are UTF-8, compared without regard to case and kept as first written.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvr {

enum class RegistryHive { ClassesRoot, CurrentUser, LocalMachine, Users };

// Which view of HKEY_LOCAL_MACHINE\SOFTWARE a key is opened in. On a 32-bit system there is
// only one view and this is ignored.
enum class RegistryView { Bits64, Bits32 };

// Value types, as the registry numbers them.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegDwordBigEndian = 5;
inline constexpr std::uint32_t kRegLink = 6;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

// Access rights of a key.
inline constexpr std::uint32_t kKeyQueryValue = 0x0001;
inline constexpr std::uint32_t kKeySetValue = 0x0002;
inline constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
inline constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t kKeyNotify = 0x0010;
inline constexpr std::uint32_t kKeyCreateLink = 0x0020;
inline constexpr std::uint32_t kKeyWow64_64Key = 0x0100;
inline constexpr std::uint32_t kKeyWow64_32Key = 0x0200;
inline constexpr std::uint32_t kKeyWow64Res = 0x0300;
inline constexpr std::uint32_t kDelete = 0x00010000;
inline constexpr std::uint32_t kReadControl = 0x00020000;
inline constexpr std::uint32_t kWriteDac = 0x00040000;
inline constexpr std::uint32_t kWriteOwner = 0x00080000;
inline constexpr std::uint32_t kMaximumAllowed = 0x02000000;
inline constexpr std::uint32_t kGenericAll = 0x10000000;
inline constexpr std::uint32_t kGenericWrite = 0x40000000;
inline constexpr std::uint32_t kGenericRead = 0x80000000;
inline constexpr std::uint32_t kKeyRead = 0x00020019;
inline constexpr std::uint32_t kKeyWrite = 0x00020006;
inline constexpr std::uint32_t kKeyAllAccess = 0x000F003F;

// Windows error codes that stores return.
using RegStatus = std::int32_t;
inline constexpr RegStatus kErrorSuccess = 0;
inline constexpr RegStatus kErrorFileNotFound = 2;
inline constexpr RegStatus kErrorAccessDenied = 5;
inline constexpr RegStatus kErrorInvalidHandle = 6;
inline constexpr RegStatus kErrorInvalidData = 13;
inline constexpr RegStatus kErrorInvalidParameter = 87;
inline constexpr RegStatus kErrorMoreData = 234;
inline constexpr RegStatus kErrorRegistryCorrupt = 1015;
inline constexpr RegStatus kErrorRegistryIoFailed = 1016;
inline constexpr RegStatus kErrorKeyDeleted = 1018;

// Limits the store enforces (in UTF-16 code units where names are concerned).
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;
inline constexpr std::size_t kMaxKeyDepth = 512;
inline constexpr std::size_t kMaxValueDataBytes = 4 * 1024 * 1024;

// An open key. Closing is forgetting it; a key deleted meanwhile answers kErrorKeyDeleted.
struct RegistryKey {
  std::int64_t id = 0;
  RegistryHive hive = RegistryHive::CurrentUser;
  std::uint32_t access = 0;  // the rights granted (generic rights already mapped)

  bool isOpen() const { return id != 0; }
};

struct RegistryValue {
  std::string name;
  std::uint32_t type = kRegNone;
  std::vector<std::uint8_t> data;
};

class RegistryStore {
 public:
  virtual ~RegistryStore() = default;

  // Opens hive\path (components separated by "\"; empty opens the hive itself) in a view, with
  // the rights asked for. With create, missing keys along the path are made; created (when
  // given) tells whether the last one was new.
  virtual RegStatus openKey(RegistryHive hive, std::string_view path, RegistryView view,
                            std::uint32_t access, bool create, RegistryKey& key,
                            bool* created = nullptr) = 0;

  // Removes hive\path with all its sub-keys and values.
  virtual RegStatus deleteKey(RegistryHive hive, std::string_view path, RegistryView view) = 0;

  // Sub-key names of key, sorted as the system's registry lists them: by name without regard to
  // case (UTF-16 units compared in upper case), whatever the order they were created in.
  virtual RegStatus enumKeys(const RegistryKey& key, std::vector<std::string>& names) = 0;

  // All values of key, in the order they were first written.
  virtual RegStatus enumValues(const RegistryKey& key, std::vector<RegistryValue>& values) = 0;

  // One value ("" is the key's default value). kErrorFileNotFound when it is missing.
  virtual RegStatus queryValue(const RegistryKey& key, std::string_view name,
                               RegistryValue& value) = 0;

  virtual RegStatus setValue(const RegistryKey& key, std::string_view name, std::uint32_t type,
                             std::span<const std::uint8_t> data) = 0;

  virtual RegStatus deleteValue(const RegistryKey& key, std::string_view name) = 0;
};

// "HKEY_LOCAL_MACHINE" and so on.
std::string_view registryHiveName(RegistryHive hive);

// A hive from its long or short name ("HKEY_CURRENT_USER", "HKCU"), without regard to case.
std::optional<RegistryHive> parseRegistryHive(std::string_view name);

// Value data as the registry keeps it: strings in UTF-16 LE with a terminating zero, numbers
// little-endian.
std::vector<std::uint8_t> registryStringData(std::string_view text);
std::vector<std::uint8_t> registryDwordData(std::uint32_t value);
std::vector<std::uint8_t> registryQwordData(std::uint64_t value);

// The text of string data, up to its first zero character; an odd last byte is ignored.
std::string registryStringText(std::span<const std::uint8_t> data);

}  // namespace kvr
