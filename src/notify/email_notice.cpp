#include "notify/avisos.h"
#include "notify/tls_context.h"

#include <Poco/Exception.h>
#include <Poco/Net/DNS.h>
#include <Poco/Net/MailMessage.h>
#include <Poco/Net/MailRecipient.h>
#include <Poco/Net/SecureSMTPClientSession.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

namespace vardelo::notify {

namespace {

std::vector<std::string> enderecos(const std::string& lista) {
    std::vector<std::string> saida;
    std::string atual;
    auto fecha = [&] {
        const auto inicio = atual.find_first_not_of(" \t");
        const auto fim = atual.find_last_not_of(" \t");
        if (inicio != std::string::npos)
            saida.push_back(atual.substr(inicio, fim - inicio + 1));
        atual.clear();
    };
    for (const char c : lista) {
        if (c == ',' || c == ';')
            fecha();
        else
            atual += c;
    }
    fecha();
    return saida;
}

} // namespace

std::string nomeDoComputador() {
    try {
        return Poco::Net::DNS::hostName();
    } catch (const Poco::Exception&) {
        return "desconhecido";
    }
}

void enviaEmail(const AvisoConfig& config, const Aviso& aviso) {
    const std::vector<std::string> destinos = enderecos(config.para);
    if (destinos.empty())
        throw NotifyError("nenhum destinatário em PARA");
    if (config.de.empty())
        throw NotifyError("nenhum remetente em DE");
    try {
        const Poco::Timespan prazo(static_cast<long>(config.prazo.count()), 0);
        Poco::Net::StreamSocket socket;
        socket.connect(Poco::Net::SocketAddress(config.smtpServidor,
                                                static_cast<Poco::UInt16>(config.smtpPorta)),
                       prazo);
        Poco::Net::SecureSMTPClientSession sessao(socket);
        sessao.setTimeout(prazo);
        sessao.login(nomeDoComputador());
        if (config.smtpTls && !sessao.startTLS(contextoTls()))
            throw NotifyError("o servidor não aceitou STARTTLS");
        if (!config.smtpUsuario.empty())
            sessao.login(Poco::Net::SMTPClientSession::AUTH_PLAIN, config.smtpUsuario,
                         config.smtpSenha);

        Poco::Net::MailMessage mensagem;
        mensagem.setSender(config.de);
        for (const std::string& destino : destinos)
            mensagem.addRecipient(
                Poco::Net::MailRecipient(Poco::Net::MailRecipient::PRIMARY_RECIPIENT, destino));
        mensagem.setSubject(Poco::Net::MailMessage::encodeWord(assuntoDoAviso(aviso), "UTF-8"));
        mensagem.setContentType("text/plain; charset=UTF-8");
        mensagem.setContent(textoDoAviso(aviso), Poco::Net::MailMessage::ENCODING_QUOTED_PRINTABLE);
        sessao.sendMessage(mensagem);
        sessao.close();
    } catch (const Poco::Exception& error) {
        throw NotifyError(error.displayText());
    }
}

} // namespace vardelo::notify
