/*
 * Turns one notice into a mail message and sends it over SMTP in a single libcurl transfer.
 * enviaEmail drives the work: it splits and checks the addresses, composes the whole text with
 * Poco, and only then sets up the transfer. libcurl pulls that text through the entrega callback,
 * whose position is kept in a Leitura on enviaEmail's stack. A refused setting, a Poco error while
 * composing and a failed transfer all leave as NotifyError.
 */
#include "notify/avisos.h"
#include "notify/curl_easy.h"

#include <Poco/Exception.h>
#include <Poco/Net/DNS.h>
#include <Poco/Net/MailMessage.h>
#include <Poco/Net/MailRecipient.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

namespace vardelo::notify {

namespace {

// Splits at commas and semicolons, trims blanks and tabs, and drops empty pieces: "a; , b " gives
// "a" and "b".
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
    // The last address has no separator after it, so the end of the list closes it.
    fecha();
    return saida;
}

// An address goes into an SMTP command line as it is: a line break in it would add a command.
void confereEndereco(const std::string& endereco, const char* chave) {
    const bool controle = std::any_of(endereco.begin(), endereco.end(), [](char c) {
        // Without the cast, bytes of UTF-8 text would be negative where char is signed and would
        // count as control characters.
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    // enviaEmail wraps each address in "<" and ">", so a bracket inside one would end it early.
    if (controle || endereco.find_first_of("<>") != std::string::npos)
        throw NotifyError(std::string("endereço inválido em ") + chave);
}

// The message as the recipients read it, composed by Poco and sent by libcurl.
std::string mensagemDoAviso(const AvisoConfig& config, const std::vector<std::string>& destinos,
                            const Aviso& aviso) {
    Poco::Net::MailMessage mensagem;
    mensagem.setSender(config.de);
    for (const std::string& destino : destinos)
        mensagem.addRecipient(
            Poco::Net::MailRecipient(Poco::Net::MailRecipient::PRIMARY_RECIPIENT, destino));
    // Header fields are ASCII, so a subject with accents has to travel as an encoded word.
    mensagem.setSubject(Poco::Net::MailMessage::encodeWord(assuntoDoAviso(aviso), "UTF-8"));
    mensagem.setContentType("text/plain; charset=UTF-8");
    mensagem.setContent(textoDoAviso(aviso), Poco::Net::MailMessage::ENCODING_QUOTED_PRINTABLE);
    std::ostringstream texto;
    mensagem.write(texto);
    return texto.str();
}

// "smtp://host:port/<name given in EHLO>", the host bracketed when it is an IPv6 address.
std::string enderecoSmtp(CURL* curl, const AvisoConfig& config) {
    // "::1" becomes "[::1]"; otherwise its colons would run into the one before the port.
    const std::string host =
        config.smtpServidor.find(':') != std::string::npos && !config.smtpServidor.starts_with('[')
            ? "[" + config.smtpServidor + "]"
            : config.smtpServidor;
    const std::string nome = nomeDoComputador();
    std::unique_ptr<char, decltype(&curl_free)> nomeEscapado(
        curl_easy_escape(curl, nome.c_str(), static_cast<int>(nome.size())), curl_free);
    if (!nomeEscapado)
        throw NotifyError("nome do computador inválido");
    return "smtp://" + host + ":" + std::to_string(config.smtpPorta) + "/" + nomeEscapado.get();
}

// A read position in a text that it only refers to: the text must outlive the transfer. lido never
// passes texto.size().
struct Leitura {
    const std::string& texto;
    std::size_t lido = 0;
};

// libcurl's read callback. With 100 bytes left and room for 64, successive calls return 64, 36 and
// then 0, which means the end.
std::size_t entrega(char* destino, std::size_t tamanho, std::size_t quantos, void* dados) {
    auto& leitura = *static_cast<Leitura*>(dados);
    const std::size_t parte = std::min(tamanho * quantos, leitura.texto.size() - leitura.lido);
    std::memcpy(destino, leitura.texto.data() + leitura.lido, parte);
    leitura.lido += parte;
    return parte;
}

} // namespace

// A host name that cannot be read gives a fixed word instead of an error, so it does not stop a
// notice.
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
    confereEndereco(config.de, "DE");
    for (const std::string& destino : destinos)
        confereEndereco(destino, "PARA");
    // The server goes into the URL unescaped: "/", "?" or "#" would end the host there, and "@"
    // would turn what precedes it into a login.
    if (config.smtpServidor.find_first_of("/@?# \t\r\n") != std::string::npos)
        throw NotifyError("servidor SMTP inválido");

    std::string texto;
    try {
        texto = mensagemDoAviso(config, destinos, aviso);
    } catch (const Poco::Exception& error) {
        throw NotifyError(error.displayText());
    }

    CurlEasy transferencia(config.prazo);
    CURL* curl = transferencia.get();
    const std::string url = enderecoSmtp(curl, config);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    // CURLUSESSL_ALL makes the transfer fail when the server offers no TLS, rather than go on in
    // clear text.
    if (config.smtpTls)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!config.smtpUsuario.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, config.smtpUsuario.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, config.smtpSenha.c_str());
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN");
    }
    const std::string remetente = "<" + config.de + ">";
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, remetente.c_str());
    curl_slist* lista = nullptr;
    for (const std::string& destino : destinos)
        lista = curl_slist_append(lista, ("<" + destino + ">").c_str());
    // libcurl keeps only the pointer to this list, so its owner must live until executa has
    // returned.
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcpt(lista,
                                                                           curl_slist_free_all);
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt.get());
    Leitura leitura{texto};
    // For SMTP, this is what makes libcurl send a message rather than a bare command.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, entrega);
    curl_easy_setopt(curl, CURLOPT_READDATA, &leitura);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(texto.size()));
    // true puts libcurl's detailed account, which may name the server, into the error.
    transferencia.executa(true);
}

} // namespace vardelo::notify
