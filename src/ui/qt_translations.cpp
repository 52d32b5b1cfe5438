/*
 * Tries the system's locale, then Brazilian Portuguese, and installs the first qtbase catalogue
 * that loads, owned by the application.
 */
#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vardelo::ui {

bool instalaTraducoesDoQt(QCoreApplication& application) {
    const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QLocale idiomas[] = {QLocale::system(), QLocale(QLocale::Portuguese, QLocale::Brazil)};
    for (const QLocale& idioma : idiomas) {
        // A system set to German, say, is passed over here and gets the Brazilian texts.
        if (idioma.language() != QLocale::Portuguese)
            continue;
        auto* traducao = new QTranslator(&application);
        if (traducao->load(idioma, QStringLiteral("qtbase"), QStringLiteral("_"), pasta)) {
            QCoreApplication::installTranslator(traducao);
            return true;
        }
        delete traducao;
    }
    return false;
}

} // namespace vardelo::ui
