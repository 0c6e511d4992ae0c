// The download controller's services on a real machine: the multipart transfer engine over the
// request context, the machine's system proxy, and (for the installer, which speaks Windows
// paths) the machine's path mapping.
#pragma once

#include "base/event_loop.h"
#include "net/download/downloader.h"
#include "net/engine/multipart_http_downloader.h"

namespace kvr {

class HttpContext;

enum class DownloaderPaths {
  kWindows,  // FileName is a Windows path of the emulated machine
  kLocal,    // FileName is a path of this system (command-line tools)
};

DownloaderServices MachineDownloaderServices(EventLoop& loop, HttpContext& context,
                                             DownloaderPaths paths = DownloaderPaths::kWindows,
                                             MultipartTimings timings = {});

}  // namespace kvr
