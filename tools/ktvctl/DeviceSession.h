// One run of a device command: the event loop, the model, the controller and its driver, the
// port and device ID from the command line, and a progress bar on stderr when that is a terminal.
#pragma once

#if KTV_WITH_QT

#include <QCoreApplication>
#include <QElapsedTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ExitCode.h"
#include "core/channels/KTV_Data.h"
#include "core/device/LinkController.h"
#include "serial/QtLinkDriver.h"
#include "serial/StopSignals.h"

// What the sessions of one command leave for those after them. A command that runs several (a
// restore read back, a whole venue) keeps one and hands it to each.
struct RunHistory {
    RunHistory();

    // When and over which line the last session closed.
    std::string closedPort;
    QElapsedTimer sinceClose;
    double closeRoundTripMs = 0;

    // What the last run read when it ended: the device information text (blank before any run)
    // and the system items (the volume ceilings).
    std::array<std::uint8_t, DEVICE_INFO_SIZE> deviceInfo{};
    SystemItems system{};
    bool portOpened = false; // its Connect opened the port
    bool answered = false;   // and the processor delivered its live program
};

class CDeviceSession : public CQtLinkDriver {
public:
    // timeScale multiplies every time limit (1: the limits the queued work calls for).
    CDeviceSession(CLinkController& controller, RunHistory& history, const std::string& port, int deviceId,
                   double timeScale = 1.0);

    // Connects as the editor does after its connect dialog and waits for the live program.
    // Returns Exit::Ok, or Exit::Link after the user has been told why.
    Exit Connect();
    // Disconnects (when connected) and ends the progress line.
    void Disconnect();
    // Runs the loop until done() holds. False when the link was lost first, when a stop signal
    // came, or when no answer has been taken for StallLimitMs: then the user is told that `what`
    // did not arrive. A processor that keeps answering is waited for however slow the line.
    bool Wait(const std::function<bool()>& done, const std::string& what);
    // Several of the link's resend times, which follow the round trip measured on this session.
    int StallLimitMs();

    const std::string& Port() const { return m_port; }
    int MeterUpdates() const { return m_nMeters; }

    void SetProgress(int range, int pos) override;
    void AdvanceProgress() override;
    void MetersChanged() override;
    void LinkLost() override;
    void ShowProgress(int pos, int range);
    void EndProgress();

    // A run over several processors shows one bar per processor, labelled with its ID, that only
    // grows: the work for it comes in `batches` transfers (each session's reads at connect count
    // as one), over one or several sessions, each filling its share in turn; the line stays open
    // between sessions. BreakProgressLine ends the line before a message; EndProcessorBar ends
    // the processor's bar.
    static void BeginProcessorBar(int id, int batches);
    static void EndProcessorBar();
    static void BreakProgressLine();

private:
    RunHistory& m_history;
    std::string m_port;
    bool m_bTty = false;
    bool m_bDrawn = false;
    bool m_bQuiet = false;
    int m_nRange = 0;
    int m_nPos = 0;
    int m_nMeters = 0;
};

// The objects of one device command, in the order they must be built and torn down.
struct DeviceRun {
    // history: the command's, which the run reads at its start and writes at its end.
    DeviceRun(RunHistory& history, const std::string& port, int deviceId, double timeScale = 1.0);
    ~DeviceRun();

    RunHistory& history;
    std::unique_ptr<QCoreApplication> app; // none when the process has one already
    // The processor's image, link state and view state, this run's own.
    ParameterImage image;
    LinkState link;
    EditorViewState view;
    CKTV_Data data;
    CLinkController controller;
    CDeviceSession session;
};

#endif
