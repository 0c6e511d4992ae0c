/*
 * Runs posted tasks and timers on the thread's message queue through a hidden message-only window.
 * post() queues a task under the mutex and sends at most one kLoopWake until runPosted() drains
 * the queue. Each WM_TIMER carries a timer id, which timerDue() looks up in timers_. run() blocks
 * in GetMessageW, while processPending() and pauseWithEvents() handle whatever is waiting without
 * blocking for long. The window's user data points back at the loop and is cleared before the
 * window is destroyed, so later messages fall through to DefWindowProcW.
 */
#include "ui_win32/win32_event_loop.h"

namespace kvr::win32 {

namespace {

constexpr wchar_t kClassName[] = L"KvrEventLoop";

void registerClass(WNDPROC proc) {
  registerWindowClass({kClassName, proc});
}

}  // namespace

void dispatchMessage(MSG& message) {
  // Only key messages that have a target window are offered to its top-level window. A nonzero
  // reply consumes the message and skips TranslateMessage, so no WM_CHAR follows.
  if (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST && message.hwnd) {
    HWND top = GetAncestor(message.hwnd, GA_ROOT);
    if (top && SendMessageW(top, kPreTranslate, 0, reinterpret_cast<LPARAM>(&message))) {
      return;
    }
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

void pauseWithEvents(std::chrono::milliseconds duration) {
  // A duration of 10 ms started at tick 5000 ends at tick 5010.
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(duration.count());
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // WM_QUIT is posted again so that the outer loop's GetMessageW also sees it and ends.
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      dispatchMessage(message);
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return;
    // The wait lasts until new input arrives or the remaining time runs out. MWMO_INPUTAVAILABLE
    // also wakes it for input that is already queued.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  }
}

Win32EventLoop::Win32EventLoop() {
  registerClass(&Win32EventLoop::windowProc);
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  // Until this line, messages reach windowProc with a null loop and go to DefWindowProcW.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32EventLoop::~Win32EventLoop() {
  for (const auto& [id, timer] : timers_) KillTimer(window_, static_cast<UINT_PTR>(id));
  // The user data is cleared before DestroyWindow, so messages sent during destruction no longer
  // reach this object.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

LRESULT CALLBACK Win32EventLoop::windowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  auto* loop = reinterpret_cast<Win32EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (loop && message == kLoopWake) {
    loop->runPosted();
    return 0;
  }
  if (loop && message == WM_TIMER) {
    loop->timerDue(static_cast<TimerId>(wParam));
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void Win32EventLoop::post(Task task) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(task));
    wake = !wakeQueued_;
    wakeQueued_ = true;
  }
  // One message drains the queue; tasks posted meanwhile ride on it.
  if (wake) PostMessageW(window_, kLoopWake, 0, 0);
}

void Win32EventLoop::runPosted() {
  std::deque<Task> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(posted_);
    // The flag is reset under the same lock as the swap, so a post made after this point queues a
    // new wake.
    wakeQueued_ = false;
  }
  for (Task& task : batch) task();
}

EventLoop::TimerId Win32EventLoop::startTimer(std::chrono::milliseconds interval, Task task,
                                              bool repeat) {
  const TimerId id = nextTimerId_++;
  timers_[id] = Timer{std::move(task), repeat};
  // Intervals below USER_TIMER_MINIMUM, zero and negative ones included, are raised to it.
  const auto ms = static_cast<UINT>(std::max<std::int64_t>(USER_TIMER_MINIMUM, interval.count()));
  SetTimer(window_, static_cast<UINT_PTR>(id), ms, nullptr);
  return id;
}

void Win32EventLoop::stopTimer(TimerId id) {
  if (timers_.erase(id) > 0) KillTimer(window_, static_cast<UINT_PTR>(id));
}

void Win32EventLoop::timerDue(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // A single-shot timer is forgotten before its task runs, so the task may start another; a
  // repeating one runs a copy, so the task may stop its own timer.
  Task task = it->second.task;
  if (!it->second.repeat) {
    KillTimer(window_, static_cast<UINT_PTR>(id));
    timers_.erase(it);
  }
  task();
}

void Win32EventLoop::processPending() {
  runPosted();
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    dispatchMessage(message);
  }
}

void Win32EventLoop::run() {
  MSG message;
  while (!quitRequested_) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // 0 means WM_QUIT and -1 an error; both end the loop.
    if (got <= 0) break;
    dispatchMessage(message);
  }
}

void Win32EventLoop::quit() {
  quitRequested_ = true;
  // Wakes run() from its wait.
  PostMessageW(window_, kLoopWake, 0, 0);
}

}  // namespace kvr::win32
