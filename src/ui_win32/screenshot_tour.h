// The screenshot tour of the Windows window: every page and dialog in every language drawn to
// PNG files, a folder per language and a contact sheet each, and the check that no caption is
// cut short by its control.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kvr {

class Machine;

namespace win32 {

// The pages the tour visits, in order: "Main", "MainWithOffers", "InstallOption", "Download",
// "FinishedSuccess", "FinishedFailure" (then "Notice" and "Loading").
const std::vector<std::string>& tourPages();

// Writes DIR/<Language>/<page>.png for every page, the notice dialog and the loading window,
// and DIR/<Language>.png, their contact sheet. Prints the cut captions it finds to standard
// error; returns how many it found.
int runScreenshotTour(const Machine& machine, const std::filesystem::path& dir);

}  // namespace win32
}  // namespace kvr
