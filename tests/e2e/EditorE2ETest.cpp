// The editor's main view against ktvsim on a pseudo-terminal, through the real serial port, and
// the ktv-editor binary itself.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cstring>
#include <memory>

#include "core/channels/KTV_Data.h"
#include "e2e/E2eSupport.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/DataTranDlg.h"
#include "ui/dialogs/RecentFileList.h"
#include "ui/graph/FStatic.h"
#include "ui/panels/MICDlg.h"
#include "ui/session/EditorSession.h"
#include "ui/view/MainFrame.h"
#include "ui/view/VexaView.h"
#include "ui/view/ViewTestSupport.h"

namespace {

constexpr int kLinkTimeoutMs = 15000;

class EditorE2ETest : public testing::Test {
protected:
    void SetUp() override {
        g_bChinese = 1;
        ASSERT_TRUE(sim.Start());
        linkState.portName = sim.Path();
        view = std::make_unique<CVexaView>(session);
        view->SetConnectDialogRunner([] { return true; });
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override { view.reset(); }

    bool Linked() const { return view->IsConnected() && linkState.linked != 0; }
    void Connect() {
        QTest::mouseClick(view->LinkButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return Linked() && view->isEnabled(); }, kLinkTimeoutMs));
    }

    // Hovers, presses, drags in steps and releases, as a hand on the mouse does.
    static void Drag(QWidget& widget, QPoint from, QPoint to) {
        SendMouse(widget, QEvent::MouseMove, from, Qt::NoButton);
        SendMouse(widget, QEvent::MouseButtonPress, from);
        constexpr int kSteps = 6;
        for (int i = 1; i <= kSteps; ++i) {
            SendMouse(widget, QEvent::MouseMove, from + (to - from) * i / kSteps);
            QTest::qWait(20);
        }
        SendMouse(widget, QEvent::MouseButtonRelease, to);
    }

    CRecordingNotifier notifier;
    CSimProcess sim;
    EditorSession session;
    ParameterImage& image = session.Image();
    LinkState& linkState = session.Link();
    CKTV_Data* data = &session.Data();
    std::unique_ptr<CVexaView> view;
};

TEST_F(EditorE2ETest, PanelEditAndGraphDragReachTheProcessor) {
    Connect();
    QTest::mouseClick(view->ChannelButton(0), Qt::LeftButton);
    auto* mic = view->PanelHost()->findChild<CMICDlg*>();
    ASSERT_NE(mic, nullptr);
    ASSERT_TRUE(mic->isVisible());
    std::array<std::uint8_t, MIC_BLOCK_SIZE> before{};
    std::memcpy(before.data(), image.Live().mic, MIC_BLOCK_SIZE);

    // The delay fader to its end, with the keyboard.
    QTest::keyClick(mic->DelayFader(), Qt::Key_End);
    // Band 1's handle dragged up and to the right on the graph.
    CFilter& band = data->Mic(0).Band(0);
    const GraphRect handle = band.HandleRect();
    const QPoint centre(handle.CenterX(), handle.CenterY());
    Drag(*view->Graph(), centre, centre + QPoint(40, -25));
    ASSERT_GT(band.GetGainIndex(), 300);

    // Every change has become a frame: the queue sends them before anything queued later.
    ASSERT_TRUE(WaitFor([&] { return !data->Mic(0).IsSettingsPending() && !band.IsPending(); }, kLinkTimeoutMs));
    std::array<std::uint8_t, MIC_BLOCK_SIZE> expected{};
    std::memcpy(expected.data(), image.Live().mic, MIC_BLOCK_SIZE);
    EXPECT_EQ(Rd16(expected.data() + MicOff::DELAY), 120);
    EXPECT_NE(std::memcmp(expected.data(), before.data(), GROUP_SIZE), 0);

    // Read the live program back from the processor over our own copy.
    std::memset(image.Live().mic, 0x5A, MIC_BLOCK_SIZE);
    view->Controller().LoadProgramFromDevice(0);
    ASSERT_TRUE(WaitFor([&] { return Linked() && view->isEnabled(); }, kLinkTimeoutMs));
    EXPECT_EQ(std::memcmp(image.Live().mic, expected.data(), MIC_BLOCK_SIZE), 0);
    EXPECT_EQ(data->Mic(0).GetDelay(), 120);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(EditorE2ETest, KilledSimulatorIsReportedOnceAndTheEditorStaysUsable) {
    g_bChinese = 0;
    Connect();
    sim.Kill();
    ASSERT_TRUE(WaitFor([&] { return !view->IsConnected(); }, kLinkTimeoutMs));
    // A storm of port errors may follow the first one; it must not show a second message.
    QTest::qWait(500);
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"No online machine can be linked!"});
    EXPECT_TRUE(view->isEnabled());
    EXPECT_FALSE(view->TransferDisplay()->isVisible());
    EXPECT_FALSE(view->LinkButton()->IsOn());
    QTest::mouseClick(view->ChannelButton(2), Qt::LeftButton);
    EXPECT_EQ(view->SelectedChannel(), 2);
    view->SetMasterVolume(CVexaView::MASTER_MUSIC, 20);
    EXPECT_EQ(data->Music(0).GetVolume(), 20);
}

// --version and --help answer on stdout and quit without a display (a terminal or a script on a
// machine without a window system); the old options are still listed.
TEST(EditorBinaryTest, AnswersVersionAndHelpWithoutADisplay) {
    for (const char* option : {"--version", "--help"}) {
        QProcess editor;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        editor.setProcessEnvironment(env);
        editor.start(QStringLiteral(KTV_EDITOR_PATH), {QString::fromLatin1(option)});
        ASSERT_TRUE(editor.waitForFinished(20000)) << option;
        EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit) << option;
        EXPECT_EQ(editor.exitCode(), 0) << option << editor.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(editor.readAllStandardOutput());
        if (QLatin1String(option) == QLatin1String("--version")) {
            EXPECT_TRUE(out.startsWith(QStringLiteral("ktv-editor "))) << out.toStdString();
        } else {
            for (const char* listed : {"--port", "--connect", "--screenshot", "--quit-after", "--version", "[FILE]"})
                EXPECT_TRUE(out.contains(QLatin1String(listed))) << listed;
        }
    }
}

// The binary as a user starts it, connected to the simulator at start; it must leave cleanly.
TEST(EditorBinaryTest, StartsConnectsAndQuitsCleanly) {
    CSimProcess sim;
    ASSERT_TRUE(sim.Start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString shot = dir.filePath(QStringLiteral("editor.png"));

    // A home of its own: the preset folders go to its documents folder, not to the folder the
    // editor is started from.
    QTemporaryDir home, startedIn;
    ASSERT_TRUE(home.isValid() && startedIn.isValid());
    QProcess editor;
    editor.setWorkingDirectory(startedIn.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    const QStringList editorArgs = {QStringLiteral("--port"), QString::fromStdString(sim.Path()),
                                    QStringLiteral("--connect"), QStringLiteral("--screenshot"), shot};
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (!xvfb.isEmpty()) {
        // A real X server: the platform plugin of the user's desktop, not the test's.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        editor.setProgram(xvfb);
        editor.setArguments(QStringList{QStringLiteral("-a"), QStringLiteral(KTV_EDITOR_PATH)} + editorArgs);
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        editor.setProgram(QStringLiteral(KTV_EDITOR_PATH));
        editor.setArguments(editorArgs);
    }
    editor.setProcessEnvironment(env);
    editor.start();
    ASSERT_TRUE(editor.waitForFinished(60000)) << "the editor did not quit";
    EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(editor.exitCode(), 0) << editor.readAllStandardError().toStdString();
    const QImage picture(shot);
    EXPECT_EQ(picture.size(), QSize(CMainFrame::kWidth, CMainFrame::kHeight));
    for (const char* folder : {"MusicFile", "EffFile"}) {
        EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("Documents/KTV Editor/") + QLatin1String(folder))).isDir())
            << folder;
        EXPECT_FALSE(QFileInfo::exists(startedIn.filePath(QLatin1String(folder)))) << folder;
    }
}

// A preset file on the command line, as a file manager passes it (a folder with Chinese and a
// space): loaded once linked, and kept among the recent files as a menu load is; a short one is
// refused by name on stderr and the editor starts all the same.
TEST(EditorBinaryTest, OpensAPresetFileGivenOnItsCommandLine) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkdir(QString::fromUtf8("预设 文件")));
    const QString good = home.filePath(QString::fromUtf8("预设 文件/包房 一号.DataFile"));
    const QString bad = home.filePath(QString::fromUtf8("预设 文件/短.DataFile"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KTV_SOURCE_DIR "/examples/demo.DataFile"), good));
    QFile shortFile(bad);
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly) && shortFile.write(QByteArray(100, 1)) == 100);
    shortFile.close();

    const struct {
        QStringList args;
        QString file;
        const char* stderrHolds; // nullptr: no message of the editor's
    } runs[] = {
        {{QStringLiteral("--port"), QStringLiteral("sim"), QStringLiteral("--connect")}, good, nullptr},
        {{}, bad, "短.DataFile has 100 bytes; a program file (.DataFile) has 1072"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.file.toStdString());
        QProcess editor;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        editor.setProcessEnvironment(env);
        editor.start(QStringLiteral(KTV_EDITOR_PATH),
                     run.args +
                         QStringList{QStringLiteral("--screenshot"), home.filePath(QStringLiteral("s.png")), run.file});
        ASSERT_TRUE(editor.waitForFinished(60000)) << "the editor did not quit";
        const QString err = QString::fromUtf8(editor.readAllStandardError());
        EXPECT_EQ(editor.exitCode(), 0) << err.toStdString();
        if (run.stderrHolds) EXPECT_TRUE(err.contains(QString::fromUtf8(run.stderrHolds))) << err.toStdString();
        else EXPECT_FALSE(err.contains(QStringLiteral("ktv-editor:"))) << err.toStdString();
    }
    QSettings settings(
        home.filePath(QStringLiteral(".config/Local AppWizard-Generated Applications/Korvo Vez3.2.conf")),
        QSettings::IniFormat);
    EXPECT_EQ(CRecentFileList(settings).Entries(), QStringList{good});
}

} // namespace
