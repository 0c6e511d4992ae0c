#include "net/hosts/country_cache.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <ctime>
#include <mutex>

#include "base/system_text.h"
#include "platform/machine.h"
#include "platform/registry.h"

namespace kvr {
namespace {

constexpr const char* kCountryValue = "LocalCC";
constexpr const char* kTimeValue = "CCdtid";
constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as a day count since 1899-12-30
constexpr double kSecondsPerDay = 86400.0;

// Readers and writers of this process take turns, so no reader sees a half-saved pair.
std::mutex& cacheMutex() {
  static std::mutex mutex;
  return mutex;
}

// How far the local time of day is ahead of UTC at when: the local calendar fields read as if
// they were UTC, less when itself.
long localOffsetSeconds(std::time_t when) {
  std::tm local{};
  if (!localCalendarTime(when, local)) return 0;
  using namespace std::chrono;
  const sys_days day = year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                       static_cast<unsigned>(local.tm_mday);
  const auto asUtc = day + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
  return static_cast<long>(asUtc.time_since_epoch().count() - static_cast<std::int64_t>(when));
}

}  // namespace

std::string normalizeCountryCode(const std::string& code) {
  if (code.size() != 2) return {};
  std::string out;
  for (const char c : code) {
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      out += c;
    } else {
      return {};
    }
  }
  return out;
}

std::string encodeSaveTime(std::chrono::system_clock::time_point time) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::duration<double>>(time.time_since_epoch()).count();
  const double local =
      seconds + static_cast<double>(localOffsetSeconds(std::chrono::system_clock::to_time_t(time)));
  const double days = local / kSecondsPerDay + kUnixEpochDays;
  return std::to_string(std::bit_cast<std::int64_t>(days));
}

bool decodeSaveTime(const std::string& text, std::chrono::system_clock::time_point& time) {
  std::int64_t bits = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, bits);
  if (result.ec != std::errc() || result.ptr != end) return false;
  const double days = std::bit_cast<double>(bits);
  // Beyond a few thousand years either way is no time this program wrote.
  if (!std::isfinite(days) || days < 0 || days > 3000000) return false;
  const double local = (days - kUnixEpochDays) * kSecondsPerDay;
  const auto approx = static_cast<std::time_t>(local);
  const double utc = local - static_cast<double>(localOffsetSeconds(approx));
  time = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(utc)));
  return true;
}

std::string readSavedCountry(Machine& machine, const std::string& keyPath,
                             std::chrono::system_clock::time_point now) {
  if (keyPath.empty()) return {};
  std::lock_guard lock(cacheMutex());
  for (const RegistryHive hive : {RegistryHive::LocalMachine, RegistryHive::CurrentUser}) {
    try {
      TRegistry registry(machine, kKeyRead);
      registry.SetRootKey(hive);
      if (!registry.OpenKeyReadOnly(keyPath) || !registry.ValueExists(kTimeValue)) continue;
      std::chrono::system_clock::time_point saved;
      if (!decodeSaveTime(registry.ReadString(kTimeValue), saved)) continue;
      if (now - saved > kCountryCacheLifetime) continue;
      if (!registry.ValueExists(kCountryValue)) continue;
      const std::string code = normalizeCountryCode(registry.ReadString(kCountryValue));
      if (!code.empty()) return code;
    } catch (...) {
      // A value of the wrong type or a failing store: nothing usable in this hive.
    }
  }
  return {};
}

void saveCountry(Machine& machine, const std::string& keyPath, const std::string& code,
                 std::chrono::system_clock::time_point now) {
  if (keyPath.empty()) return;
  std::lock_guard lock(cacheMutex());
  for (const RegistryHive hive : {RegistryHive::LocalMachine, RegistryHive::CurrentUser}) {
    try {
      TRegistry registry(machine);
      registry.SetRootKey(hive);
      if (!registry.OpenKey(keyPath, true)) continue;
      registry.DeleteValue(kCountryValue);
      registry.WriteString(kCountryValue, code);
      registry.WriteString(kTimeValue, encodeSaveTime(now));
    } catch (...) {
      // Not writable here; the other hive may be.
    }
  }
}

}  // namespace kvr
