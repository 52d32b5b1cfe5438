#include "settings/carrega_config.h"

#include "settings/ini_file.h"
#include "settings/protected_keys.h"

namespace vardelo::settings {

std::filesystem::path settingsFileName(const std::string& nomeBaseExe) {
    return std::filesystem::path(nomeBaseExe + ".ini");
}

ConfigLoad CarregaConfig(const std::filesystem::path& iniFile, const platform::SecretBox& secrets) {
    const IniFile ini(iniFile);
    ConfigLoad load;
    load.warnings = ini.layoutWarnings();
    ConfigValues& v = load.values;
    v.CfgGbak = ini.readString("CONFIG", "GBAK", "");
    v.CfgMysqldump = ini.readString("CONFIG", "MYSQLDUMP", "");
    v.CfgFtpServidor = ini.readString("FTP", "SERVIDOR", "");
    v.CfgFtpPorta = ini.readString("FTP", "PORTA", "");
    v.CfgFtpUsuario = ini.readString("FTP", "USUARIO", "");
    v.CfgFtpSenha = readProtected(ini, "FTP", "SENHA", secrets, load.warnings);
    v.CfgEnviaFtp = ini.readBool("FTP", "ENVIAFTP", false);
    v.CfgFtpPasta = ini.readString("FTP", "PASTA", "");
    v.CfgLimparApos = ini.readString("FTP", "LIMPARAPOS", "7");
    // Appended blindly: a folder already ending in "/" gets a second one,
    // which the file system treats as one.
    if (!v.CfgGbak.empty())
        v.CfgGbak += '/';
    if (!v.CfgMysqldump.empty())
        v.CfgMysqldump += '/';
    return load;
}

} // namespace vardelo::settings
