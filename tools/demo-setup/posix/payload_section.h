// The assembler lines around a payload carried in the program: read-only data, then back to the
// section the compiler was in.
#pragma once

#define KVR_PAYLOAD_SECTION_BEGIN ".section .rodata\n"
#define KVR_PAYLOAD_SECTION_END ".previous\n"
