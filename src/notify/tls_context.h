#pragma once

#include <Poco/Net/Context.h>

namespace vardelo::notify {

// A client context that checks the server's certificate against the system's authorities.
Poco::Net::Context::Ptr contextoTls();

} // namespace vardelo::notify
