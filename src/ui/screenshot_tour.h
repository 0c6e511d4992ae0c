// The screenshot tour: every page and dialog of the installer in every language, drawn
// offscreen to PNG files with one contact sheet per language, and the check that no caption is
// cut short by its control.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class QWidget;

namespace kvr {

class Machine;
class MainWindow;
class TLanguage;

// The named controls of window (and its children) whose caption does not fit their size:
// "lbl_AgreenInstall" and so on. Hidden controls are not looked at.
std::vector<std::string> clippedCaptions(const QWidget& window);
// The controls of the offer frames on show in window that stand outside their frame, or whose
// text is cut short: "QLabel "No, thanks" outside the page".
std::vector<std::string> misplacedOfferControls(const QWidget& window);

// Puts the language with this internal name on the window as the installer does after a
// language change (pass over the components, composed texts). False when it has no file.
bool showLanguage(MainWindow& window, TLanguage& language, const std::string& languageName);

// The pages the tour visits, in order: "Main", "MainWithOffers" (with the sample welcome panel),
// "OfferSingle", "OfferTwo" (the sample offer pages), "InstallOption", "Download",
// "FinishedSuccess", "FinishedFailure".
const std::vector<std::string>& tourPages();
// Shows one page of the tour with sample content (the Download page at 67 %).
void showTourPage(MainWindow& window, const TLanguage& language, const std::string& languageName,
                  const std::string& page);

// Writes DIR/<Language>/<page>.png for every page, the notice dialog and the loading window,
// and DIR/<Language>.png, a contact sheet of them. Prints the clipped captions it finds to
// standard error; returns how many it found.
int runScreenshotTour(const Machine& machine, const std::filesystem::path& dir);

}  // namespace kvr
