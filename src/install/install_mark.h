// The "InstallFinished" mark that the product's setup leaves when it has completed the
// installation: REG_DWORD 1 under HKEY_CURRENT_USER "Software\Kelvra Screen Recorder", in the
// view a 32-bit process sees by default.
//
// The mark outlives the run that wrote it, so it is cleared before every setup run: a setup that
// then fails, or is interrupted, cannot be taken for a success because of an earlier one. The
// value cleared is remembered and put back when the run is judged failed, so that a failed run
// does not leave an earlier working installation without its mark.
#pragma once

#include <optional>
#include <string_view>

#include "platform/machine.h"
#include "platform/registry_store.h"

namespace kvr {

inline constexpr std::string_view kProductUserKey = "Software\\Kelvra Screen Recorder";
inline constexpr std::string_view kInstallFinishedValue = "InstallFinished";

// True only when the value exists, is an integer and is 1. A missing key or value, another
// number, a value of another type or a registry error count as not finished.
bool ReadInstallFinishedMark(Machine& machine);

// Removes the mark before a setup runs. When the value cannot be removed it is overwritten with
// 0. True when the mark no longer reads as finished. previous, when given, receives the value
// that was there (its type and data, whatever they were), or nullopt when there was none.
bool ClearInstallFinishedMark(Machine& machine, std::optional<RegistryValue>* previous = nullptr);

// After a run judged failed: writes back the value that ClearInstallFinishedMark found, exactly
// (type and data). Nothing happens when there was none. True when the value was written back
// or there was nothing to write.
bool RestoreInstallFinishedMark(Machine& machine, const std::optional<RegistryValue>& previous);

}  // namespace kvr
