// The country found by IP look-up, saved for a week under the maker's key (keyPath, e.g.
// "\SOFTWARE\Maker": "LocalCC" and the save time "CCdtid") in the machine hive and in the user
// hive. An empty keyPath keeps nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kvr {

class Machine;

// How long a saved country counts as fresh.
inline constexpr std::chrono::seconds kCountryCacheLifetime{604800};

// The saved country of the machine hive, else of the user hive, when its save time is fresh;
// empty otherwise. Read errors count as nothing saved.
std::string readSavedCountry(Machine& machine, const std::string& keyPath,
                             std::chrono::system_clock::time_point now);

// Saves code with the time now in both hives; errors are ignored (the machine hive is often not
// writable).
void saveCountry(Machine& machine, const std::string& keyPath, const std::string& code,
                 std::chrono::system_clock::time_point now);

// "CCdtid": the local time as a day count since 1899-12-30, its double's bits as a signed
// 64-bit integer in decimal.
std::string encodeSaveTime(std::chrono::system_clock::time_point time);
// nullopt-like: false when the text is not such a number.
bool decodeSaveTime(const std::string& text, std::chrono::system_clock::time_point& time);

// Two ASCII letters, upper case; empty for anything else.
std::string normalizeCountryCode(const std::string& code);

}  // namespace kvr
