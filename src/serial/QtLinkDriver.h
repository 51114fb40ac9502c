// Runs a CLinkController on a Qt event loop without widgets, for ktvctl, the end-to-end tests and
// the benchmarks: real ports (serial or network) through CQtLinkPort, the serial notification as a
// posted call of OnReceive, the 10 ms send timer as a precise QTimer, the 30 ms ID search timer. It
// records what the controller reports, so a caller can run the loop until an operation has ended.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

#include "core/device/LinkController.h"

class CQtLinkDriver : public QObject, public CControllerView {
    Q_OBJECT
public:
    // Installs itself as the controller's view and gives it CQtLinkPort for real ports.
    explicit CQtLinkDriver(CLinkController& controller, QObject* parent = nullptr);
    ~CQtLinkDriver() override;

    CLinkController& Controller() { return m_controller; }

    // Runs the event loop until done() holds, the link is lost or timeoutMs passes (< 0: no
    // limit). Returns whether done() held.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = -1);
    // Runs the event loop for a while, whatever happens.
    void RunFor(int ms);

    // Connects as the editor does after the connect dialog's OK and waits until the live program
    // has arrived. False when the port cannot be opened (the user has been told) or the link is
    // lost first.
    bool ConnectAndLoad(int timeoutMs = -1);
    // The first half of it: opens the port and queues the reads. False when the port cannot be opened.
    bool BeginConnect();
    // The ID search on a port, to its end. False when the port cannot be opened.
    bool RunIdSearch(const std::string& portName);

    bool Linked() const;
    bool LinkWasLost() const { return m_bLinkLost; }
    int TransferResults(int down) const { return m_nResults[down ? 1 : 0]; }
    int FilesWritten(bool ok) const { return m_nFilesWritten[ok ? 1 : 0]; }
    int SendTicks() const { return m_nTicks; }
    bool SendTimerActive() const { return m_sendTimer.isActive(); }

    // CControllerView. Overriders call these too.
    void StartSendTimer() override;
    void StopSendTimer() override;
    void ShowTransferResult(int down) override;
    void FileWritten(PresetKind kind, bool ok) override;
    void LinkLost() override;
    void LinkStateChanged(bool connected) override;

private:
    void OnSendTick();
    void Check();

    CLinkController& m_controller;
    QTimer m_sendTimer;
    std::function<bool()> m_done;
    bool m_bRunning = false;
    bool m_bDoneSeen = false;
    bool m_bLinkLost = false;
    int m_nResults[2] = {0, 0};
    int m_nFilesWritten[2] = {0, 0};
    int m_nTicks = 0;
    QEventLoop* m_pLoop = nullptr;
};
