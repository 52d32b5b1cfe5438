#pragma once

#include <stdexcept>

namespace vardelo::store {

// A failing open or statement on the job store; what() is SQLite's own message,
// which the window shows after "Erro: ".
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vardelo::store
