// The converter's bytes, included by the assembler from the file the build names.
#include "adapters/linux/ConverterResource.h"

#ifdef QM_CONVERTER_BLOB
// .incbin copies the named file's bytes into a read-only section between two hidden labels, which
// mark its first byte and one past its last. .previous returns to the section that was current
// before.
__asm__(
    ".section .rodata.qm_converter,\"a\",@progbits\n"
    ".balign 16\n"
    ".globl qm_converter_resource_begin\n"
    ".hidden qm_converter_resource_begin\n"
    "qm_converter_resource_begin:\n"
    ".incbin \"" QM_CONVERTER_BLOB
    "\"\n"
    ".globl qm_converter_resource_end\n"
    ".hidden qm_converter_resource_end\n"
    "qm_converter_resource_end:\n"
    ".previous\n");

extern "C" const std::uint8_t qm_converter_resource_begin[];
extern "C" const std::uint8_t qm_converter_resource_end[];

namespace qm::linux_platform {

// The span's size is end minus begin, the included file's length.
std::span<const std::uint8_t> ConverterResource() {
  return {qm_converter_resource_begin, qm_converter_resource_end};
}

}  // namespace qm::linux_platform
#else
namespace qm::linux_platform {

// With no file named at build time, the span is empty.
std::span<const std::uint8_t> ConverterResource() {
  return {};
}

}  // namespace qm::linux_platform
#endif
