// What the end-to-end tests share: the simulator process on its pseudo-terminal, a notifier that
// records, preset images with known contents and their comparison, and CPU clocks.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdint>
#include <string>
#include <vector>

#include "support/RecordingNotifier.h"

// One ktvsim process. Start() waits for the device path it prints first.
class CSimProcess {
public:
    ~CSimProcess();
    bool Start(const QStringList& args = {});
    const std::string& Path() const { return m_path; }
    void Kill();               // SIGKILL: the master side goes away without any goodbye
    bool Stop();               // SIGTERM; true when it ended by itself with status 143 (128 + SIGTERM)
    double CpuSeconds() const; // user + system time so far (from /proc)
    long ResidentKiB() const;  // resident memory now (from /proc)
    QProcess& Process() { return m_process; }

private:
    QProcess m_process;
    std::string m_path;
};

// How a program started by a test ended: its exit status (-1 when it crashed or had to be
// killed after timeoutMs) and what it wrote.
struct ProcessResult {
    int exitCode = -1;
    std::string out, err;
};
ProcessResult FinishProcess(QProcess& process, int timeoutMs = 60000);

// Ten program records / twenty effect records whose blocks are varied bytes from a seed and whose
// names are printable ("P1 seed" ...), as a processor could hold them.
std::vector<std::uint8_t> MakeAllPrograms(unsigned seed);
std::vector<std::uint8_t> MakeAllEffects(unsigned seed);

// The parts of two all-programs images that a backup reads from the processor and that differ:
// "program 3 mic", "program 10 effect", "program 5 name", ... (empty = equal). Program names are
// compared over their 15 characters; only program 10's effect block travels.
std::vector<std::string> DiffProgramBlocks(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
// The same for effects firstEffect..lastEffect (11..30) of two all-effects images: names and blocks.
std::vector<std::string> DiffEffectBlocks(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                                          int firstEffect, int lastEffect);

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path);

// The lock file QSerialPort keeps for an open device ("LCK..pts_3"), when one exists.
bool PortLockFileExists(const std::string& devicePath);

// CPU time (user + system) this process has used so far.
double OwnCpuSeconds();

// A loopback TCP port nobody listens on at the moment (0 when none could be had).
quint16 FreeLoopbackPort();

// ser2net serving one device on two loopback ports, configured from a file of the test's own. Its
// defaults hold the device's bytes back to batch them (chardelay) and leave Nagle's algorithm on
// the accepted socket: each answer then waits tens of milliseconds. Both are switched off, as
// the README tells users to.
class CSer2net {
public:
    ~CSer2net() { Stop(); }
    // The program's path, empty when it is not installed.
    static QString Program();
    bool Start(const std::string& device, const QString& dir);
    void Stop();
    std::string Raw() const { return "tcp://127.0.0.1:" + std::to_string(m_raw); }
    std::string Rfc2217() const { return "rfc2217://127.0.0.1:" + std::to_string(m_rfc); }

private:
    QProcess m_process;
    quint16 m_raw = 0, m_rfc = 0;
};
