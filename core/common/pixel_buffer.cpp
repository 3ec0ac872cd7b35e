#include "core/common/pixel_buffer.h"

#include <sys/mman.h>

#include <fstream>
#include <string>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Below this the zeros cost nothing worth a second way of allocating.
constexpr std::size_t kMappedFrom = std::size_t{4} << 20;

// Whether the system gives huge pages to a mapping that asks for them. Not under
// AddressSanitizer, which watches the bounds of what new[] hands out only.
bool HugePagesOffered() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    static const bool offered = [] {
        std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
        std::string modes;
        std::getline(file, modes);
        return modes.find("[always]") != std::string::npos ||
               modes.find("[madvise]") != std::string::npos;
    }();
    return offered;
#endif
}

}  // namespace

void PixelBufferRelease::operator()(std::uint8_t* p) const {
    if (mapping != nullptr) {
        ::munmap(mapping, mappedBytes);
    } else {
        delete[] p;
    }
}

// A large picture lies on huge pages of a mapping of its own: the system hands them over
// zeroed, a few hundred faults instead of one a 4 KiB page. Neither alternative is as quick:
// one thread writing zeros over the picture holds the workers back (10 ms at 2560 x 2048),
// and fresh small pages, which the workers fault in column by column all at once, queue on
// the kernel's page-table lock. Only whole huge pages are asked for, so the last part of the
// picture takes no more memory than it needs.
PixelBuffer::Bytes PixelBuffer::Allocate(std::size_t n) {
    if (n < kMappedFrom || !HugePagesOffered()) {
        return Bytes(new std::uint8_t[n](), PixelBufferRelease{});
    }
    const std::size_t length = n + kHugePage;  // room to start on a huge page
    void* mapping =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto at = reinterpret_cast<std::uintptr_t>(mapping);
    auto* start = reinterpret_cast<std::uint8_t*>((at + kHugePage - 1) / kHugePage * kHugePage);
    ::madvise(start, n / kHugePage * kHugePage, MADV_HUGEPAGE);  // a wish: small pages work too
    return Bytes(start, PixelBufferRelease{mapping, length});
}
