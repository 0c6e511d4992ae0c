/*
 * Builds the request layer's default settings, replacing only the backup-host cache folder and
 * registry key.
 */
#include "install/installer_http_settings.h"

#include "install/product_constants.h"

namespace kvr {

HttpSettings installerHttpSettings() {
  HttpSettings settings;
  settings.cacheFolder = kHostCacheFolder;
  settings.cacheRegistryKey = kHostCacheRegistryKey;
  return settings;
}

}  // namespace kvr
