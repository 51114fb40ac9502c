// The main window on screens smaller than it: the fixed layout keeps its size and the window
// takes the screen's available area, where every control can be scrolled into sight and clicked.
// Each screen is a process of its own (the screen and the scale are fixed when Qt starts): the
// first test runs this program again on an offscreen screen of the size and scale asked for.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "support/SystemFonts.h"
#include "support/WaitFor.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/ListCtrlCl.h"
#include "ui/controls/WindowFit.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/DataViewDlg.h"
#include "ui/view/MainFrame.h"
#include "ui/view/VexaView.h"
#include "ui/view/ViewTestSupport.h"

namespace {

constexpr const char* kChildVariable = "KTV_WINDOW_FIT_CHILD";

TEST(WindowFitTest, EveryControlIsReachableOnSmallAndScaledScreens) {
    struct Screen {
        int width, height;
        const char* scale;
        bool whole; // the window has its full size
    };
    const Screen screens[] = {
        {1280, 1024, "1", true}, {1280, 720, "1", false}, {1280, 720, "2", false}, {1366, 768, "1.5", false}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Screen& s : screens) {
        SCOPED_TRACE(
            QStringLiteral("%1x%2 at %3").arg(s.width).arg(s.height).arg(QLatin1String(s.scale)).toStdString());
        const QString config = dir.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Beside the full-size screen stands a small one the window is moved to.
        file.write(QStringLiteral(R"({"screens":[{"name":"fit","x":0,"y":0,"width":%1,"height":%2,)"
                                  R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}%3]})")
                       .arg(s.width)
                       .arg(s.height)
                       .arg(s.whole ? QStringLiteral(R"(,{"name":"small","x":%1,"y":0,"width":1024,"height":600,)"
                                                     R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1})")
                                          .arg(s.width)
                                    : QString())
                       .toUtf8());
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Named relative to the child's folder: the platform's options are split at colons, so a
        // path with a drive letter would not reach it.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=screen.json"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(s.scale));
        env.insert(QLatin1String(kChildVariable), s.whole ? QStringLiteral("whole") : QStringLiteral("fit"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(dir.path());
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WindowFitChild.*")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    }
}

// The same at 1366 x 768 and 150 % on an X server whose window manager frames the window once it
// shows: the title bar counts too, so the bar below the view stays on the screen.
TEST(WindowFitTest, AFramedWindowFitsWithItsTitleBar) {
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString manager = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfbRun.isEmpty() || manager.isEmpty())
        GTEST_SKIP() << "needs xvfb-run and openbox (scripts/setup installs them)";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
    env.insert(QLatin1String(kChildVariable), QStringLiteral("framed"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The window manager and the test on one server; the manager frames the window whenever it
    // is ready, the test waits for the frame.
    child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1366x768x24"),
                          QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("\"$1\" >/dev/null 2>&1 & exec \"$2\" --gtest_filter=WindowFitChild.*"),
                          QStringLiteral("sh"), manager, QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(180000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// The part of w its parents up to the view leave to be seen, in w's coordinates (empty for a
// control a panel keeps out of sight beyond its edge).
QRect Unclipped(QWidget* w, QWidget& view) {
    QRect r = w->rect();
    for (QWidget* p = w->parentWidget(); p && r.isValid(); p = p->parentWidget()) {
        r &= QRect(w->mapFrom(p, QPoint()), p->size());
        if (p == &view) break;
    }
    return r;
}

// The visible widgets inside the view that hold no visible widget themselves: every part a user
// can point at.
QList<QWidget*> Leaves(QWidget& view) {
    QList<QWidget*> leaves;
    for (QWidget* w : view.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&view) || w->isWindow() || Unclipped(w, view).isEmpty()) continue;
        bool leaf = true;
        for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (c->isVisibleTo(&view) && !c->isWindow()) leaf = false;
        if (leaf) leaves << w;
    }
    return leaves;
}

// How far apart in grey a scroll bar's handle and its groove lie: the bar is drawn with the handle
// at its start and at its end, and the middle of the stretch that differs is handle in one and
// groove in the other.
int HandleContrast(QScrollBar& bar) {
    const int kept = bar.value();
    const auto middleLine = [&bar](int value) {
        bar.setValue(value);
        const QImage image = bar.grab().toImage();
        std::vector<int> grey;
        if (bar.orientation() == Qt::Horizontal)
            for (int x = 0; x < image.width(); ++x) grey.push_back(qGray(image.pixel(x, image.height() / 2)));
        else
            for (int y = 0; y < image.height(); ++y) grey.push_back(qGray(image.pixel(image.width() / 2, y)));
        return grey;
    };
    const std::vector<int> atStart = middleLine(bar.minimum()), atEnd = middleLine(bar.maximum());
    bar.setValue(kept);
    std::size_t first = 0;
    while (first < atStart.size() && atStart[first] == atEnd[first]) ++first;
    if (first == atStart.size()) return 0;
    std::size_t last = first;
    while (last + 1 < atStart.size() && atStart[last + 1] != atEnd[last + 1]) ++last;
    const std::size_t middle = (first + last) / 2;
    return std::abs(atStart[middle] - atEnd[middle]);
}

TEST(WindowFitChild, EveryControlCanBeScrolledIntoTheScreenAndClicked) {
    const QByteArray mode = qgetenv(kChildVariable);
    if (mode.isEmpty()) GTEST_SKIP() << "run by WindowFitTest on a screen of its own";
    g_bChinese = 1;
    const bool framed = mode == "framed";
    CMainFrame frame;
    // A real X server on a busy machine may take longer than the default five seconds. A window
    // mapped while the window manager is still taking over the screen can be left unmapped by
    // it: such a window is shown again.
    bool exposed = false;
    for (int attempt = 0; attempt < 3 && !exposed; ++attempt) {
        frame.show();
        exposed = QTest::qWaitForWindowExposed(&frame, 15000);
        if (!exposed) frame.hide();
    }
    ASSERT_TRUE(exposed);
    const QRect available = frame.screen()->availableGeometry();
    if (framed) {
        ASSERT_LT(available.height(), CMainFrame::kHeight);
        ASSERT_TRUE(WaitFor([&] { return !WindowFit::FrameMargins(frame).isNull(); }, 30000))
            << "no frame from the window manager";
        WaitFor([&] { return available.contains(frame.frameGeometry()); }, 5000);
    }
    EXPECT_TRUE(available.contains(frame.frameGeometry()))
        << frame.frameGeometry().width() << "x" << frame.frameGeometry().height() << " on " << available.width() << "x"
        << available.height();
    EXPECT_EQ(frame.minimumSize(), frame.maximumSize());
    QScrollArea* scroll = frame.ScrollFrame();
    if (mode == "whole") {
        EXPECT_EQ(frame.size(), QSize(CMainFrame::kWidth, CMainFrame::kHeight));
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    }
    CVexaView& view = frame.View();
    QWidget* viewport = scroll->viewport();
    const auto onScreen = [&](QWidget* w, QPoint at) {
        scroll->ensureVisible(w->mapTo(scroll->widget(), at).x(), w->mapTo(scroll->widget(), at).y(), 1, 1);
        const QPoint global = w->mapToGlobal(at);
        return available.contains(global) && QRect(viewport->mapToGlobal(QPoint()), viewport->size()).contains(global);
    };
    // Each channel shows its own panel: all four panels' controls.
    for (int channel : {0, 1, 2, 3}) {
        QTest::mouseClick(view.ChannelButton(channel), Qt::LeftButton);
        for (QWidget* w : Leaves(view)) {
            const QRect r = Unclipped(w, view);
            for (QPoint at : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()})
                EXPECT_TRUE(onScreen(w, at)) << w->metaObject()->className() << " " << w->objectName().toStdString()
                                             << " at " << at.x() << "," << at.y();
        }
    }
    // Scrolled to, a button takes a click at the place the screen shows it.
    const auto clickOnScreen = [&](QWidget* w) {
        scroll->ensureWidgetVisible(w, 0, 0);
        const QPoint at = frame.mapFromGlobal(w->mapToGlobal(w->rect().center()));
        QTest::mouseClick(frame.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        Pump();
    };
    for (int channel = CHANNEL_COUNT - 1; channel >= 0; --channel) {
        clickOnScreen(view.ChannelButton(channel));
        EXPECT_EQ(view.SelectedChannel(), channel);
    }
    const int sound = frame.Data().Output(5).GetSwitch();
    clickOnScreen(view.MuteButton(5));
    EXPECT_NE(frame.Data().Output(5).GetSwitch(), sound);
    clickOnScreen(view.LanguageButton());
    EXPECT_EQ(g_bChinese, 0);

    // The link button's lettering fits it in either state and language (where there are fonts to
    // measure).
    for (bool on : {false, true})
        for (int chinese : {0, 1}) {
            if (!SystemFontsPresent()) continue;
            LanguageScope language(chinese);
            view.LinkButton()->SetOn(on);
            const QString text = view.LinkButton()->CurrentText();
            EXPECT_LE(QFontMetrics(view.LinkButton()->font()).horizontalAdvance(text), view.LinkButton()->width() - 8)
                << text.toStdString();
        }
    view.LinkButton()->SetOn(false);

    // The scroll bars stand out: a light handle in a dark groove, whatever lies around them.
    for (QScrollBar* bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()})
        if (bar->isVisible()) {
            EXPECT_GE(HandleContrast(*bar), 100) << bar->orientation();
        }

    // The report takes the free area too, and its last cell scrolls into sight.
    CDataViewDlg report(frame.Data(), &frame);
    report.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));
    if (framed) {
        ASSERT_TRUE(WaitFor([&] { return !WindowFit::FrameMargins(report).isNull(); }, 30000));
        WaitFor([&] { return available.contains(report.frameGeometry()); }, 5000);
    }
    EXPECT_TRUE(available.contains(report.frameGeometry()))
        << report.frameGeometry().width() << "x" << report.frameGeometry().height() << " on " << available.width()
        << "x" << available.height();
    QTableWidget* table = report.List();
    const QModelIndex last = table->model()->index(table->rowCount() - 1, table->columnCount() - 1);
    table->scrollTo(last);
    Pump();
    const QRect cell = table->visualRect(last);
    EXPECT_TRUE(table->viewport()->rect().contains(cell));
    EXPECT_TRUE(available.contains(QRect(table->viewport()->mapToGlobal(cell.topLeft()), cell.size())));
    for (QScrollBar* bar : {table->horizontalScrollBar(), table->verticalScrollBar()})
        if (bar->isVisible()) {
            EXPECT_GE(HandleContrast(*bar), 100) << bar->orientation();
        }
    report.close();
    if (mode != "whole") return;

    // Shown again, as after a minimize, the window stays where the user put it; one put partly
    // beyond the edge comes back only as far as it must.
    const auto showAgain = [&] {
        frame.hide();
        frame.show();
        return QTest::qWaitForWindowExposed(&frame);
    };
    const QPoint placed = available.topLeft() + QPoint(200, 150);
    frame.move(placed);
    ASSERT_TRUE(showAgain());
    EXPECT_EQ(frame.pos(), placed);
    // (Its middle stays on this screen: past it, the window would belong to the small one.)
    frame.move(available.right() - 700, available.top() + 50);
    ASSERT_TRUE(showAgain());
    EXPECT_EQ(frame.frameGeometry().right(), available.right());
    EXPECT_EQ(frame.pos().y(), available.top() + 50);

    // Moved to the small screen, the window fits that screen.
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    QScreen* small = QGuiApplication::screens().at(1);
    frame.windowHandle()->setScreen(small);
    Pump();
    EXPECT_TRUE(small->availableGeometry().contains(frame.frameGeometry()))
        << frame.frameGeometry().x() << "," << frame.frameGeometry().y() << " " << frame.frameGeometry().width() << "x"
        << frame.frameGeometry().height();
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
}

} // namespace
