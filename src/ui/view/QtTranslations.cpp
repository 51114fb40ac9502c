#include "ui/view/QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

namespace {

// Qt's installed catalogues first, then a "translations" folder beside the program (a
// self-contained installation).
QStringList Folders() {
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
}

QTranslator*& Installed() {
    static QTranslator* translator = nullptr;
    return translator;
}

} // namespace

bool ApplyQtLanguage(bool chinese) {
    QTranslator*& installed = Installed();
    if (!QCoreApplication::instance()) return !chinese;
    if (!chinese) {
        if (installed) {
            QCoreApplication::removeTranslator(installed);
            delete installed;
            installed = nullptr;
        }
        return true;
    }
    if (installed) return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    for (const QString& folder : Folders()) {
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
            QCoreApplication::installTranslator(translator);
            installed = translator;
            return true;
        }
    }
    delete translator;
    return false;
}
