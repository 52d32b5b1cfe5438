#include "settings/carrega_config.h"

#include "settings/settings_table.h"

namespace vardelo::settings {

std::filesystem::path settingsFileName(const std::string& nomeBaseExe) {
    return std::filesystem::path(nomeBaseExe + ".ini");
}

namespace {

// What runs use: the database group of the settings window is kept for that window only, so
// its password, which no run needs, never warns here.
constexpr Setting kRunKeys[] = {
    Setting::Gbak,           Setting::Mysqldump,     Setting::Compressao,
    Setting::EnviaFtp,       Setting::FtpServidor,   Setting::FtpPorta,
    Setting::FtpUsuario,     Setting::FtpSenha,      Setting::FtpPasta,
    Setting::LimparApos,     Setting::PadraoServidor, Setting::PadraoPorta,
    Setting::PadraoUsuario,  Setting::PadraoSenha,   Setting::PadraoPasta,
    Setting::AvisoSmtpServidor, Setting::AvisoSmtpPorta, Setting::AvisoSmtpUsuario,
    Setting::AvisoSmtpSenha, Setting::AvisoSmtpTls,  Setting::AvisoDe,
    Setting::AvisoPara,      Setting::AvisoUrl,      Setting::FtpTransporte,
    Setting::FtpImpressao,   Setting::FtpChaveSsh,   Setting::PadraoTransporte,
    Setting::PadraoImpressao, Setting::PadraoChaveSsh, Setting::Destinatarios,
    Setting::Gbak,
    Setting::Mysqldump,
    Setting::Compressao,
    Setting::EnviaFtp,
    Setting::FtpServidor,
    Setting::FtpPorta,
    Setting::FtpUsuario,
    Setting::FtpSenha,
    Setting::FtpPasta,
    Setting::LimparApos,
    Setting::PadraoServidor,
    Setting::PadraoPorta,
    Setting::PadraoUsuario,
    Setting::PadraoSenha,
    Setting::PadraoPasta,
    Setting::AvisoSmtpServidor,
    Setting::AvisoSmtpPorta,
    Setting::AvisoSmtpUsuario,
    Setting::AvisoSmtpSenha,
    Setting::AvisoSmtpTls,
    Setting::AvisoDe,
    Setting::AvisoPara,
    Setting::AvisoUrl,
    Setting::AvisoUrlPings,
    Setting::ConferenciaAtiva,
    Setting::ConferenciaIntervaloDias,
    Setting::ConferenciaLimiteMinutos,
    Setting::ConfMysqlServidor,
    Setting::ConfMysqlPorta,
    Setting::ConfMysqlUsuario,
    Setting::ConfMysqlSenha,
    Setting::ConfFbServidor,
    Setting::ConfFbPorta,
    Setting::ConfFbUsuario,
    Setting::ConfFbSenha,
    Setting::ConfFbPasta,
    Setting::MetricasPasta,
};

} // namespace

ConfigLoad CarregaConfig(const std::filesystem::path& iniFile, const platform::SecretBox& secrets) {
    SettingsRead read = readSettings(iniFile, secrets, kRunKeys);
    const SettingsText& t = read.values;
    ConfigLoad load;
    load.warnings = std::move(read.warnings);
    ConfigValues& v = load.values;
    v.CfgGbak = t[Setting::Gbak];
    v.CfgMysqldump = t[Setting::Mysqldump];
    v.CfgFtpServidor = t[Setting::FtpServidor];
    v.CfgFtpPorta = t[Setting::FtpPorta];
    v.CfgFtpUsuario = t[Setting::FtpUsuario];
    v.CfgFtpSenha = t[Setting::FtpSenha];
    v.CfgEnviaFtp = t.flag(Setting::EnviaFtp);
    v.CfgFtpPasta = t[Setting::FtpPasta];
    v.CfgLimparApos = t[Setting::LimparApos];
    v.CfgCompressao = t[Setting::Compressao];
    v.CfgPadraoServidor = t[Setting::PadraoServidor];
    v.CfgPadraoPorta = t[Setting::PadraoPorta];
    v.CfgPadraoUsuario = t[Setting::PadraoUsuario];
    v.CfgPadraoSenha = t[Setting::PadraoSenha];
    v.CfgPadraoPasta = t[Setting::PadraoPasta];
    v.CfgAvisoSmtpServidor = t[Setting::AvisoSmtpServidor];
    v.CfgAvisoSmtpPorta = t.integer(Setting::AvisoSmtpPorta);
    v.CfgAvisoSmtpUsuario = t[Setting::AvisoSmtpUsuario];
    v.CfgAvisoSmtpSenha = t[Setting::AvisoSmtpSenha];
    v.CfgAvisoSmtpTls = t.flag(Setting::AvisoSmtpTls);
    v.CfgAvisoDe = t[Setting::AvisoDe];
    v.CfgAvisoPara = t[Setting::AvisoPara];
    v.CfgAvisoUrl = t[Setting::AvisoUrl];
    v.CfgFtpTransporte = t[Setting::FtpTransporte];
    v.CfgFtpImpressao = t[Setting::FtpImpressao];
    v.CfgFtpChaveSsh = t[Setting::FtpChaveSsh];
    v.CfgPadraoTransporte = t[Setting::PadraoTransporte];
    v.CfgPadraoImpressao = t[Setting::PadraoImpressao];
    v.CfgPadraoChaveSsh = t[Setting::PadraoChaveSsh];
    v.CfgDestinatarios = t[Setting::Destinatarios];
    v.CfgAvisoUrlPings = t.flag(Setting::AvisoUrlPings);
    v.CfgConferenciaAtiva = t.flag(Setting::ConferenciaAtiva);
    v.CfgConferenciaIntervaloDias = t.integer(Setting::ConferenciaIntervaloDias);
    v.CfgConferenciaLimiteMinutos = t.integer(Setting::ConferenciaLimiteMinutos);
    v.CfgConfMysqlServidor = t[Setting::ConfMysqlServidor];
    v.CfgConfMysqlPorta = t[Setting::ConfMysqlPorta];
    v.CfgConfMysqlUsuario = t[Setting::ConfMysqlUsuario];
    v.CfgConfMysqlSenha = t[Setting::ConfMysqlSenha];
    v.CfgConfFbServidor = t[Setting::ConfFbServidor];
    v.CfgConfFbPorta = t[Setting::ConfFbPorta];
    v.CfgConfFbUsuario = t[Setting::ConfFbUsuario];
    v.CfgConfFbSenha = t[Setting::ConfFbSenha];
    v.CfgConfFbPasta = t[Setting::ConfFbPasta];
    v.CfgMetricasPasta = t[Setting::MetricasPasta];
    // Appended blindly: a folder already ending in "/" gets a second one,
    // which the file system treats as one.
    for (std::string* folder : {&v.CfgGbak, &v.CfgMysqldump})
        if (!folder->empty())
            *folder += '/';
    return load;
}

} // namespace vardelo::settings
