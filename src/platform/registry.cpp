/*
 * TRegistry keeps one root hive, one access mask and at most one open key over a RegistryStore,
 * and turns the store's status codes into booleans or ERegistryException. OpenKey and
 * OpenKeyReadOnly go through openWith, which takes the view from the mask's view bits, resolves
 * the path from the root, and makes the key current only when the store opens it. Every read goes
 * through query, which answers kErrorInvalidHandle while no key is open. Typed reads then check
 * type and size and raise on a mismatch, and writes raise when no key is open or the store
 * refuses. SetRootKey closes the open key, so a path from one hive is never reused in another.
 */
#include "platform/registry.h"

#include <array>
#include <cstring>

#include "base/text.h"
#include "platform/machine.h"

namespace kvr {

namespace {

// A listing longer than this yields an empty list rather than a partial one.
constexpr std::size_t kMaxListedSubKeys = 500000;

// Messages are built by literal replacement: a value name may itself hold "%s".
[[noreturn]] void raise(std::string_view message, std::string_view name) {
  throw ERegistryException(replaceAll(message, "%s", name));
}

[[noreturn]] void invalidType(std::string_view name) {
  raise("Invalid data type for '%s'", name);
}

// Only these four types are mapped; REG_QWORD, REG_MULTI_SZ and the rest become rdUnknown, which
// ReadBinaryData accepts like binary.
TRegDataType dataType(std::uint32_t type) {
  switch (type) {
    case kRegSz:
      return TRegDataType::rdString;
    case kRegExpandSz:
      return TRegDataType::rdExpandString;
    case kRegDword:
      return TRegDataType::rdInteger;
    case kRegBinary:
      return TRegDataType::rdBinary;
    default:
      return TRegDataType::rdUnknown;
  }
}

// Walks from the last byte to the first, so {0x78, 0x56, 0x34, 0x12} gives 0x12345678; callers
// check the size first, since bytes past the eighth would shift the high ones out.
std::uint64_t littleEndian(const std::vector<std::uint8_t>& data) {
  std::uint64_t value = 0;
  for (std::size_t i = data.size(); i-- > 0;) value = (value << 8) | data[i];
  return value;
}

// The do-while makes zero print as "0"; padding only lengthens and never cuts, so (0xAB, 4) gives
// "00AB" and (0x1FF, 2) gives "1FF".
std::string upperHex(std::uint64_t value, int minDigits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (text.size() < static_cast<std::size_t>(minDigits)) {
    text.insert(0, static_cast<std::size_t>(minDigits) - text.size(), '0');
  }
  return text;
}

// An empty side returns the other unchanged, so no stray backslash appears: ("", "A") gives "A"
// and ("A", "B") gives "A\B".
std::string joinPath(const std::string& base, const std::string& sub) {
  if (base.empty()) return sub;
  if (sub.empty()) return base;
  return base + "\\" + sub;
}

}  // namespace

// Only a reference to the store is kept, so the store must outlive this object.
TRegistry::TRegistry(RegistryStore& store, bool processIs32Bit, std::uint32_t access)
    : store_(store), processIs32Bit_(processIs32Bit), access_(access) {}

TRegistry::TRegistry(Machine& machine, std::uint32_t access)
    : TRegistry(machine.registry(), machine.processIs32Bit(), access) {}

TRegistry::~TRegistry() {
  CloseKey();
}

void TRegistry::SetRootKey(RegistryHive root) {
  // Setting the same hive again keeps the open key.
  if (root == rootKey_) return;
  rootKey_ = root;
  CloseKey();
}

std::optional<RegistryView> TRegistry::view(std::uint32_t access) const {
  // Both view bits at once (0x300) fall to the default and give nullopt; no view bits means the
  // process's own view.
  switch (access & kKeyWow64Res) {
    case kKeyWow64_64Key:
      return RegistryView::Bits64;
    case kKeyWow64_32Key:
      return RegistryView::Bits32;
    case 0:
      return processIs32Bit_ ? RegistryView::Bits32 : RegistryView::Bits64;
    default:
      return std::nullopt;
  }
}

std::string TRegistry::resolve(const std::string& key) const {
  // An empty key is relative, so it names the open key itself, or the hive ("") when none is open.
  const bool relative = key.empty() || key.front() != '\\';
  const std::string path = relative ? key : key.substr(1);
  // With "SOFTWARE\A" open, "B" gives "SOFTWARE\A\B", while "\B" gives "B" from the root.
  return relative && currentKey_.isOpen() ? joinPath(currentPath_, path) : path;
}

bool TRegistry::openWith(const std::string& key, std::uint32_t access, bool canCreate) {
  const std::optional<RegistryView> v = view(access);
  if (!v) return false;
  const std::string path = resolve(key);
  // Creation is turned off for "" and "\", so reopening the open key or the hive never creates
  // anything.
  const bool relativeEmpty = key.empty() || key == "\\";
  RegistryKey opened;
  // The store is asked before CloseKey, so a failed open leaves the previous key and its path
  // current.
  if (store_.openKey(rootKey_, path, *v, access, canCreate && !relativeEmpty, opened) !=
      kErrorSuccess) {
    return false;
  }
  CloseKey();
  currentKey_ = opened;
  currentPath_ = path;
  return true;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  return openWith(key, access_, canCreate);
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  // Tried from the widest mask to the narrowest; the second is KEY_READ with only the KEY_NOTIFY
  // bit cleared.
  static constexpr std::array<std::uint32_t, 3> kReadMasks{kKeyRead, kKeyRead & ~kKeyNotify,
                                                           kKeyQueryValue};
  for (std::uint32_t mask : kReadMasks) {
    // The view bits of the current mask are kept; on success the whole mask replaces access_, so
    // later OpenKey calls use these read-only rights.
    const std::uint32_t access = mask | (access_ & kKeyWow64Res);
    if (openWith(key, access, false)) {
      access_ = access;
      return true;
    }
  }
  return false;
}

void TRegistry::CloseKey() {
  // Every change is committed when it is made, so there is nothing to flush when LazyWrite is
  // off.
  currentKey_ = RegistryKey{};
  currentPath_.clear();
}

RegStatus TRegistry::query(const std::string& name, RegistryValue& value) {
  if (!currentKey_.isOpen()) return kErrorInvalidHandle;
  return store_.queryValue(currentKey_, name, value);
}

void TRegistry::write(const std::string& name, std::uint32_t type,
                      const std::vector<std::uint8_t>& data) {
  // The && short-circuits, so the store is not called while no key is open.
  if (!currentKey_.isOpen() || store_.setValue(currentKey_, name, type, data) != kErrorSuccess) {
    raise("Failed to set data for '%s'", name);
  }
}

bool TRegistry::ValueExists(const std::string& name) {
  RegistryValue value;
  return query(name, value) == kErrorSuccess;
}

TRegDataType TRegistry::GetDataType(const std::string& name) {
  RegistryValue value;
  return query(name, value) == kErrorSuccess ? dataType(value.type) : TRegDataType::rdUnknown;
}

int TRegistry::GetDataSize(const std::string& name) {
  RegistryValue value;
  return query(name, value) == kErrorSuccess ? static_cast<int>(value.data.size()) : -1;
}

std::string TRegistry::ReadString(const std::string& name) {
  RegistryValue value;
  // A missing value or one with no data reads as "" before the type is checked, so an empty value
  // of any type gives no error.
  if (query(name, value) != kErrorSuccess || value.data.empty()) return {};
  if (value.type != kRegSz && value.type != kRegExpandSz) invalidType(name);
  return registryStringText(value.data);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  // Text that is not UTF-8 would come back altered: refuse it rather than store something else.
  if (utf16ToUtf8(utf8ToUtf16(value)) != value) raise("Failed to set data for '%s'", name);
  write(name, kRegSz, registryStringData(value));
}

void TRegistry::WriteInteger(const std::string& name, std::int32_t value) {
  // The cast keeps the bit pattern: -1 is stored as FF FF FF FF.
  write(name, kRegDword, registryDwordData(static_cast<std::uint32_t>(value)));
}

void TRegistry::WriteBool(const std::string& name, bool value) {
  WriteInteger(name, value ? 1 : 0);
}

std::int64_t TRegistry::ReadInteger64(const std::string& name) {
  RegistryValue value;
  if (const RegStatus s = query(name, value); s != kErrorSuccess) {
    // The status is appended to the name, so a missing value raises with a message ending in
    // "_query Info failed2".
    invalidType(name + "_query Info failed" + std::to_string(s));
  }
  // A number of the wrong width is refused rather than read half or in part.
  const auto widthError = [&](std::size_t width) {
    // More bytes than expected report kErrorMoreData (234), fewer report kErrorInvalidData (13).
    return std::to_string(value.data.size() > width ? kErrorMoreData : kErrorInvalidData);
  };
  if (value.type == kRegDword) {
    if (value.data.size() != 4) invalidType(name + "_GetDWORD failed" + widthError(4));
    // The narrowing to int32 sign-extends: FF FF FF FF becomes 0xFFFFFFFF, then -1 as int32, then
    // -1 as int64.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(littleEndian(value.data)));
  }
  if (value.type == kRegQword) {
    if (value.data.size() != 8) invalidType(name + "_GetQDWORD failed" + widthError(8));
    return static_cast<std::int64_t>(littleEndian(value.data));
  }
  // invalidType never returns, so every other type ends here with an exception.
  invalidType(name + "_type failed" + std::to_string(value.type));
}

bool TRegistry::ReadBool(const std::string& name) {
  return ReadInteger64(name) != 0;
}

int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int bufferSize) {
  RegistryValue value;
  if (query(name, value) != kErrorSuccess) return 0;
  const TRegDataType type = dataType(value.type);
  const auto size = static_cast<int>(value.data.size());
  // The type is checked before the size, so a REG_DWORD raises even when the buffer has room.
  if ((type != TRegDataType::rdBinary && type != TRegDataType::rdUnknown) || size > bufferSize) {
    invalidType(name);
  }
  // A zero-size value copies nothing and returns 0, so buffer may be null in that case.
  if (size > 0) {
    if (buffer == nullptr) raise("Failed to get data for '%s'", name);
    std::memcpy(buffer, value.data.data(), value.data.size());
  }
  return size;
}

void TRegistry::GetKeyNames(std::vector<std::string>& list) {
  list.clear();
  if (!currentKey_.isOpen()) return;
  std::vector<std::string> names;
  // On failure or too many names the list stays empty, since it was cleared at the start.
  if (store_.enumKeys(currentKey_, names) != kErrorSuccess || names.size() > kMaxListedSubKeys) {
    return;
  }
  for (std::string& name : names) {
    // Control characters are trimmed before the case-insensitive comparison, so variants of
    // "Wow6432Node" are dropped too.
    if (!equalsIgnoreCase(trimControlView(name), "wow6432node")) list.push_back(std::move(name));
  }
}

bool TRegistry::DeleteValue(const std::string& name) {
  return currentKey_.isOpen() && store_.deleteValue(currentKey_, name) == kErrorSuccess;
}

bool TRegistry::DeleteKey(const std::string& key) {
  const std::optional<RegistryView> v = view(access_);
  const std::string path = resolve(key);
  // An empty argument would name the open key itself (or the hive): never deleted by accident.
  if (!v || key.empty() || key == "\\") return false;
  return store_.deleteKey(rootKey_, path, *v) == kErrorSuccess;
}

std::string TRegistry::ReadValueAsText(const std::string& name, bool withPrefix) {
  RegistryValue value;
  if (query(name, value) != kErrorSuccess || value.data.empty()) return {};
  if (value.type == kRegSz || value.type == kRegExpandSz) return registryStringText(value.data);
  // A REG_DWORD whose data is not exactly four bytes falls through to the hex form below.
  if (value.type == kRegDword && value.data.size() == 4) {
    const std::int64_t number =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(littleEndian(value.data)));
    // Without prefix 10 gives "10"; with prefix 10 gives "dword:0000000A".
    return withPrefix ? "dword:" + upperHex(static_cast<std::uint64_t>(number), 8)
                      : std::to_string(number);
  }
  std::string text = withPrefix ? "hex:" : "";
  // Each byte becomes two hex digits joined by commas: {0x01, 0xAB} gives "01,AB".
  for (std::size_t i = 0; i < value.data.size(); ++i) {
    if (i > 0) text += ',';
    text += upperHex(value.data[i], 2);
  }
  return text;
}

}  // namespace kvr
