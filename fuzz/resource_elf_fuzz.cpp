// A module's resources are read from its file before it is loaded (the
// station lists modules, the registrar reads the type library): the ELF
// section reader and the image parser take the file's bytes as outside
// input. Any file must be refused with ResourceError or give an image whose
// every entry's key (type, name, language) is found again, and whose string
// blocks read within the image.
//
// Input: the file's bytes (an ELF64 module or a bare image).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "kvo/win/resource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader takes a path: the input lives in memory behind one.
    static const int fd = ::memfd_create("resource_elf_fuzz", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        __builtin_trap();
    try {
        const auto image = kvo::res::ResourceImage::fromFile(path);
        for (const auto& entry : image.entries()) {
            // Several entries may share a key: the lookup answers one of them.
            const auto* found = image.find(entry.type, entry.name, entry.language);
            if (!found || !(found->type == entry.type) || !(found->name == entry.name) ||
                (entry.language != 0 && found->language != entry.language))
                __builtin_trap();
            // String blocks hold 16 strings each, block n from id 16 * (n - 1).
            const bool stringBlock = !entry.type.isName() && entry.type.ordinal() == 6 && !entry.name.isName();
            if (stringBlock && entry.name.ordinal() > 0)
                for (UINT id = (entry.name.ordinal() - 1u) * 16u, end = id + 16; id < end; ++id)
                    (void)image.loadString(id, entry.language);
        }
    } catch (const kvo::res::ResourceError&) {
    }
    return 0;
}
