// Edits made while no processor is linked are never thrown away by a connect: the view asks
// whether to send them, to read the processor's settings over them (one undo step brings them
// back), or not to connect. Everything is done by clicks and keys on the real view and the real
// question box.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>

#include "core/channels/KTV_Data.h"
#include "core/device/EditSnapshot.h"
#include "core/device/SimPort.h"
#include "core/link/MemoryPort.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/DataTranDlg.h"
#include "ui/panels/BandEditor.h"
#include "ui/panels/EqListView.h"
#include "ui/panels/OutputDlg.h"
#include "ui/view/VexaView.h"
#include "ui/view/ViewTestSupport.h"

namespace {

// What the question box showed and which of its buttons was clicked.
struct Answer {
    bool asked = false;
    QString question;
    QStringList buttons;
};

class UnsentChangesTest : public SimViewTest {
protected:
    static void Click(QWidget* widget, QPoint at = {}) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
        Pump();
    }

    // EQ 3 of output L set to -8 dB as a user does it: the channel button, the list row, the
    // gain field, Enter.
    void TypeOutputEq3Gain() {
        Click(view->ChannelButton(3));
        auto* output = view->PanelHost()->findChild<COutputDlg*>();
        ASSERT_TRUE(output && output->isVisible());
        CEqListView* list = output->List();
        Click(list->viewport(), list->visualItemRect(list->item(2, 0)).center());
        CNumEdit* gain = output->Editor()->GainEdit();
        Click(gain);
        QTest::keyClick(gain, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(gain, QStringLiteral("-8"));
        QTest::keyClick(gain, Qt::Key_Return);
        Pump();
        ASSERT_EQ(data->Output(0).Band(2).GetGain(), -8.0);
        m_typedGainText = gain->text();
    }
    CNumEdit* GainField() const { return view->PanelHost()->findChild<COutputDlg*>()->Editor()->GainEdit(); }

    // Clicks the question box's button labelled `button` once the box shows (after the link
    // button's click below), or presses Enter for an empty one, and records what the box said.
    void AnswerWith(const QString& button) {
        m_answer = Answer{};
        WhenModalShows<QMessageBox>(view.get(), [this, button](QMessageBox* box) {
            m_answer.asked = true;
            m_answer.question = box->text();
            QPushButton* chosen = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                m_answer.buttons << b->text();
                m_answer.buttons.sort();
                if (b->text() == button) chosen = qobject_cast<QPushButton*>(b);
            }
            if (button.isEmpty()) QTest::keyClick(box, Qt::Key_Return);
            else if (chosen) QTest::mouseClick(chosen, Qt::LeftButton);
            else box->reject();
        });
    }
    // The editor's output L block as it would go to the processor.
    std::vector<std::uint8_t> EditorOutputL() {
        const ParameterSnapshot now = TakeSnapshot(*data);
        return {now.program.out[0], now.program.out[0] + OUTPUT_BLOCK_SIZE};
    }
    std::vector<std::uint8_t> DeviceOutputL() {
        return {Device().Live().out[0], Device().Live().out[0] + OUTPUT_BLOCK_SIZE};
    }

    Answer m_answer;
    QString m_typedGainText;
};

TEST_F(UnsentChangesTest, SendingTheEditorsSettingsKeepsTheEditAndTheProcessorTakesIt) {
    ASSERT_NE(DeviceOutputL(), std::vector<std::uint8_t>()) << "fixture";
    TypeOutputEq3Gain();
    ASSERT_NE(EditorOutputL(), DeviceOutputL());
    AnswerWith(QString::fromUtf8("把编辑器的设置发送到设备"));
    Connect();
    EXPECT_TRUE(m_answer.asked);
    QStringList zh{QString::fromUtf8("把编辑器的设置发送到设备"), QString::fromUtf8("读取设备的设置"),
                   QString::fromUtf8("取消")};
    zh.sort();
    EXPECT_EQ(m_answer.buttons, zh);
    EXPECT_EQ(data->Output(0).Band(2).GetGain(), -8.0);
    EXPECT_EQ(GainField()->text(), m_typedGainText);
    EXPECT_TRUE(WaitFor([&] { return DeviceOutputL() == EditorOutputL(); }, kLinkTimeoutMs));
    // The edit is still the last step, and edits from here on reach the processor.
    EXPECT_EQ(view->UndoText(), QString::fromUtf8("撤销 左 均衡 3"));
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(data->Output(0).Band(2).GetGain(), -8.0);
    EXPECT_TRUE(WaitFor([&] { return DeviceOutputL() == EditorOutputL(); }, kLinkTimeoutMs));

    // Everything the editor holds has reached the processor: a reconnect asks nothing.
    Click(view->LinkButton());
    ASSERT_FALSE(view->IsConnected());
    AnswerWith(QString::fromUtf8("取消"));
    Connect();
    EXPECT_FALSE(m_answer.asked);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(UnsentChangesTest, ReadingTheProcessorsSettingsIsOneStepThatUndoBringsBack) {
    Click(view->LanguageButton());
    TypeOutputEq3Gain();
    const std::vector<std::uint8_t> typed = EditorOutputL();
    const std::vector<std::uint8_t> processor = DeviceOutputL();
    // Enter reads: the choice that can be undone.
    AnswerWith(QString());
    Connect();
    EXPECT_TRUE(m_answer.asked);
    EXPECT_TRUE(m_answer.question.startsWith(QStringLiteral("The editor holds changes")))
        << m_answer.question.toStdString();
    EXPECT_EQ(m_answer.buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Read the processor's settings"),
                                             QStringLiteral("Send the editor's settings to the processor")}));
    EXPECT_EQ(EditorOutputL(), processor);
    EXPECT_NE(GainField()->text(), m_typedGainText);
    EXPECT_EQ(view->UndoText(), QStringLiteral("Undo read from processor"));

    // Undo: the typed value is back in the editor and goes to the processor; redo reads again.
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(EditorOutputL(), typed);
    EXPECT_EQ(GainField()->text(), m_typedGainText);
    EXPECT_TRUE(WaitFor([&] { return DeviceOutputL() == typed; }, kLinkTimeoutMs));
    EXPECT_EQ(view->UndoText(), QStringLiteral("Undo L EQ 3"));
    QTest::keyClick(view.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(EditorOutputL(), processor);
    EXPECT_TRUE(WaitFor([&] { return DeviceOutputL() == processor; }, kLinkTimeoutMs));
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(UnsentChangesTest, CancelLeavesTheEditorUnlinkedWithItsEdits) {
    TypeOutputEq3Gain();
    const std::vector<std::uint8_t> typed = EditorOutputL();
    AnswerWith(QString::fromUtf8("取消"));
    Click(view->LinkButton());
    EXPECT_TRUE(m_answer.asked);
    EXPECT_FALSE(view->IsConnected());
    EXPECT_FALSE(view->LinkButton()->IsOn());
    EXPECT_FALSE(view->TransferDisplay()->isVisible());
    EXPECT_EQ(EditorOutputL(), typed);
    EXPECT_EQ(GainField()->text(), m_typedGainText);
    EXPECT_EQ(view->UndoText(), QString::fromUtf8("撤销 左 均衡 3"));
}

// Links that end because nothing answers: the built-in simulator asked for a processor ID it
// does not have, and a port that takes every byte and never answers.
struct SilentLink {
    const char* what;
    std::function<void(CVexaView&, LinkState&)> aim;
};
const SilentLink kSilentLinks[] = {
    {"absent ID",
     [](CVexaView&, LinkState& link) {
         link.portName = SIM_PORT_NAME;
         link.deviceId = 7;
     }},
    {"silent port",
     [](CVexaView& view, LinkState& link) {
         view.Controller().SetRealPortFactory([] { return std::make_unique<CMemoryPort>(); });
         link.portName = "/dev/ttyKTV-silent";
     }},
};

class FailedLinkTest : public UnsentChangesTest {
protected:
    // Clicks the link button with the connect dialog aimed at a line where nothing answers, and
    // waits until the link has given up; then the dialog is aimed at the simulator's processor.
    void LinkToNothing(const SilentLink& silent) {
        view->SetConnectDialogRunner([this, &silent] {
            silent.aim(*view, linkState);
            return true;
        });
        Click(view->LinkButton());
        ASSERT_TRUE(WaitFor([&] { return !view->IsConnected(); }, kLinkTimeoutMs));
        EXPECT_EQ(notifier.messages, std::vector<std::string>{"没有在线机器可联!"});
        notifier.messages.clear();
        view->SetConnectDialogRunner([this] {
            linkState.portName = SIM_PORT_NAME;
            linkState.deviceId = 1;
            return true;
        });
    }
};

TEST_F(FailedLinkTest, ALinkWhereNothingAnsweredIsNoEdit) {
    for (const SilentLink& silent : kSilentLinks) {
        SCOPED_TRACE(silent.what);
        const ParameterSnapshot start = TakeSnapshot(*data);
        LinkToNothing(silent);
        EXPECT_FALSE(view->HasUnsentChanges());
        EXPECT_FALSE(view->HasUnsavedEdits());
        EXPECT_EQ(view->windowTitle(), QStringLiteral("Korvo Vez3.2"));
        // The next link asks nothing and takes the processor's program, as a first link does.
        AnswerWith(QString::fromUtf8("把编辑器的设置发送到设备"));
        Connect();
        EXPECT_FALSE(m_answer.asked);
        EXPECT_TRUE(DiffSnapshots(TakeSnapshot(*data), ParameterSnapshot{Device().Live(), start.links}).Empty());
        EXPECT_TRUE(notifier.messages.empty());
        Click(view->LinkButton());
        ASSERT_FALSE(view->IsConnected());
    }
}

TEST_F(FailedLinkTest, EditsSentWhereNothingAnsweredAreStillUnsent) {
    TypeOutputEq3Gain();
    const std::vector<std::uint8_t> typed = EditorOutputL();
    AnswerWith(QString::fromUtf8("把编辑器的设置发送到设备"));
    LinkToNothing(kSilentLinks[1]);
    EXPECT_TRUE(m_answer.asked);
    EXPECT_EQ(EditorOutputL(), typed);
    EXPECT_TRUE(view->HasUnsentChanges());
    EXPECT_TRUE(view->HasUnsavedEdits());
    // So the next link asks again, and sending delivers them.
    AnswerWith(QString::fromUtf8("把编辑器的设置发送到设备"));
    Connect();
    EXPECT_TRUE(m_answer.asked);
    EXPECT_TRUE(WaitFor([&] { return DeviceOutputL() == typed; }, kLinkTimeoutMs));
}

} // namespace
