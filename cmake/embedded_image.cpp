// The engine's tables, compiled in as they are (HALVEX_IMAGE_FILE, made by
// tools/image): read-only data that the system maps page by page as the
// engine touches it.
#include <cstddef>
#include <span>

#if defined(_WIN32)
#define HALVEX_RODATA ".section .rdata,\"dr\"\n"
#else
#define HALVEX_RODATA ".section .rodata\n"
#endif

asm(HALVEX_RODATA
    ".balign 64\n"
    ".globl halvex_image_begin\n"
    "halvex_image_begin:\n"
    ".incbin \"" HALVEX_IMAGE_FILE "\"\n"
    ".globl halvex_image_end\n"
    "halvex_image_end:\n"
    ".text\n");

extern "C" const std::byte halvex_image_begin[];
extern "C" const std::byte halvex_image_end[];

namespace halvex::correct {

std::span<const std::byte> EmbeddedImage() {
  return {halvex_image_begin, static_cast<std::size_t>(halvex_image_end - halvex_image_begin)};
}

}  // namespace halvex::correct
