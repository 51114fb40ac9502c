// What the view's status strip says after a file of the Program dialog: a program file brings
// the program only, and the strip says so and how to load an effect.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "core/channels/KTV_Data.h"
#include "ui/controls/ButtonRadio.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/ProgramDlg.h"
#include "ui/view/VexaView.h"
#include "ui/view/ViewTestSupport.h"

namespace {

using ProgramFileStatusTest = ShownViewTest;

TEST_F(ProgramFileStatusTest, ALoadedProgramSaysItsEffectWasNotLoaded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("hall.DataFile"));
    const QString effect = dir.filePath(QStringLiteral("hall.EffFile"));
    ASSERT_EQ(view->Controller().SavePresetFile(PresetKind::Program, program.toStdString()).outcome, Outcome::Done);
    ASSERT_EQ(view->Controller().SavePresetFile(PresetKind::Effect, effect.toStdString()).outcome, Outcome::Done);

    const struct {
        bool chinese;
        bool effects; // the effect page's "Load effect from PC"
        QString status;
    } cases[] = {
        {false, false,
         QStringLiteral("Loaded hall.DataFile, not its effect (load effects with \"Load effect from PC\")")},
        {true, false, QString::fromUtf8("已读入：hall.DataFile（效果未变；效果文件请用“从PC读出一组效果数据”读入）")},
        {false, true, QStringLiteral("Loaded hall.EffFile")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        g_bChinese = c.chinese;
        bool loaded = false;
        WhenModalShows<CProgramDlg>(view.get(), [&](CProgramDlg* dialog) {
            dialog->SetFileChooser([&](PresetKind, bool) { return c.effects ? effect : program; });
            if (c.effects) {
                QTest::mouseClick(dialog->PageRadio(CProgramDlg::PAGE_EFFECT), Qt::LeftButton);
                QTest::mouseClick(dialog->EffectPcRadio(CProgramDlg::PC_LOAD_ONE), Qt::LeftButton);
                QTest::mouseClick(dialog->EffectOk(), Qt::LeftButton);
            } else {
                QTest::mouseClick(dialog->ProgramPcRadio(CProgramDlg::PC_LOAD_ONE), Qt::LeftButton);
                QTest::mouseClick(dialog->ProgramOk(), Qt::LeftButton);
            }
            loaded = true;
            if (dialog->isVisible()) dialog->reject();
        });
        QTest::mouseClick(view->ProgramButton(), Qt::LeftButton);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(view->StatusText(), c.status);
        EXPECT_TRUE(notifier.questions.empty());
    }
}

} // namespace
