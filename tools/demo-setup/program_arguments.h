// The arguments a demo program was started with, after its own name, in UTF-8. One file per
// system under posix/ and win32/: a POSIX program gets them as bytes, a Windows program reads
// its wide command line, so a folder outside the ANSI code page arrives whole.
#pragma once

#include <string>
#include <vector>

namespace kvr::demo {

std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace kvr::demo
