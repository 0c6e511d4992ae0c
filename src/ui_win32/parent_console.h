// A Windows GUI program has no console of its own: when it was started from one (a script, a
// command prompt) and its standard output and error lead nowhere, they are joined to the
// parent's console, so a silent run's failure reason can still be read there.
#pragma once

namespace kvr::win32 {

void attachParentConsole();

}  // namespace kvr::win32
