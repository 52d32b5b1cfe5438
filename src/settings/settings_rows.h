#pragma once

namespace vardelo::settings {

enum class SettingKind {
    Text,
    Folder,  // a folder; loads for runs end it in "/"
    Flag,    // "1" is on, any other non-empty value off
    Integer, // a value that is not a whole number reads as the default
};

enum class SettingMask {
    Plain,
    Password, // stored protected, plain in memory, masked out of every run's texts
    UserName, // shown anyway by a run's texts: a password overlapping it is left as it is
};

// Who reads a key: runs (CarregaConfig), the settings window (which also writes it), or both.
enum class SettingConsumers { Runs = 1, Window = 2, RunsAndWindow = 3 };

constexpr bool readBy(SettingConsumers consumers, SettingConsumers who) {
    return (static_cast<int>(consumers) & static_cast<int>(who)) != 0;
}

} // namespace vardelo::settings

// Every key of the settings file, one row each. This list is the one place a key is written: the
// Setting enumeration, the table of sections, names and defaults, the run's values
// (ConfigValues, one field Cfg<Id> each), the keys a run and the settings window read and write,
// and the passwords a run masks all come from it. docs/architecture.md says how to add one.
//
// ROW(Id, section, key, default, kind, mask, consumers)
//   kind:      Text; Folder (a run's value ends in "/"); Flag ("1" is on); Integer (a value
//              that is not a whole number reads as the default)
//   mask:      Plain; Password (stored protected, plain in memory, masked in every run's texts);
//              UserName (a name a run's texts show anyway: a password is never masked inside it)
//   consumers: Runs, Window or RunsAndWindow: who reads it (the settings window also writes
//              its keys, in the order of this list)
#define VARDELO_SETTINGS(ROW)                                                                      \
    ROW(Gbak, "CONFIG", "GBAK", "", Folder, Plain, RunsAndWindow)                                  \
    ROW(Mysqldump, "CONFIG", "MYSQLDUMP", "", Folder, Plain, RunsAndWindow)                        \
    ROW(Protocolo, "CONFIG", "PROTOCOLO", "0", Integer, Plain, Window)                             \
    ROW(Servidor, "CONFIG", "SERVIDOR", "", Text, Plain, Window)                                   \
    ROW(Porta, "CONFIG", "PORTA", "", Text, Plain, Window)                                         \
    ROW(BaseDados, "CONFIG", "BASEDADOS", "", Text, Plain, Window)                                 \
    ROW(Usuario, "CONFIG", "USUARIO", "", Text, Plain, Window)                                     \
    ROW(Senha, "CONFIG", "SENHA", "", Text, Password, Window)                                      \
    ROW(EnviaFtp, "FTP", "ENVIAFTP", "0", Flag, Plain, RunsAndWindow)                              \
    ROW(FtpServidor, "FTP", "SERVIDOR", "", Text, Plain, RunsAndWindow)                            \
    ROW(FtpPorta, "FTP", "PORTA", "", Text, Plain, RunsAndWindow)                                  \
    ROW(FtpUsuario, "FTP", "USUARIO", "", Text, UserName, RunsAndWindow)                           \
    ROW(FtpSenha, "FTP", "SENHA", "", Text, Password, RunsAndWindow)                               \
    ROW(FtpPasta, "FTP", "PASTA", "", Text, Plain, RunsAndWindow)                                  \
    ROW(LimparApos, "FTP", "LIMPARAPOS", "7", Text, Plain, RunsAndWindow)                          \
    ROW(FtpTransporte, "FTP", "TRANSPORTE", "ftp", Text, Plain, RunsAndWindow)                     \
    ROW(FtpImpressao, "FTP", "IMPRESSAO", "", Text, Plain, RunsAndWindow)                          \
    ROW(FtpChaveSsh, "FTP", "CHAVESSH", "", Text, Plain, RunsAndWindow)                            \
    ROW(Compressao, "CONFIG", "COMPRESSAO", "normal", Text, Plain, RunsAndWindow)                  \
    /* Missed minutes are made up for; 0: a missed minute waits for the next day due. */           \
    ROW(Recuperar, "CONFIG", "RECUPERAR", "1", Flag, Plain, Runs)                                  \
    /* 0: the target folder keeps every archive. */                                                \
    ROW(RetencaoLocalDias, "RETENCAO", "LOCALDIAS", "0", Integer, Plain, RunsAndWindow)            \
    /* Empty: 3 in the target folder; on the server no floor unless [RETENCAO] is in use. */       \
    ROW(RetencaoMinimo, "RETENCAO", "MINIMO", "", Text, Plain, RunsAndWindow)                      \
    ROW(RetencaoSemanais, "RETENCAO", "SEMANAIS", "0", Integer, Plain, RunsAndWindow)              \
    ROW(RetencaoMensais, "RETENCAO", "MENSAIS", "0", Integer, Plain, RunsAndWindow)                \
    ROW(PadraoServidor, "SERVIDORPADRAO", "SERVIDOR", "", Text, Plain, Runs)                       \
    /* Empty: the transport's own port (21, or 22 for SFTP). */                                    \
    ROW(PadraoPorta, "SERVIDORPADRAO", "PORTA", "", Text, Plain, Runs)                             \
    ROW(PadraoUsuario, "SERVIDORPADRAO", "USUARIO", "", Text, UserName, Runs)                      \
    ROW(PadraoSenha, "SERVIDORPADRAO", "SENHA", "", Text, Password, Runs)                          \
    ROW(PadraoPasta, "SERVIDORPADRAO", "PASTA", "", Text, Plain, Runs)                             \
    ROW(PadraoTransporte, "SERVIDORPADRAO", "TRANSPORTE", "ftp", Text, Plain, Runs)                \
    ROW(PadraoImpressao, "SERVIDORPADRAO", "IMPRESSAO", "", Text, Plain, Runs)                     \
    ROW(PadraoChaveSsh, "SERVIDORPADRAO", "CHAVESSH", "", Text, Plain, Runs)                       \
    ROW(AvisoSmtpServidor, "AVISOS", "SMTPSERVIDOR", "", Text, Plain, RunsAndWindow)               \
    ROW(AvisoSmtpPorta, "AVISOS", "SMTPPORTA", "25", Integer, Plain, RunsAndWindow)                \
    ROW(AvisoSmtpUsuario, "AVISOS", "SMTPUSUARIO", "", Text, UserName, RunsAndWindow)              \
    ROW(AvisoSmtpSenha, "AVISOS", "SMTPSENHA", "", Text, Password, RunsAndWindow)                  \
    ROW(AvisoSmtpTls, "AVISOS", "SMTPTLS", "0", Flag, Plain, RunsAndWindow)                        \
    ROW(AvisoDe, "AVISOS", "DE", "", Text, Plain, RunsAndWindow)                                   \
    ROW(AvisoPara, "AVISOS", "PARA", "", Text, Plain, RunsAndWindow)                               \
    ROW(AvisoUrl, "AVISOS", "URL", "", Text, Plain, RunsAndWindow)                                 \
    ROW(Destinatarios, "CRIPTOGRAFIA", "DESTINATARIOS", "", Text, Plain, RunsAndWindow)            \
    ROW(AvisoUrlPings, "AVISOS", "URLPINGS", "0", Flag, Plain, RunsAndWindow)                      \
    ROW(AvisoBalaoSucesso, "AVISOS", "BALAOSUCESSO", "1", Flag, Plain, Runs)                       \
    ROW(ConferenciaAtiva, "CONFERENCIA", "ATIVA", "0", Flag, Plain, RunsAndWindow)                 \
    ROW(ConferenciaIntervaloDias, "CONFERENCIA", "INTERVALODIAS", "7", Integer, Plain,             \
        RunsAndWindow)                                                                             \
    ROW(ConferenciaLimiteMinutos, "CONFERENCIA", "LIMITEMINUTOS", "120", Integer, Plain,           \
        RunsAndWindow)                                                                             \
    ROW(ConfMysqlServidor, "CONFERENCIA", "MYSQLSERVIDOR", "", Text, Plain, RunsAndWindow)         \
    ROW(ConfMysqlPorta, "CONFERENCIA", "MYSQLPORTA", "", Text, Plain, RunsAndWindow)               \
    ROW(ConfMysqlUsuario, "CONFERENCIA", "MYSQLUSUARIO", "", Text, Plain, RunsAndWindow)           \
    ROW(ConfMysqlSenha, "CONFERENCIA", "MYSQLSENHA", "", Text, Password, RunsAndWindow)            \
    ROW(ConfFbServidor, "CONFERENCIA", "FBSERVIDOR", "", Text, Plain, RunsAndWindow)               \
    ROW(ConfFbPorta, "CONFERENCIA", "FBPORTA", "", Text, Plain, RunsAndWindow)                     \
    ROW(ConfFbUsuario, "CONFERENCIA", "FBUSUARIO", "", Text, Plain, RunsAndWindow)                 \
    ROW(ConfFbSenha, "CONFERENCIA", "FBSENHA", "", Text, Password, RunsAndWindow)                  \
    ROW(ConfFbPasta, "CONFERENCIA", "FBPASTA", "", Text, Plain, RunsAndWindow)                     \
    ROW(MetricasPasta, "METRICAS", "PASTA", "", Text, Plain, RunsAndWindow)
