// Changes the user makes in the view's dialogs are undo steps even where no value of a channel's
// sound changes: a program file that differs only in names, and output links changed alone; and
// what the settings dialog chooses reaches the view it was opened from.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>

#include "core/channels/KTV_Data.h"
#include "ui/controls/ButtonRadio.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/CurDeviceDlg.h"
#include "ui/dialogs/CurLinkDlg.h"
#include "ui/dialogs/DeviceDlg.h"
#include "ui/dialogs/ProgramDlg.h"
#include "ui/view/VexaView.h"
#include "ui/view/ViewTestSupport.h"

namespace {

class UndoRecordTest : public ShownViewTest {
protected:
    // Runs act on the modal dialog of type T once it shows (after the click that opens it).
    template <typename T>
    void WhenShown(std::function<void(T*)> act) {
        WhenModalShows<T>(view.get(), std::move(act));
    }
};

TEST_F(UndoRecordTest, AProgramFileThatDiffersOnlyInNamesIsOneStep) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("named.DataFile"));
    // The editor's program under other output names, written as a file.
    const std::string left = data->Output(0).GetName(), sub = data->Output(5).GetName();
    data->Output(0).SetName("Stage L");
    data->Output(5).SetName("Sub 2");
    ASSERT_EQ(view->Controller().SavePresetFile(PresetKind::Program, path.toStdString()).outcome, Outcome::Done);
    data->Output(0).SetName(left);
    data->Output(5).SetName(sub);
    view->ResetHistory();

    bool loaded = false;
    WhenShown<CProgramDlg>([&](CProgramDlg* dialog) {
        dialog->SetFileChooser([path](PresetKind, bool) { return path; });
        QTest::mouseClick(dialog->ProgramPcRadio(CProgramDlg::PC_LOAD_ONE), Qt::LeftButton);
        QTest::mouseClick(dialog->ProgramOk(), Qt::LeftButton);
        loaded = true;
        if (dialog->isVisible()) dialog->reject();
    });
    QTest::mouseClick(view->ProgramButton(), Qt::LeftButton);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(data->Output(0).GetName(), "Stage L");
    ASSERT_EQ(data->Output(5).GetName(), "Sub 2");
    EXPECT_EQ(view->UndoStack().count(), 1);
    EXPECT_EQ(view->UndoText(), QString::fromUtf8("撤销 多个通道"));

    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(data->Output(0).GetName(), left);
    EXPECT_EQ(data->Output(5).GetName(), sub);
    QTest::keyClick(view.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(data->Output(0).GetName(), "Stage L");
    EXPECT_EQ(data->Output(5).GetName(), "Sub 2");
}

TEST_F(UndoRecordTest, OutputLinksChangedAloneAreOneStep) {
    // Output SL (2) leaves the group it shares with SR: nothing but the link changes.
    session.OutputLinkGroup()[2] = 3;
    view->ResetHistory();

    WhenShown<CCurDeviceDlg>([&](CCurDeviceDlg* dialog) {
        QTest::mouseClick(dialog->PageButton(CCurDeviceDlg::PAGE_LINK), Qt::LeftButton);
        QComboBox* list = dialog->LinkPage()->LinkList(2);
        // A click opens the list, Esc closes it with the combo box holding the keys; Up picks
        // the entry above SR's group, SL's own.
        QTest::mouseClick(list, Qt::LeftButton);
        if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
        QTest::keyClick(list, Qt::Key_Up);
        dialog->close(); // the title bar's close button
    });
    QTest::mouseClick(view->DeviceButton(), Qt::LeftButton);
    ASSERT_EQ(session.OutputLinkGroup()[2], 2);
    ASSERT_EQ(view->UndoStack().count(), 1);
    EXPECT_EQ(view->UndoText(), QString::fromUtf8("撤销 输出关联"));
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(session.OutputLinkGroup()[2], 3);
    QTest::keyClick(view.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(session.OutputLinkGroup()[2], 2);
}

// The device page of the view's settings dialog reaches the view's own controller.
TEST_F(UndoRecordTest, ANewIdChosenOnTheDevicePageGoesToThisViewsProcessor) {
    WhenShown<CCurDeviceDlg>([&](CCurDeviceDlg* dialog) {
        QTest::mouseClick(dialog->PageButton(CCurDeviceDlg::PAGE_DEVICE), Qt::LeftButton);
        dialog->DevicePage()->NewIdList()->setCurrentIndex(4); // ID 5
        QTest::mouseClick(dialog->DevicePage()->OkButton(), Qt::LeftButton);
        dialog->close();
    });
    QTest::mouseClick(view->DeviceButton(), Qt::LeftButton);
    EXPECT_EQ(linkState.deviceId, 5);
    EXPECT_EQ(image.system.newDeviceId, 5);
    EXPECT_EQ(view->Controller().Link().QueueCount(), 1); // the ID write, sent after the next link
}

} // namespace
