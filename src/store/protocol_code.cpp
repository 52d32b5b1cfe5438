#include "store/protocol_code.h"

#include "model/database_kind.h"

namespace vardelo::store {

std::string CodigoProtocolo(std::string_view palavra) {
    std::string upper(palavra);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // Tested in the kinds' order: the first name found wins.
    for (model::DatabaseKind kind : model::kDatabaseKinds)
        if (upper.find(model::databaseKindWord(kind)) != std::string::npos)
            return std::to_string(model::databaseKindCode(kind));
    return std::string(palavra);
}

} // namespace vardelo::store
