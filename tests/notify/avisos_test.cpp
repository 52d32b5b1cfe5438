// The notice engine on its own: what the web call carries and how its failures read.
#include "notify/avisos.h"
#include "notify/canal.h"
#include "support/notice_servers.h"
#include "support/temp_dir.h"
#include "vardelo/version.h"

#include <chrono>
#include <gtest/gtest.h>

namespace vardelo::notify {
namespace {

Aviso falha() {
    Aviso aviso;
    aviso.idJob = "7";
    aviso.descricao = "Loja \"Centro\"";
    aviso.host = "caixa-1";
    aviso.quando = "05/03/2024 03:00:09";
    aviso.etapa = "Geração do backup";
    aviso.motivo = "linha 1\r\nlinha 2\ttab \\ fim";
    return aviso;
}

TEST(Avisos, TheWebCallCarriesValidJsonAndRefusalsAreReasons) {
    testing::TempDir dir;
    testing::NoticeServers servers(dir / "servidores");
    ASSERT_TRUE(servers.ready());
    const std::string base = "http://127.0.0.1:" + std::to_string(servers.httpPort);

    AvisoConfig config;
    config.url = base + "/ping?chave=abc";
    chamaUrl(config, falha());
    const auto calls = servers.received("web", ".json");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "/ping?chave=abc\napplication/json; charset=utf-8\n"
                        "{\"job\":\"7\",\"descricao\":\"Loja \\\"Centro\\\"\",\"host\":\"caixa-1\","
                        "\"quando\":\"05/03/2024 03:00:09\",\"status\":\"falha\","
                        "\"recuperacao\":false,\"atencao\":false,"
                        "\"etapa\":\"Geração do backup\","
                        "\"motivo\":\"linha 1\\r\\nlinha 2\\ttab \\\\ fim\"}");

    struct Caso {
        std::string url;
        std::string motivo;
    };
    const Caso casos[] = {
        {base + "/recusa/chave-secreta", "o servidor respondeu 500 Erro interno"},
        {"ftp://127.0.0.1/x", "URL sem http:// ou https://"},
    };
    for (const Caso& caso : casos) {
        config.url = caso.url;
        try {
            chamaUrl(config, falha());
            ADD_FAILURE() << caso.url << " was accepted";
        } catch (const NotifyError& error) {
            EXPECT_EQ(std::string(error.what()), caso.motivo);
        }
    }
}

// With URLPINGS the web channel follows the health-check convention: "/start" when a run starts,
// the URL itself (as written) for a good run (one that needs attention too), "/fail" with the
// reason as a POST body for a failed one. "{id}" gives each job a check of its own, so one job's
// good run never clears another's failure; every call names the program.
TEST(Avisos, PingsFollowTheHealthCheckConventionOneCheckPerJob) {
    testing::TempDir dir;
    testing::NoticeServers servers(dir / "servidores");
    ASSERT_TRUE(servers.ready());
    AvisoConfig config;
    config.url = "http://127.0.0.1:" + std::to_string(servers.httpPort) + "/ping/abc/{id}/";
    config.urlPings = true;
    Canais canais = canaisDe(config);
    EXPECT_TRUE(avisaInicio(canais, "7").empty());
    Aviso bom = falha();
    bom.idJob = "-42";
    bom.sucesso = true;
    EXPECT_TRUE(enviaAvisos(canais, bom).empty());
    bom.atencao = true;
    EXPECT_TRUE(enviaAvisos(canais, bom).empty());
    EXPECT_TRUE(enviaAvisos(canais, falha()).empty());
    EXPECT_EQ(servers.received("web", ".get"),
              (std::vector<std::string>{"GET /ping/abc/7/start\n", "GET /ping/abc/-42/\n",
                                        "GET /ping/abc/-42/\n"}));
    EXPECT_EQ(servers.received("web", ".json"),
              std::vector<std::string>{"/ping/abc/7/fail\ntext/plain; charset=utf-8\n"
                                       "Loja \"Centro\": Geração do backup: linha 1\r\nlinha "
                                       "2\ttab \\ fim"});
    for (const std::string& agente : servers.received("web", ".ua"))
        EXPECT_EQ(agente, "Vardelo-Backup/" VARDELO_VERSION "\n");
    EXPECT_EQ(servers.received("web", ".ua").size(), 4u);

    config.url = "http://127.0.0.1:" + std::to_string(servers.httpPort) + "/recusa";
    const std::vector<std::string> falhas = avisaInicio(canaisDe(config), "7");
    ASSERT_EQ(falhas.size(), 1u);
    EXPECT_EQ(falhas[0], "Aviso pela web não enviado: o servidor respondeu 500 Erro interno");
    // Without URLPINGS nothing is called when a run starts.
    config.urlPings = false;
    EXPECT_TRUE(avisaInicio(canaisDe(config), "7").empty());
}

TEST(Avisos, TheJobsIdFillsEveryPlaceholderOfTheUrl) {
    EXPECT_EQ(urlDoJob("https://hc-ping.com/k/vardelo-{id}", "12"),
              "https://hc-ping.com/k/vardelo-12");
    EXPECT_EQ(urlDoJob("http://h/{id}/x?job={id}", "-3"), "http://h/-3/x?job=-3");
    EXPECT_EQ(urlDoJob("http://h/{ID}/{i", "5"), "http://h/{ID}/{i"); // only "{id}" is one
}

TEST(Avisos, AMailNeedsItsAddressesBeforeAnyConnection) {
    AvisoConfig config;
    config.smtpServidor = "127.0.0.1";
    config.smtpPorta = 1;
    config.de = "backup@empresa.invalid";
    config.para = " ; , ";
    EXPECT_THROW(enviaEmail(config, falha()), NotifyError);
    config.para = "ti@empresa.invalid";
    config.de.clear();
    EXPECT_THROW(enviaEmail(config, falha()), NotifyError);
    // A good run with no failure before it sends no mail, and nothing is configured for the web.
    Aviso bom = falha();
    bom.sucesso = true;
    config.de = "backup@empresa.invalid";
    EXPECT_TRUE(enviaAvisos(config, bom).empty());
    EXPECT_EQ(enviaAvisos(config, falha()).size(), 1u);
}

// Peers that trickle, stop halfway or never end their reply: each notice gives up once its one
// deadline for the whole exchange has passed, and counts as not sent.
TEST(Avisos, SlowOrEndlessPeersAreCutOffAtTheNoticesDeadline) {
    testing::TempDir dir;
    testing::NoticeServers servers(dir / "servidores");
    ASSERT_TRUE(servers.ready());
    struct Caso {
        const char* nome;
        int smtpPort; // 0: a web call instead
        const char* caminho;
    };
    const Caso casos[] = {
        {"greeting trickled a byte every half second", servers.port("smtp-gotejando"), ""},
        {"closed inside a multi-line greeting", servers.port("smtp-interrompido"), ""},
        {"multi-line greeting without end", servers.port("smtp-sem-fim"), ""},
        {"web answer whose body trickles", 0, "/gotejando"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        AvisoConfig config;
        config.prazo = std::chrono::seconds(2);
        if (caso.smtpPort != 0) {
            config.smtpServidor = "127.0.0.1";
            config.smtpPorta = caso.smtpPort;
            config.de = "backup@empresa.invalid";
            config.para = "ti@empresa.invalid";
        } else {
            config.url = "http://127.0.0.1:" + std::to_string(servers.httpPort) + caso.caminho;
        }
        const auto inicio = std::chrono::steady_clock::now();
        const std::vector<std::string> falhas = enviaAvisos(config, falha());
        // Far above the deadline; a limit per read would never end here.
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(30));
        ASSERT_EQ(falhas.size(), 1u);
        EXPECT_TRUE(falhas[0].starts_with(caso.smtpPort ? "Aviso por e-mail não enviado: "
                                                        : "Aviso pela web não enviado: "))
            << falhas[0];
    }
    EXPECT_TRUE(servers.received("web", ".json").empty());
}

} // namespace
} // namespace vardelo::notify
