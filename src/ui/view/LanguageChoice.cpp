#include "ui/view/LanguageChoice.h"

#include <QLocale>
#include <QSettings>

#include <memory>

#include "ui/dialogs/DialogText.h"
#include "ui/dialogs/RecentFileList.h"

namespace LanguageChoice {

namespace {

const QString kChinese = QStringLiteral("zh");
const QString kEnglish = QStringLiteral("en");

// The given store, or the editor's own (the one the recent files are kept in).
template <typename Fn>
auto WithSettings(QSettings* settings, Fn fn) {
    std::unique_ptr<QSettings> own;
    if (!settings) {
        own = CRecentFileList::OpenStore();
        settings = own.get();
    }
    return fn(*settings);
}

} // namespace

bool StartsInChinese(const QLocale& system, QSettings* settings) {
    return WithSettings(settings, [&](QSettings& store) {
        // A hand-edited value that is neither choice counts as none.
        const QString chosen = store.value(QString::fromLatin1(kKey)).toString();
        if (chosen == kChinese) return true;
        if (chosen == kEnglish) return false;
        return system.language() == QLocale::Chinese;
    });
}

void Remember(bool chinese, QSettings* settings) {
    WithSettings(settings, [&](QSettings& store) {
        store.setValue(QString::fromLatin1(kKey), chinese ? kChinese : kEnglish);
        store.sync();
    });
}

} // namespace LanguageChoice
