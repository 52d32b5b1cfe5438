#include "settings/settings_file.h"

#include "settings/settings_table.h"

namespace vardelo::settings {

namespace {

using S = Setting;

// The keys the settings window shows, in the order it writes them.
constexpr Setting kWindowKeys[] = {
    S::Gbak,
    S::Mysqldump,
    S::Protocolo,
    S::Servidor,
    S::Porta,
    S::BaseDados,
    S::Usuario,
    S::Senha,
    S::EnviaFtp,
    S::FtpServidor,
    S::FtpPorta,
    S::FtpUsuario,
    S::FtpSenha,
    S::FtpPasta,
    S::LimparApos,
    S::FtpTransporte,
    S::FtpImpressao,
    S::FtpChaveSsh,
    S::Compressao,
    S::AvisoSmtpServidor,
    S::AvisoSmtpPorta,
    S::AvisoSmtpUsuario,
    S::AvisoSmtpSenha,
    S::AvisoSmtpTls,
    S::AvisoDe,
    S::AvisoPara,
    S::AvisoUrl,
    S::Destinatarios,
    S::AvisoUrlPings,
    S::ConferenciaAtiva,
    S::ConferenciaIntervaloDias,
    S::ConferenciaLimiteMinutos,
    S::ConfMysqlServidor,
    S::ConfMysqlPorta,
    S::ConfMysqlUsuario,
    S::ConfMysqlSenha,
    S::ConfFbServidor,
    S::ConfFbPorta,
    S::ConfFbUsuario,
    S::ConfFbSenha,
    S::ConfFbPasta,
    S::MetricasPasta,
};

} // namespace

SettingsFileLoad readSettingsFile(const std::filesystem::path& iniFile,
                                  const platform::SecretBox& secrets) {
    SettingsRead read = readSettings(iniFile, secrets);
    const SettingsText& t = read.values;
    SettingsFileLoad load;
    load.warnings = std::move(read.warnings);
    SettingsFileValues& v = load.values;
    v.gbak = t[S::Gbak];
    v.mysqldump = t[S::Mysqldump];
    v.protocolo = t.integer(S::Protocolo);
    v.servidor = t[S::Servidor];
    v.porta = t[S::Porta];
    v.baseDados = t[S::BaseDados];
    v.usuario = t[S::Usuario];
    v.senha = t[S::Senha];
    v.senhaIlegivel = read.unreadable.contains(S::Senha);
    v.enviaFtp = t.flag(S::EnviaFtp);
    v.ftpServidor = t[S::FtpServidor];
    v.ftpPorta = t[S::FtpPorta];
    v.ftpUsuario = t[S::FtpUsuario];
    v.ftpSenha = t[S::FtpSenha];
    v.ftpSenhaIlegivel = read.unreadable.contains(S::FtpSenha);
    v.ftpPasta = t[S::FtpPasta];
    v.limparApos = t[S::LimparApos];
    v.compressao = t[S::Compressao];
    v.smtpServidor = t[S::AvisoSmtpServidor];
    v.smtpPorta = t[S::AvisoSmtpPorta];
    v.smtpUsuario = t[S::AvisoSmtpUsuario];
    v.smtpSenha = t[S::AvisoSmtpSenha];
    v.smtpSenhaIlegivel = read.unreadable.contains(S::AvisoSmtpSenha);
    v.smtpTls = t.flag(S::AvisoSmtpTls);
    v.avisoDe = t[S::AvisoDe];
    v.avisoPara = t[S::AvisoPara];
    v.avisoUrl = t[S::AvisoUrl];
    v.ftpTransporte = t[S::FtpTransporte];
    v.ftpImpressao = t[S::FtpImpressao];
    v.ftpChaveSsh = t[S::FtpChaveSsh];
    v.destinatarios = t[S::Destinatarios];
    v.avisoUrlPings = t.flag(S::AvisoUrlPings);
    v.conferenciaAtiva = t.flag(S::ConferenciaAtiva);
    v.conferenciaIntervaloDias = t[S::ConferenciaIntervaloDias];
    v.conferenciaLimiteMinutos = t[S::ConferenciaLimiteMinutos];
    v.confMysqlServidor = t[S::ConfMysqlServidor];
    v.confMysqlPorta = t[S::ConfMysqlPorta];
    v.confMysqlUsuario = t[S::ConfMysqlUsuario];
    v.confMysqlSenha = t[S::ConfMysqlSenha];
    v.confMysqlSenhaIlegivel = read.unreadable.contains(S::ConfMysqlSenha);
    v.confFbServidor = t[S::ConfFbServidor];
    v.confFbPorta = t[S::ConfFbPorta];
    v.confFbUsuario = t[S::ConfFbUsuario];
    v.confFbSenha = t[S::ConfFbSenha];
    v.confFbSenhaIlegivel = read.unreadable.contains(S::ConfFbSenha);
    v.confFbPasta = t[S::ConfFbPasta];
    v.metricasPasta = t[S::MetricasPasta];
    return load;
}

void writeSettingsFile(const std::filesystem::path& iniFile, const SettingsFileValues& v,
                       const platform::SecretBox& secrets) {
    SettingsText t;
    t[S::Gbak] = v.gbak;
    t[S::Mysqldump] = v.mysqldump;
    t[S::Protocolo] = std::to_string(v.protocolo);
    t[S::Servidor] = v.servidor;
    t[S::Porta] = v.porta;
    t[S::BaseDados] = v.baseDados;
    t[S::Usuario] = v.usuario;
    t[S::Senha] = v.senha;
    t[S::EnviaFtp].assign(1, v.enviaFtp ? '1' : '0');
    t[S::FtpServidor] = v.ftpServidor;
    t[S::FtpPorta] = v.ftpPorta;
    t[S::FtpUsuario] = v.ftpUsuario;
    t[S::FtpSenha] = v.ftpSenha;
    t[S::FtpPasta] = v.ftpPasta;
    t[S::LimparApos] = v.limparApos;
    t[S::Compressao] = v.compressao;
    t[S::AvisoSmtpServidor] = v.smtpServidor;
    t[S::AvisoSmtpPorta] = v.smtpPorta;
    t[S::AvisoSmtpUsuario] = v.smtpUsuario;
    t[S::AvisoSmtpSenha] = v.smtpSenha;
    t[S::AvisoSmtpTls].assign(1, v.smtpTls ? '1' : '0');
    t[S::AvisoDe] = v.avisoDe;
    t[S::AvisoPara] = v.avisoPara;
    t[S::AvisoUrl] = v.avisoUrl;
    t[S::FtpTransporte] = v.ftpTransporte;
    t[S::FtpImpressao] = v.ftpImpressao;
    t[S::FtpChaveSsh] = v.ftpChaveSsh;
    t[S::Destinatarios] = v.destinatarios;
    t[S::AvisoUrlPings].assign(1, v.avisoUrlPings ? '1' : '0');
    t[S::ConferenciaAtiva].assign(1, v.conferenciaAtiva ? '1' : '0');
    t[S::ConferenciaIntervaloDias] = v.conferenciaIntervaloDias;
    t[S::ConferenciaLimiteMinutos] = v.conferenciaLimiteMinutos;
    t[S::ConfMysqlServidor] = v.confMysqlServidor;
    t[S::ConfMysqlPorta] = v.confMysqlPorta;
    t[S::ConfMysqlUsuario] = v.confMysqlUsuario;
    t[S::ConfMysqlSenha] = v.confMysqlSenha;
    t[S::ConfFbServidor] = v.confFbServidor;
    t[S::ConfFbPorta] = v.confFbPorta;
    t[S::ConfFbUsuario] = v.confFbUsuario;
    t[S::ConfFbSenha] = v.confFbSenha;
    t[S::ConfFbPasta] = v.confFbPasta;
    t[S::MetricasPasta] = v.metricasPasta;
    // A password that could not be opened and was not typed again keeps its stored form.
    std::vector<Setting> keys;
    for (Setting key : kWindowKeys)
        if (!(key == S::Senha && v.senhaIlegivel) && !(key == S::FtpSenha && v.ftpSenhaIlegivel) &&
            !(key == S::AvisoSmtpSenha && v.smtpSenhaIlegivel) &&
            !(key == S::ConfMysqlSenha && v.confMysqlSenhaIlegivel) &&
            !(key == S::ConfFbSenha && v.confFbSenhaIlegivel))
            keys.push_back(key);
    writeSettings(iniFile, t, keys, secrets);
}

} // namespace vardelo::settings
