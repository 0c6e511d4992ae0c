// File-system questions and changes in Windows terms, on the machine's file system.
#pragma once

#include <string>

#include "platform/machine.h"

namespace kvr {

bool fileExists(const Machine& machine, const std::string& windowsPath);
bool folderExists(const Machine& machine, const std::string& windowsPath);

// Creates the folder with all missing parents, as Windows would: a path without a drive, or
// with a component Windows refuses (a colon after the drive, a control character), fails.
// True when the folder exists afterwards.
bool createFolderTree(const Machine& machine, const std::string& windowsPath);

// Removes the folder when it is a folder and empty; anything else stays.
void removeFolderIfEmpty(const Machine& machine, const std::string& windowsPath);

// The folder of the program's own file, with a trailing backslash; empty when unknown.
std::string programFolder(const Machine& machine);

}  // namespace kvr
