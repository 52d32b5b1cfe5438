#pragma once

#include <cstdint>
#include <functional>

namespace vardelo::backup {

struct PackingProgress {
    std::uint64_t bytesRead = 0;   // of the dump, read so far
    std::uint64_t bytesPacked = 0; // of those, deflated, checked and stored
};

// Called on the packing thread whenever the figures grow (at least once a chunk). It must return
// at once: keep the figures, hand them on; the packer waits for nothing else.
using PackingProgressCallback = std::function<void(const PackingProgress&)>;

} // namespace vardelo::backup
