// Registry access for the installer's own code: a root key, an access mask that also picks the
// 32-bit or 64-bit view, one open key at a time, typed reads that fail loudly and a reader that
// renders any value as text. One object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/registry_store.h"

namespace kvr {

class Machine;

// Raised by the typed reads and writes; callers catch it.
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry {
 public:
  // processIs32Bit: which view a mask without view bits means (a 32-bit process sees the
  // 32-bit view).
  TRegistry(RegistryStore& store, bool processIs32Bit, std::uint32_t access = kKeyAllAccess);
  explicit TRegistry(Machine& machine, std::uint32_t access = kKeyAllAccess);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  RegistryHive RootKey() const { return rootKey_; }
  // Switches the root; closes the open key.
  void SetRootKey(RegistryHive root);
  std::uint32_t Access() const { return access_; }
  void SetAccess(std::uint32_t access) { access_ = access; }
  bool LazyWrite() const { return lazyWrite_; }
  void SetLazyWrite(bool lazyWrite) { lazyWrite_ = lazyWrite; }
  bool HasCurrentKey() const { return currentKey_.isOpen(); }
  const std::string& CurrentPath() const { return currentPath_; }

  // A path starting with "\" is taken from the root, any other from the open key (or the root
  // when none is open). With canCreate missing keys are created. The key opened becomes current.
  bool OpenKey(const std::string& key, bool canCreate);
  // Tries KEY_READ, then KEY_READ without KEY_NOTIFY, then KEY_QUERY_VALUE, each with the view
  // bits of Access; the first that works becomes Access.
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();

  bool ValueExists(const std::string& name);
  TRegDataType GetDataType(const std::string& name);
  // Size in bytes; -1 when the value cannot be queried.
  int GetDataSize(const std::string& name);

  // Empty when the value is missing or empty; raises for a value that is not a string.
  std::string ReadString(const std::string& name);
  void WriteString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, std::int32_t value);
  void WriteBool(const std::string& name, bool value);
  // REG_DWORD (sign-extended) or REG_QWORD; anything else raises.
  std::int64_t ReadInteger64(const std::string& name);
  bool ReadBool(const std::string& name);
  // Copies a binary (or unknown-typed) value into buffer and returns its size; 0 when the value
  // is missing. Raises when the value has another type or does not fit.
  int ReadBinaryData(const std::string& name, void* buffer, int bufferSize);

  // Sub-key names of the open key in enumeration order, without "Wow6432Node".
  void GetKeyNames(std::vector<std::string>& list);
  bool DeleteValue(const std::string& name);
  // Deletes the key (relative or from the root, as OpenKey) with everything under it.
  bool DeleteKey(const std::string& key);

  // Any value as text: strings as they are, REG_DWORD in decimal ("dword:" and 8 hexadecimal
  // digits with prefix), everything else as "01,AB" bytes ("hex:01,AB" with prefix).
  std::string ReadValueAsText(const std::string& name, bool withPrefix);

 private:
  // nullopt when the mask asks for both views at once.
  std::optional<RegistryView> view(std::uint32_t access) const;
  // The path from the root that a key argument names ("\" first: from the root; otherwise from
  // the open key).
  std::string resolve(const std::string& key) const;
  bool openWith(const std::string& key, std::uint32_t access, bool canCreate);
  RegStatus query(const std::string& name, RegistryValue& value);
  void write(const std::string& name, std::uint32_t type, const std::vector<std::uint8_t>& data);

  RegistryStore& store_;
  bool processIs32Bit_;
  RegistryHive rootKey_ = RegistryHive::CurrentUser;
  std::uint32_t access_;
  bool lazyWrite_ = true;
  RegistryKey currentKey_;
  std::string currentPath_;  // from the root, without a leading "\"
};

}  // namespace kvr
