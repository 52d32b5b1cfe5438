#include "settings/settings_file.h"

#include "settings/ini_file.h"
#include "settings/protected_keys.h"

namespace vardelo::settings {

SettingsFileLoad readSettingsFile(const std::filesystem::path& iniFile,
                                  const platform::SecretBox& secrets) {
    const IniFile ini(iniFile);
    SettingsFileLoad load;
    load.warnings = ini.layoutWarnings();
    SettingsFileValues& v = load.values;
    v.gbak = ini.readString("CONFIG", "GBAK", "");
    v.mysqldump = ini.readString("CONFIG", "MYSQLDUMP", "");
    v.protocolo = ini.readInteger("CONFIG", "PROTOCOLO", 0);
    v.servidor = ini.readString("CONFIG", "SERVIDOR", "");
    v.porta = ini.readString("CONFIG", "PORTA", "");
    v.baseDados = ini.readString("CONFIG", "BASEDADOS", "");
    v.usuario = ini.readString("CONFIG", "USUARIO", "");
    v.senha = readProtected(ini, "CONFIG", "SENHA", secrets, load.warnings);
    v.enviaFtp = ini.readBool("FTP", "ENVIAFTP", false);
    v.ftpServidor = ini.readString("FTP", "SERVIDOR", "");
    v.ftpPorta = ini.readString("FTP", "PORTA", "");
    v.ftpUsuario = ini.readString("FTP", "USUARIO", "");
    v.ftpSenha = readProtected(ini, "FTP", "SENHA", secrets, load.warnings);
    v.ftpPasta = ini.readString("FTP", "PASTA", "");
    v.limparApos = ini.readString("FTP", "LIMPARAPOS", "7");
    return load;
}

void writeSettingsFile(const std::filesystem::path& iniFile, const SettingsFileValues& v,
                       const platform::SecretBox& secrets) {
    const std::string senha = protectForFile(v.senha, secrets);
    const std::string ftpSenha = protectForFile(v.ftpSenha, secrets);
    IniFile ini(iniFile);
    ini.writeString("CONFIG", "GBAK", v.gbak);
    ini.writeString("CONFIG", "MYSQLDUMP", v.mysqldump);
    ini.writeInteger("CONFIG", "PROTOCOLO", v.protocolo);
    ini.writeString("CONFIG", "SERVIDOR", v.servidor);
    ini.writeString("CONFIG", "PORTA", v.porta);
    ini.writeString("CONFIG", "BASEDADOS", v.baseDados);
    ini.writeString("CONFIG", "USUARIO", v.usuario);
    ini.writeString("CONFIG", "SENHA", senha);
    ini.writeBool("FTP", "ENVIAFTP", v.enviaFtp);
    ini.writeString("FTP", "SERVIDOR", v.ftpServidor);
    ini.writeString("FTP", "PORTA", v.ftpPorta);
    ini.writeString("FTP", "USUARIO", v.ftpUsuario);
    ini.writeString("FTP", "SENHA", ftpSenha);
    ini.writeString("FTP", "PASTA", v.ftpPasta);
    ini.writeString("FTP", "LIMPARAPOS", v.limparApos);
}

} // namespace vardelo::settings
