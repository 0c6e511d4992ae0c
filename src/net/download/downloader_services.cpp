/*
 * Builds the real-machine services from lambdas that capture the loop and the request context by
 * reference, so both must outlive the returned services and every engine made from them.
 */
#include "net/download/downloader_services.h"

#include "net/http/http_context.h"
#include "net/http/system_proxy.h"
#include "platform/machine.h"

namespace kvr {

DownloaderServices MachineDownloaderServices(EventLoop& loop, HttpContext& context,
                                             DownloaderPaths paths, MultipartTimings timings) {
  DownloaderServices services;
  services.engineFactory = [&loop, &context, timings]() -> std::unique_ptr<MultipartEngine> {
    return std::make_unique<TMultipartHttpDownloader>(loop, context, timings);
  };
  services.getSystemProxy = [&context](SystemProxy& proxy) {
    return GetSystemProxy(context.machine(), "Http", proxy);
  };
  // With kLocal, hostPath is left unset, so no Windows path mapping is offered.
  if (paths == DownloaderPaths::kWindows) {
    services.hostPath = [&context](const std::string& fileName) {
      return context.machine().hostPath(fileName);
    };
  }
  return services;
}

}  // namespace kvr
