// The machine fixture lives in tests/support now; this name stays for the suites that still
// include it by its old place.
#pragma once

#include "support/test_machine.h"
