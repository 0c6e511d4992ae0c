// What a window's controls ask of the page flow, toolkit-free: a window room hands each user
// action to one of these, and pageFlowCommands wires them to the one page flow.
#pragma once

#include <functional>

namespace kvr {

class EventLoop;
class InstallerPageFlow;

// Each may be left empty.
struct WindowCommands {
  std::function<void()> installNow;         // "Install Now", and "Install" on the options page
  std::function<void()> customize;          // "Customize..."
  std::function<void()> back;               // "Back"
  std::function<void()> browse;             // "Browse..."
  std::function<void()> requestClose;       // the four close buttons, Escape
  std::function<bool()> queryClose;         // every attempt to close the window: true to close
  std::function<void()> closed;             // the window has closed (a system close)
  std::function<void(int)> changeLanguage;  // the user chose an entry of the language box
  std::function<void(int)> openLink;        // the licence line's links 0 and 1
  std::function<void()> runNow;             // "Run Now"
  std::function<void()> finishClose;        // "Close" after a failure
  std::function<void()> retry;              // "Try again" after a failure
};

// The window's controls driving the page flow; a system close ends the loop.
WindowCommands pageFlowCommands(InstallerPageFlow& flow, EventLoop& loop);

}  // namespace kvr
