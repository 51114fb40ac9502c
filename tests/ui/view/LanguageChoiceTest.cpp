// The language of a start: the system's at the first start, the user's last choice after that.
#include <gtest/gtest.h>

#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "ui/view/LanguageChoice.h"
#include "ui/view/ViewTestSupport.h"

namespace {

TEST(LanguageChoiceTest, TheFirstStartFollowsTheSystemAndLaterStartsTheUsersChoice) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("editor.ini")), QSettings::IniFormat);
    struct Case {
        QLocale system;
        bool chinese;
    };
    const Case firstStart[] = {
        {QLocale(QLocale::Chinese, QLocale::China), true},
        {QLocale(QLocale::Chinese, QLocale::Taiwan), true},
        {QLocale(QLocale::English, QLocale::UnitedStates), false},
        {QLocale(QLocale::German, QLocale::Germany), false},
        {QLocale::c(), false},
    };
    for (const Case& c : firstStart)
        EXPECT_EQ(LanguageChoice::StartsInChinese(c.system, &settings), c.chinese) << c.system.name().toStdString();

    LanguageChoice::Remember(false, &settings);
    EXPECT_FALSE(LanguageChoice::StartsInChinese(QLocale(QLocale::Chinese, QLocale::China), &settings));
    LanguageChoice::Remember(true, &settings);
    EXPECT_TRUE(LanguageChoice::StartsInChinese(QLocale(QLocale::English, QLocale::UnitedStates), &settings));
    // A store edited by hand into neither language counts as no choice.
    settings.setValue(QString::fromLatin1(LanguageChoice::kKey), QStringLiteral("fr"));
    EXPECT_FALSE(LanguageChoice::StartsInChinese(QLocale(QLocale::English, QLocale::UnitedStates), &settings));
    EXPECT_TRUE(LanguageChoice::StartsInChinese(QLocale(QLocale::Chinese, QLocale::China), &settings));
}

class LanguageButtonTest : public ShownViewTest {
protected:
    void TearDown() override {
        ShownViewTest::TearDown();
        g_bChinese = 1;
    }
};

// The language button's choice is the next start's language, whatever the system's.
TEST_F(LanguageButtonTest, TheChoiceIsKeptForTheNextStart) {
    const QLocale english(QLocale::English, QLocale::UnitedStates), chinese(QLocale::Chinese, QLocale::China);
    QTest::mouseClick(view->LanguageButton(), Qt::LeftButton);
    ASSERT_EQ(g_bChinese, 0);
    EXPECT_FALSE(LanguageChoice::StartsInChinese(chinese));
    QTest::mouseClick(view->LanguageButton(), Qt::LeftButton);
    ASSERT_EQ(g_bChinese, 1);
    EXPECT_TRUE(LanguageChoice::StartsInChinese(english));
}

} // namespace
