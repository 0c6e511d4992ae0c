// The assembler lines around a payload carried in the program: the image's read-only data
// section, then back to code, where the compiler stands at the start of a file (the assembler
// of this system keeps no section stack).
#pragma once

#define KVR_PAYLOAD_SECTION_BEGIN ".section .rdata,\"dr\"\n"
#define KVR_PAYLOAD_SECTION_END ".text\n"
