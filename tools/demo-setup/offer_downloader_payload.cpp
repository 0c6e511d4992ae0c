/*
 * Assembles the bytes of the file named by KVR_DEMO_OFFER_DOWNLOADER_FILE into the program's
 * read-only data, between two global labels, and returns them as a view whose size is the distance
 * between those labels.
 */
#include "offer_downloader_payload.h"

#include "payload_section.h"

// KVR_DEMO_OFFER_DOWNLOADER_FILE is the built kvr-demo-offer-downloader; the assembler copies
// its bytes in.
__asm__(KVR_PAYLOAD_SECTION_BEGIN
        ".balign 16\n"
        ".globl kvr_demo_offer_downloader_begin\n"
        "kvr_demo_offer_downloader_begin:\n"
        ".incbin \"" KVR_DEMO_OFFER_DOWNLOADER_FILE
        "\"\n"
        ".globl kvr_demo_offer_downloader_end\n"
        "kvr_demo_offer_downloader_end:\n" KVR_PAYLOAD_SECTION_END);

extern "C" const char kvr_demo_offer_downloader_begin[];
extern "C" const char kvr_demo_offer_downloader_end[];

namespace kvr::demo {

// Nothing is copied, so the view stays valid for as long as the program runs.
std::string_view offerDownloaderPayload() {
  return std::string_view(
      kvr_demo_offer_downloader_begin,
      static_cast<std::size_t>(kvr_demo_offer_downloader_end - kvr_demo_offer_downloader_begin));
}

}  // namespace kvr::demo
