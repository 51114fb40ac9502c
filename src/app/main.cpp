// ktv-editor: the editor's main window.
//
//   ktv-editor [--port NAME] [--connect] [--venue VENUE.json] [--screenshot FILE.png] [--quit-after MS]
//              [--help] [--version] [FILE]
//
// Without options it starts disconnected, in the language chosen last (at the first start the
// system's: Chinese for a Chinese locale, else English). --port preselects the port
// (a port name, a device path, or "sim" for the built-in simulated processor); --connect connects
// at start without the connect dialog. FILE, a preset file (what a file manager's double click or
// "Open with" gives), is opened as the Program dialog opens one: by its extension's kind, after
// the same check; with --connect it is opened once the link is up, so the processor receives it.
// --venue opens the venue file's window beside the main window (a file that cannot be used gets
// the loader's message, and only the main window opens).
// --screenshot writes the window to a PNG once it has started (with --connect: once the live
// program has arrived; with FILE: once the file is in) and quits; --quit-after quits after MS
// milliseconds. In these two unattended modes messages go to stderr instead of message boxes, and
// the exit status is 3 when --connect was asked for but the processor was not linked.
// SIGINT, SIGTERM and SIGHUP close the window and the port and exit with 128 + the signal.
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>

#include <cstdio>

#include "core/device/LinkController.h"
#include "core/link/KTVCommand.h"
#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/model/Notifier.h"
#include "core/presets/PresetFolders.h"
#include "serial/StopSignals.h"
#include "ui/dialogs/DataTranDlg.h"
#include "ui/dialogs/RecentFileList.h"
#include "ui/session/EditorSession.h"
#include "ui/venue/VenueActions.h"
#include "ui/view/EditorIcon.h"
#include "ui/view/LanguageChoice.h"
#include "ui/view/MainFrame.h"
#include "ui/view/MessageBoxNotifier.h"
#include "ui/view/StartActions.h"
#include "ui/view/VexaView.h"

namespace {

constexpr int EXIT_NOT_LINKED = 3;
constexpr int SCREENSHOT_POLL_MS = 50;
constexpr int SCREENSHOT_LINK_TIMEOUT_MS = 20000;
constexpr int SCREENSHOT_SETTLE_MS = 150;

void WriteMessageLine(const std::string& text) { std::fprintf(stderr, "ktv-editor: %s\n", text.c_str()); }

struct Options {
    QString port;
    bool connect = false;
    QString screenshot;
    QString venue;
    int quitAfterMs = -1;
    QStringList files;
};

void DescribeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Editor of the karaoke sound processor."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Serial port, device path or \"sim\"."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption connect(QStringLiteral("connect"), QStringLiteral("Connect at start."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Write the window to a PNG after start-up, then quit."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"), QStringLiteral("Quit after MS milliseconds."),
                                       QStringLiteral("MS"));
    const QCommandLineOption venue(QStringLiteral("venue"),
                                   QStringLiteral("Open the venue file's window (its rooms, their state and drift)."),
                                   QStringLiteral("VENUE.json"));
    parser.addOptions({port, connect, venue, screenshot, quitAfter});
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("A preset file to open (.DataFile, .ALLDataFile, .EffFile or .ALLEffFile), checked and loaded "
                       "as the Program dialog loads one. With --connect it is loaded once the processor is linked, "
                       "and so sent to it; without a link it is loaded into the editor only. One file at a time."),
        QStringLiteral("[FILE]"));
}

// --help and --version need no window system: they are answered before one is asked for, so
// that they work without a display. Everything else waits for the application, which takes its
// own options (-platform, -style) off the command line first.
void AnswerHelpOrVersion(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    DescribeOptions(parser);
    parser.parse(arguments);
    const bool help = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
    if (!help && !parser.isSet(QStringLiteral("version"))) return;
    QCoreApplication app(argc, argv);
    if (help) parser.showHelp(0);
    parser.showVersion();
}

Options ParseOptions(const QApplication& app) {
    QCommandLineParser parser;
    DescribeOptions(parser);
    // An unknown option is ignored, as it always was. The arguments come from Qt, which has them
    // whole on every system (on Windows as UTF-16, so Chinese folder names survive).
    if (!parser.parse(app.arguments()))
        std::fprintf(stderr, "ktv-editor: %s (ignored)\n", qPrintable(parser.errorText()));

    Options o;
    o.port = parser.value(QStringLiteral("port"));
    o.connect = parser.isSet(QStringLiteral("connect"));
    o.screenshot = parser.value(QStringLiteral("screenshot"));
    o.venue = parser.value(QStringLiteral("venue"));
    o.files = parser.positionalArguments();
    if (parser.isSet(QStringLiteral("quit-after"))) {
        bool ok = false;
        const int ms = parser.value(QStringLiteral("quit-after")).toInt(&ok);
        if (ok && ms >= 0) o.quitAfterMs = ms;
        else std::fprintf(stderr, "ktv-editor: --quit-after needs milliseconds (ignored)\n");
    }
    return o;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("ktv-editor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KTV_VERSION));
    AnswerHelpOrVersion(argc, argv);
    QApplication app(argc, argv);
    // Every window's icon (title bar, task bar, window switcher), dialogs included; the program
    // file's own icon shows only in the file manager.
    QApplication::setWindowIcon(EditorIcon());
    // The window and its controller are torn down on the way out of main: the port closes and
    // its lock file goes.
    CStopSignals stopSignals;
    QObject::connect(&stopSignals, &CStopSignals::Stopped, &app,
                     [](int signal) { QCoreApplication::exit(128 + signal); });
    const Options options = ParseOptions(app);
    const bool unattended = !options.screenshot.isEmpty() || options.quitAfterMs >= 0;

    g_bChinese = LanguageChoice::StartsInChinese(QLocale::system()) ? 1 : 0;
    // The preset folders in the user's documents (or where the user chose), never in whatever
    // folder the editor was started from: from a desktop menu that is the home folder or one the
    // user cannot write.
    CMainFrame frame;
    EditorSession& session = frame.Session();
    const QString presetBase = CRecentFileList().PresetBase();
    if (!session.Folders().Prepare(presetBase.toStdString()))
        std::fprintf(stderr, "ktv-editor: cannot create the preset folders in %s\n", qPrintable(presetBase));
    if (!options.port.isEmpty()) session.Link().portName = options.port.toStdString();
    CVexaView& view = frame.View();
    CMessageBoxNotifier boxes(&frame);
    CStderrNotifier console(WriteMessageLine);
    SetNotifier(unattended ? static_cast<CNotifier*>(&console) : &boxes);
    frame.show();

    auto linked = [&view, &session] { return view.IsConnected() && session.Link().linked != 0; };
    auto exitStatus = [&] { return options.connect && !linked() ? EXIT_NOT_LINKED : 0; };

    CStartActions start(view);
    start.Begin(options.connect, options.files);
    if (!options.venue.isEmpty()) view.Venues()->Open(options.venue);

    QElapsedTimer sinceStart;
    sinceStart.start();
    QTimer screenshotPoll;
    if (!options.screenshot.isEmpty()) {
        screenshotPoll.setInterval(SCREENSHOT_POLL_MS);
        QObject::connect(&screenshotPoll, &QTimer::timeout, &frame, [&] {
            if (!start.Settled() && sinceStart.elapsed() < SCREENSHOT_LINK_TIMEOUT_MS) return;
            screenshotPoll.stop();
            // Let the last changes paint before the picture is taken.
            QTimer::singleShot(SCREENSHOT_SETTLE_MS, &frame, [&] {
                if (!frame.grab().save(options.screenshot, "PNG")) {
                    std::fprintf(stderr, "ktv-editor: cannot write %s\n", qPrintable(options.screenshot));
                    QCoreApplication::exit(1);
                    return;
                }
                QCoreApplication::exit(exitStatus());
            });
        });
        screenshotPoll.start();
    }
    if (options.quitAfterMs >= 0)
        QTimer::singleShot(options.quitAfterMs, &frame, [&] { QCoreApplication::exit(exitStatus()); });

    const int status = app.exec();
    SetNotifier(nullptr);
    return status;
}
