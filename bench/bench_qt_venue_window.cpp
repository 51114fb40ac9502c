// The venue window stays responsive while its engine works: 200 rooms on 50 lines of processors
// held in memory (each call on a line takes a few milliseconds, as a frame exchange would), and
// status, backup and push run over all of them from the window's buttons. A 1 ms timer on the
// window's thread measures its longest stall during each run (goal: under 50 ms); printed, never
// asserted.
//
// Run it like the editor (a display, or QT_QPA_PLATFORM=offscreen). With a file name as its
// argument it also writes the window, in the middle of the push, to that PNG.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "core/model/Language.h"
#include "support/FakeVenueLine.h"
#include "ui/venue/VenueWindow.h"

namespace {

constexpr int kLines = 50;
constexpr int kRoomsPerLine = 4;
constexpr int kCallMs = 4;
constexpr int kRunTimeoutMs = 120000;
constexpr int kPictureAfterMs = 400;

struct Stall {
    double longestMs = 0;
    double seconds = 0;
};

// Clicks the action's button and measures the window thread's longest gap until the run ends.
Stall Measure(CVenueWindow& window, CVenueWindow::Action action, const QString& picture = QString()) {
    // A push asks first; the answer comes before the measuring starts.
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&answer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            answer.stop();
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        }
    });
    answer.start();
    QTest::mouseClick(window.ButtonOf(action), Qt::LeftButton);
    answer.stop();

    Stall stall;
    QElapsedTimer run, sinceTick;
    run.start();
    sinceTick.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        stall.longestMs = std::max(stall.longestMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    tick.start();
    bool taken = picture.isEmpty();
    while (window.Running() && run.elapsed() < kRunTimeoutMs) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (!taken && run.elapsed() > kPictureAfterMs) {
            taken = true;
            window.grab().save(picture, "PNG");
            sinceTick.restart(); // the picture's own time is no stall of the window
        }
    }
    stall.seconds = run.elapsed() / 1000.0;
    return stall;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    g_bChinese = 0;
    QTemporaryDir dir;
    FakeVenueBus bus;
    bus.callDelayMs = kCallMs;
    const RoomImage reference = FakeRoomImage(FakeVenueBus::kReferenceTag);
    std::ofstream(dir.filePath(QStringLiteral("hall.DataFile")).toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(reference.live.data()),
               static_cast<std::streamsize>(reference.live.size()));
    std::string rooms;
    for (int l = 0; l < kLines; ++l)
        for (int id = 1; id <= kRoomsPerLine; ++id) {
            const std::string port = "L" + std::to_string(l);
            bus.Add(port, id, id == kRoomsPerLine ? FakeRoom::Differing : FakeRoom::Present);
            rooms += std::string(rooms.empty() ? "" : ",") + R"({"name": "Room )" + std::to_string(l * 10 + id) +
                     R"(", "area": ")" + std::to_string(l / 10 + 1) + R"(F", "port": ")" + port + R"(", "id": )" +
                     std::to_string(id) + R"(, "reference": {"file": "hall.DataFile"}})";
        }
    const QString path = dir.filePath(QStringLiteral("venue.json"));
    std::ofstream(path.toStdString()) << R"({"format": "ktv-venue", "version": 1, "name": "Bench", "rooms": [)" +
                                             rooms + "]}";
    std::string error;
    std::unique_ptr<CVenueWindow> window(CVenueWindow::Open(
        path, [&bus](const std::string& port) { return std::make_unique<CFakeVenueLine>(bus, port); }, &error));
    if (!window) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) return 1;

    std::printf("venue window, %d rooms on %d lines, %d ms a call on a line:\n", kLines * kRoomsPerLine, kLines,
                kCallMs);
    for (const auto& [action, name] :
         {std::pair{CVenueWindow::Refresh, "status"}, std::pair{CVenueWindow::Backup, "backup"},
          std::pair{CVenueWindow::Push, "push"}}) {
        const QString picture = action == CVenueWindow::Push && argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
        const Stall stall = Measure(*window, action, picture);
        std::printf("  %-7s run %.2f s, longest stall of the window's thread %.1f ms (goal < 50 ms)\n", name,
                    stall.seconds, stall.longestMs);
    }
    return 0;
}
