// SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl-C or Ctrl-Break, log-off or shut-down, closing the
// console) as an ordinary stop: the handler only notes the signal, and the
// program ends through its normal teardown (ports closed, so their lock files go; temporary files
// removed) with the usual status 128 + signal number. A second signal of the same kind while the
// teardown runs ends the program at once.
#pragma once

#include <QObject>

class QSocketNotifier;

class CStopSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers and listens for them (one instance per process).
    explicit CStopSignals(QObject* parent = nullptr);
    ~CStopSignals() override;

    // Only installs the handlers (once per process): for a program that looks at Caught() itself.
    static void Install();

    // The first stop signal caught, 0 while none.
    static int Caught();
    // 128 + Caught(), or `otherwise` when none was caught.
    static int ExitStatus(int otherwise);

signals:
    // Emitted from the event loop, never from the handler.
    void Stopped(int signal);

private:
    QSocketNotifier* m_pNotifier = nullptr;
};
