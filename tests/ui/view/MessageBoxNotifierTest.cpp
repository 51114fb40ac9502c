// The editor answers the core's yes/no questions with a message box whose safe answer is the
// default: Enter and Esc say no, only a click on Yes says yes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include "ui/view/MessageBoxNotifier.h"
#include "ui/view/ViewTestSupport.h"

namespace {

TEST(MessageBoxNotifierTest, OnlyAClickOnYesSaysYes) {
    QWidget parent;
    parent.show();
    CMessageBoxNotifier notifier(&parent);
    const struct {
        const char* what;
        std::function<void(QMessageBox*)> answer;
        bool yes;
    } cases[] = {
        {"Yes clicked", [](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); },
         true},
        {"No clicked", [](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton); },
         false},
        {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
        {"Esc", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString shown;
        WhenModalShows<QMessageBox>(&parent, [&](QMessageBox* box) {
            shown = box->text();
            c.answer(box);
        });
        EXPECT_EQ(notifier.Ask("Load it anyway?"), c.yes);
        EXPECT_EQ(shown, QStringLiteral("Load it anyway?"));
    }
}

} // namespace
