#include "settings/settings_table.h"

#include "settings/ini_file.h"
#include "settings/protected_keys.h"

#include <algorithm>


namespace vardelo::settings {

namespace {

using K = SettingKind;

constexpr SettingKey kTable[] = {
    {Setting::Gbak, "CONFIG", "GBAK", "", K::Folder},
    {Setting::Mysqldump, "CONFIG", "MYSQLDUMP", "", K::Folder},
    {Setting::Compressao, "CONFIG", "COMPRESSAO", "normal", K::Text},
    {Setting::Protocolo, "CONFIG", "PROTOCOLO", "0", K::Integer},
    {Setting::Servidor, "CONFIG", "SERVIDOR", "", K::Text},
    {Setting::Porta, "CONFIG", "PORTA", "", K::Text},
    {Setting::BaseDados, "CONFIG", "BASEDADOS", "", K::Text},
    {Setting::Usuario, "CONFIG", "USUARIO", "", K::Text},
    {Setting::Senha, "CONFIG", "SENHA", "", K::Password},
    {Setting::EnviaFtp, "FTP", "ENVIAFTP", "0", K::Flag},
    {Setting::FtpServidor, "FTP", "SERVIDOR", "", K::Text},
    {Setting::FtpPorta, "FTP", "PORTA", "", K::Text},
    {Setting::FtpUsuario, "FTP", "USUARIO", "", K::Text},
    {Setting::FtpSenha, "FTP", "SENHA", "", K::Password},
    {Setting::FtpPasta, "FTP", "PASTA", "", K::Text},
    {Setting::LimparApos, "FTP", "LIMPARAPOS", "7", K::Text},
    {Setting::PadraoServidor, "SERVIDORPADRAO", "SERVIDOR", "", K::Text},
    // Empty: the transport's own port (21, or 22 for SFTP).
    {Setting::PadraoPorta, "SERVIDORPADRAO", "PORTA", "", K::Text},
    {Setting::PadraoUsuario, "SERVIDORPADRAO", "USUARIO", "", K::Text},
    {Setting::PadraoSenha, "SERVIDORPADRAO", "SENHA", "", K::Password},
    {Setting::PadraoPasta, "SERVIDORPADRAO", "PASTA", "", K::Text},
    {Setting::AvisoSmtpServidor, "AVISOS", "SMTPSERVIDOR", "", K::Text},
    {Setting::AvisoSmtpPorta, "AVISOS", "SMTPPORTA", "25", K::Integer},
    {Setting::AvisoSmtpUsuario, "AVISOS", "SMTPUSUARIO", "", K::Text},
    {Setting::AvisoSmtpSenha, "AVISOS", "SMTPSENHA", "", K::Password},
    {Setting::AvisoSmtpTls, "AVISOS", "SMTPTLS", "0", K::Flag},
    {Setting::AvisoDe, "AVISOS", "DE", "", K::Text},
    {Setting::AvisoPara, "AVISOS", "PARA", "", K::Text},
    {Setting::AvisoUrl, "AVISOS", "URL", "", K::Text},
    {Setting::FtpTransporte, "FTP", "TRANSPORTE", "ftp", K::Text},
    {Setting::FtpImpressao, "FTP", "IMPRESSAO", "", K::Text},
    {Setting::FtpChaveSsh, "FTP", "CHAVESSH", "", K::Text},
    {Setting::PadraoTransporte, "SERVIDORPADRAO", "TRANSPORTE", "ftp", K::Text},
    {Setting::PadraoImpressao, "SERVIDORPADRAO", "IMPRESSAO", "", K::Text},
    {Setting::PadraoChaveSsh, "SERVIDORPADRAO", "CHAVESSH", "", K::Text},
    {Setting::Destinatarios, "CRIPTOGRAFIA", "DESTINATARIOS", "", K::Text},
    {Setting::AvisoUrlPings, "AVISOS", "URLPINGS", "0", K::Flag},
    {Setting::ConferenciaAtiva, "CONFERENCIA", "ATIVA", "0", K::Flag},
    {Setting::ConferenciaIntervaloDias, "CONFERENCIA", "INTERVALODIAS", "7", K::Integer},
    {Setting::ConferenciaLimiteMinutos, "CONFERENCIA", "LIMITEMINUTOS", "120", K::Integer},
    {Setting::ConfMysqlServidor, "CONFERENCIA", "MYSQLSERVIDOR", "", K::Text},
    {Setting::ConfMysqlPorta, "CONFERENCIA", "MYSQLPORTA", "", K::Text},
    {Setting::ConfMysqlUsuario, "CONFERENCIA", "MYSQLUSUARIO", "", K::Text},
    {Setting::ConfMysqlSenha, "CONFERENCIA", "MYSQLSENHA", "", K::Password},
    {Setting::ConfFbServidor, "CONFERENCIA", "FBSERVIDOR", "", K::Text},
    {Setting::ConfFbPorta, "CONFERENCIA", "FBPORTA", "", K::Text},
    {Setting::ConfFbUsuario, "CONFERENCIA", "FBUSUARIO", "", K::Text},
    {Setting::ConfFbSenha, "CONFERENCIA", "FBSENHA", "", K::Password},
    {Setting::ConfFbPasta, "CONFERENCIA", "FBPASTA", "", K::Text},
    {Setting::MetricasPasta, "METRICAS", "PASTA", "", K::Text},
};
static_assert(std::size(kTable) == static_cast<std::size_t>(Setting::Count));

constexpr bool tableInOrder() {
    for (std::size_t i = 0; i < std::size(kTable); ++i)
        if (static_cast<std::size_t>(kTable[i].id) != i)
            return false;
    return true;
}
static_assert(tableInOrder(), "the table is indexed by Setting");


} // namespace

std::span<const SettingKey> settingsTable() {
    return kTable;
}

const SettingKey& settingKey(Setting id) {
    return kTable[static_cast<std::size_t>(id)];
}

SettingsText::SettingsText() {
    for (const SettingKey& key : kTable)
        values_[index(key.id)] = std::string(key.defaultValue);
}

bool SettingsText::flag(Setting id) const {
    const std::string& value = (*this)[id];
    return value.empty() ? settingKey(id).defaultValue.starts_with('1') : value.front() == '1';
}

int SettingsText::integer(Setting id) const {
    return parseDecimal((*this)[id]).value_or(
        parseDecimal(settingKey(id).defaultValue).value_or(0));
}

SettingsRead readSettings(const std::filesystem::path& iniFile, const platform::SecretBox& secrets,
                          std::span<const Setting> keys) {
    const IniFile ini(iniFile);
    SettingsRead read;
    read.warnings = ini.layoutWarnings();
    for (const SettingKey& key : kTable) {
        if (!keys.empty() && std::find(keys.begin(), keys.end(), key.id) == keys.end())
            continue;
        std::string& value = read.values[key.id];
        if (key.kind == SettingKind::Password) {
            const std::size_t before = read.warnings.size();
            value = readProtected(ini, key.section, key.key, secrets, read.warnings);
            if (read.warnings.size() > before)
                read.unreadable.insert(key.id);
        }
        else
            value = ini.readString(key.section, key.key, std::string(key.defaultValue));
    }
    return read;
}

void writeSettings(const std::filesystem::path& iniFile, const SettingsText& values,
                   std::span<const Setting> keys, const platform::SecretBox& secrets) {
    IniFile ini(iniFile);
    for (Setting id : keys) {
        const SettingKey& key = settingKey(id);
        if (key.kind == SettingKind::Password)
            ini.set(key.section, key.key, protectForFile(values[id], secrets));
        else
            ini.set(key.section, key.key, values[id]);
    }
    ini.save();
}

} // namespace vardelo::settings
