/*
 * Compares the packer's own parse, so no second list of spellings exists here.
 */
#include "core/packing_level.h"

#include "backup/compression.h"

namespace vardelo::core {

bool compressaoRapida(std::string_view valor) {
    return backup::compressionFromSetting(valor) == backup::Compression::Rapida;
}

} // namespace vardelo::core
