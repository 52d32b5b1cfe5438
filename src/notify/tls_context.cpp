/*
 * Builds a new Poco client context on each call, after initialising Poco's SSL support once per
 * process, even with concurrent callers.
 */
#include "notify/tls_context.h"

#include <Poco/Net/SSLManager.h>
#include <mutex>

namespace vardelo::notify {

Poco::Net::Context::Ptr contextoTls() {
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { Poco::Net::initializeSSL(); });
    return new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", "", "",
                                  Poco::Net::Context::VERIFY_RELAXED, 9, true);
}

} // namespace vardelo::notify
