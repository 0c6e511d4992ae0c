// The request settings of the installer and its tools: the request layer's defaults with the
// maker's names for the backup-host cache.
#pragma once

#include "net/http/http_settings.h"

namespace kvr {

HttpSettings installerHttpSettings();

}  // namespace kvr
