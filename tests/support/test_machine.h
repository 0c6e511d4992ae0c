// The machine a test runs over, asked for through this one header. Each system keeps its own
// TestMachine in tests/support/<system>/system_test_machine.h:
//
// - POSIX: a fresh emulated machine in a temporary prefix. Its configuration (the machine.ini
//   text or a MachineConfig, reopen, writeScript) belongs to the emulation, so the tests that use
//   it live in the posix/ folder of their suite.
// - Windows: the real machine the tests run on, with a temporary folder for the test's files.
//
// Both have operator-> and operator* for the Machine, prefix() (the test's own folder), host()
// (a Windows path as a file of the host), writeFile() (a file at a Windows path, folders
// created) and scratchPath() (the Windows path of a fresh file only this test uses).
#pragma once

#include "system_test_machine.h"
