#include "notify/avisos.h"
#include "notify/tls_context.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/StreamCopier.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>
#include <memory>
#include <sstream>

namespace vardelo::notify {

// The address is never part of an error: monitoring services often carry their key in it.
void chamaUrl(const AvisoConfig& config, const Aviso& aviso) {
    try {
        const Poco::URI uri(config.url);
        std::unique_ptr<Poco::Net::HTTPClientSession> sessao;
        if (uri.getScheme() == "https")
            sessao = std::make_unique<Poco::Net::HTTPSClientSession>(uri.getHost(), uri.getPort(),
                                                                     contextoTls());
        else if (uri.getScheme() == "http")
            sessao = std::make_unique<Poco::Net::HTTPClientSession>(uri.getHost(), uri.getPort());
        else
            throw NotifyError("URL sem http:// ou https://");
        sessao->setTimeout(Poco::Timespan(static_cast<long>(config.prazo.count()), 0));

        const std::string corpo = jsonDoAviso(aviso);
        const std::string caminho = uri.getPathAndQuery().empty() ? "/" : uri.getPathAndQuery();
        Poco::Net::HTTPRequest pedido(Poco::Net::HTTPRequest::HTTP_POST, caminho,
                                      Poco::Net::HTTPMessage::HTTP_1_1);
        pedido.setContentType("application/json; charset=utf-8");
        pedido.setContentLength(static_cast<std::streamsize>(corpo.size()));
        sessao->sendRequest(pedido) << corpo;
        Poco::Net::HTTPResponse resposta;
        std::istream& recebido = sessao->receiveResponse(resposta);
        std::ostringstream descartado;
        Poco::StreamCopier::copyStream(recebido, descartado);
        if (resposta.getStatus() >= 300)
            throw NotifyError("o servidor respondeu " + std::to_string(resposta.getStatus()) + " " +
                              resposta.getReason());
    } catch (const Poco::Exception& error) {
        throw NotifyError(error.displayText());
    }
}

} // namespace vardelo::notify
