/*
 * Assembles the bytes of the file named by KVR_DEMO_PRODUCT_FILE into read-only data between two
 * global labels and returns them as a view spanning the labels.
 */
#include "product_payload.h"

#include "payload_section.h"

// KVR_DEMO_PRODUCT_FILE is the built kvr-demo-product; the assembler copies its bytes in.
__asm__(KVR_PAYLOAD_SECTION_BEGIN
        ".balign 16\n"
        ".globl kvr_demo_product_begin\n"
        "kvr_demo_product_begin:\n"
        ".incbin \"" KVR_DEMO_PRODUCT_FILE
        "\"\n"
        ".globl kvr_demo_product_end\n"
        "kvr_demo_product_end:\n" KVR_PAYLOAD_SECTION_END);

// Declared as arrays with C linkage so each name is the unmangled address of its label.
extern "C" const char kvr_demo_product_begin[];
extern "C" const char kvr_demo_product_end[];

namespace kvr::demo {

std::string_view productPayload() {
  return std::string_view(kvr_demo_product_begin,
                          static_cast<std::size_t>(kvr_demo_product_end - kvr_demo_product_begin));
}

}  // namespace kvr::demo
