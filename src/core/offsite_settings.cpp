/*
 * Copies a settings snapshot into the two structures the off-site engine takes, one for the
 * configured server and one for the default server. The fields go across unchanged, except that
 * the generations come from geracoesRemotas, which applies the server's own rule for an unused
 * section.
 */
#include "core/offsite_settings.h"

#include "core/local_retention.h"

namespace vardelo::core {

offsite::FtpSettings ftpSettings(const settings::ConfigValues& cfg) {
    return {
        .servidor = cfg.CfgFtpServidor,
        .porta = cfg.CfgFtpPorta,
        .usuario = cfg.CfgFtpUsuario,
        .senha = cfg.CfgFtpSenha,
        .pasta = cfg.CfgFtpPasta,
        .limparApos = cfg.CfgLimparApos,
        .transporte = cfg.CfgFtpTransporte,
        .impressao = cfg.CfgFtpImpressao,
        .chaveSsh = cfg.CfgFtpChaveSsh,
        .geracoes = geracoesRemotas(cfg),
    };
}

// Carries no clean-up age or generations; those are set in ftpSettings alone.
offsite::DefaultFtpServer defaultServer(const settings::ConfigValues& cfg) {
    return {
        .servidor = cfg.CfgPadraoServidor,
        .porta = cfg.CfgPadraoPorta,
        .usuario = cfg.CfgPadraoUsuario,
        .senha = cfg.CfgPadraoSenha,
        .pasta = cfg.CfgPadraoPasta,
        .transporte = cfg.CfgPadraoTransporte,
        .impressao = cfg.CfgPadraoImpressao,
        .chaveSsh = cfg.CfgPadraoChaveSsh,
    };
}

} // namespace vardelo::core
