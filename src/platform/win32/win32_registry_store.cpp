/*
 * Maps the store interface onto the Windows registry API. openKey opens or creates a key and hands
 * back only a numeric id, while the HKEY stays in handles_ under mutex_. Every later call on that
 * key looks the handle up through handleOf and returns kErrorInvalidHandle for an unknown id.
 * Paths and names are widened with wideFromUtf8 and come back through narrow, and Windows error
 * codes pass through cast to RegStatus. Handles held in handles_ are closed only when the store is
 * destroyed.
 */
#include "platform/win32/win32_registry_store.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

#include <string>

namespace kvr {
namespace {

// Converts length UTF-16 units, which need no terminator, in two passes: the first call with no
// buffer returns the byte count, and the second fills a string of exactly that size. A failed size
// query (0) gives an empty string instead of a negative size.
std::string narrow(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr,
                          nullptr);
  }
  return out;
}

// A value outside the four hives falls through the switch to the current user's root.
HKEY rootOf(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::ClassesRoot:
      return HKEY_CLASSES_ROOT;
    case RegistryHive::CurrentUser:
      return HKEY_CURRENT_USER;
    case RegistryHive::LocalMachine:
      return HKEY_LOCAL_MACHINE;
    case RegistryHive::Users:
      return HKEY_USERS;
  }
  return HKEY_CURRENT_USER;
}

// Any view other than Bits32 selects the 64-bit view, so every open names its view explicitly
// whatever the bitness of the process.
REGSAM viewFlag(RegistryView view) {
  return view == RegistryView::Bits32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

}  // namespace

// Closes every handle an openKey left in the map.
Win32RegistryStore::~Win32RegistryStore() {
  for (const auto& [id, handle] : handles_) ::RegCloseKey(static_cast<HKEY>(handle));
}

void* Win32RegistryStore::handleOf(const RegistryKey& key) {
  // The lock is needed because openKey may insert into handles_ on another thread.
  std::lock_guard lock(mutex_);
  const auto it = handles_.find(key.id);
  return it == handles_.end() ? nullptr : it->second;
}

RegStatus Win32RegistryStore::openKey(RegistryHive hive, std::string_view path, RegistryView view,
                                      std::uint32_t access, bool create, RegistryKey& key,
                                      bool* created) {
  // The view is the caller's choice through the view argument, not through the rights.
  const REGSAM rights = (access & ~kKeyWow64Res) | viewFlag(view);
  const std::wstring subKey = wideFromUtf8(path);
  HKEY handle = nullptr;
  DWORD disposition = 0;
  const LSTATUS status =
      create ? ::RegCreateKeyExW(rootOf(hive), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 rights, nullptr, &handle, &disposition)
             : ::RegOpenKeyExW(rootOf(hive), subKey.c_str(), 0, rights, &handle);
  // On failure, key and *created are left as they were and no id is used up.
  if (status != ERROR_SUCCESS) return static_cast<RegStatus>(status);
  // RegOpenKeyExW leaves disposition at 0, so *created is false whenever create is false.
  if (created != nullptr) *created = disposition == REG_CREATED_NEW_KEY;
  // The lock is taken only after the system call, so a slow open does not hold up lookups of other
  // keys.
  std::lock_guard lock(mutex_);
  // Ids start at 1 and only grow, so one store never hands out the same id twice.
  key.id = nextId_++;
  key.hive = hive;
  // The stored rights leave out the view bits, because the view is carried by the view argument.
  key.access = access & ~kKeyWow64Res;
  handles_[key.id] = handle;
  return kErrorSuccess;
}

RegStatus Win32RegistryStore::deleteKey(RegistryHive hive, std::string_view path,
                                        RegistryView view) {
  // The parent in the asked view, then the whole tree below the last component.
  const std::size_t split = path.rfind('\\');
  // For "Software\\Vendor\\App" the parent is "Software\\Vendor" and the leaf "App"; a path
  // without a backslash has the hive root ("") as its parent.
  const std::wstring parent =
      wideFromUtf8(split == std::string_view::npos ? "" : path.substr(0, split));
  const std::wstring leaf =
      wideFromUtf8(split == std::string_view::npos ? path : path.substr(split + 1));
  // A trailing backslash leaves an empty leaf, which is refused instead of deleting the parent's
  // whole tree.
  if (leaf.empty()) return kErrorInvalidParameter;
  HKEY parentKey = nullptr;
  LSTATUS status = ::RegOpenKeyExW(rootOf(hive), parent.c_str(), 0,
                                   KEY_READ | KEY_WRITE | DELETE | viewFlag(view), &parentKey);
  if (status != ERROR_SUCCESS) return static_cast<RegStatus>(status);
  // RegDeleteTreeW removes the subkeys and values below the leaf, then RegDeleteKeyExW removes the
  // leaf itself in the asked view.
  status = ::RegDeleteTreeW(parentKey, leaf.c_str());
  if (status == ERROR_SUCCESS) {
    status = ::RegDeleteKeyExW(parentKey, leaf.c_str(), viewFlag(view), 0);
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;  // the tree took it already
  }
  ::RegCloseKey(parentKey);
  return static_cast<RegStatus>(status);
}

RegStatus Win32RegistryStore::enumKeys(const RegistryKey& key, std::vector<std::string>& names) {
  const HKEY handle = static_cast<HKEY>(handleOf(key));
  if (handle == nullptr) return kErrorInvalidHandle;
  // names is cleared only after the handle check, so an unknown key leaves it untouched; an error
  // partway returns with the names read so far.
  names.clear();
  wchar_t name[kMaxKeyNameLength + 1];
  for (DWORD index = 0;; ++index) {
    // Reset on each pass, because the call overwrites it with the name length without the
    // terminator.
    DWORD length = kMaxKeyNameLength + 1;
    const LSTATUS status =
        ::RegEnumKeyExW(handle, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return kErrorSuccess;
    if (status != ERROR_SUCCESS) return static_cast<RegStatus>(status);
    names.push_back(narrow(name, length));
  }
}

RegStatus Win32RegistryStore::enumValues(const RegistryKey& key,
                                         std::vector<RegistryValue>& values) {
  const HKEY handle = static_cast<HKEY>(handleOf(key));
  if (handle == nullptr) return kErrorInvalidHandle;
  values.clear();
  std::wstring name(kMaxValueNameLength + 1, L'\0');
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD type = 0;
    DWORD size = 0;
    // The first call passes no data buffer and only learns the name, type and size; the second
    // call at the same index reads the data.
    LSTATUS status =
        ::RegEnumValueW(handle, index, name.data(), &nameLength, nullptr, &type, nullptr, &size);
    if (status == ERROR_NO_MORE_ITEMS) return kErrorSuccess;
    if (status != ERROR_SUCCESS) return static_cast<RegStatus>(status);
    RegistryValue value;
    value.name = narrow(name.data(), nameLength);
    value.type = type;
    value.data.resize(size);
    // The first call replaced nameLength with the actual name length, so the full buffer size is
    // restored before the second call.
    nameLength = static_cast<DWORD>(name.size());
    status = ::RegEnumValueW(handle, index, name.data(), &nameLength, nullptr, &type,
                             value.data.data(), &size);
    if (status != ERROR_SUCCESS) return static_cast<RegStatus>(status);
    // Trimmed to the byte count the second call reports.
    value.data.resize(size);
    values.push_back(std::move(value));
  }
}

RegStatus Win32RegistryStore::queryValue(const RegistryKey& key, std::string_view name,
                                         RegistryValue& value) {
  const HKEY handle = static_cast<HKEY>(handleOf(key));
  if (handle == nullptr) return kErrorInvalidHandle;
  const std::wstring valueName = wideFromUtf8(name);
  for (;;) {
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = ::RegQueryValueExW(handle, valueName.c_str(), nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) return static_cast<RegStatus>(status);
    std::vector<std::uint8_t> data(size);
    status = ::RegQueryValueExW(handle, valueName.c_str(), nullptr, &type, data.data(), &size);
    // The value grew between the size query and the read, so the loop asks for the size again.
    if (status == ERROR_MORE_DATA) continue;  // it grew meanwhile
    if (status != ERROR_SUCCESS) return static_cast<RegStatus>(status);
    data.resize(size);
    // value is written only on success, so a failing query leaves the caller's value as it was.
    value.name = std::string(name);
    value.type = type;
    value.data = std::move(data);
    return kErrorSuccess;
  }
}

RegStatus Win32RegistryStore::setValue(const RegistryKey& key, std::string_view name,
                                       std::uint32_t type, std::span<const std::uint8_t> data) {
  const HKEY handle = static_cast<HKEY>(handleOf(key));
  if (handle == nullptr) return kErrorInvalidHandle;
  // Data above kMaxValueDataBytes is refused before any system call.
  if (data.size() > kMaxValueDataBytes) return kErrorInvalidParameter;
  const std::wstring valueName = wideFromUtf8(name);
  return static_cast<RegStatus>(::RegSetValueExW(handle, valueName.c_str(), 0, type, data.data(),
                                                 static_cast<DWORD>(data.size())));
}

RegStatus Win32RegistryStore::deleteValue(const RegistryKey& key, std::string_view name) {
  const HKEY handle = static_cast<HKEY>(handleOf(key));
  if (handle == nullptr) return kErrorInvalidHandle;
  const std::wstring valueName = wideFromUtf8(name);
  return static_cast<RegStatus>(::RegDeleteValueW(handle, valueName.c_str()));
}

}  // namespace kvr
