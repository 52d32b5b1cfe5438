#pragma once

#include <string_view>

namespace vardelo::core {

// Whether a COMPRESSAO value asks for fast packing, read exactly as the packer reads it, so the
// settings window shows (and a save keeps) what the runs will do.
bool compressaoRapida(std::string_view valor);

} // namespace vardelo::core
