/*
 * Gives the end-to-end tests their shared machinery. A global environment creates one Qt
 * application and points QSettings at a temporary directory before the first test. CSimProcess
 * launches the simulator, takes the device path from its first output line, and samples its CPU
 * time and resident memory from /proc. A seeded byte generator fills program and effect records,
 * their names are then overwritten with readable text, and the Diff functions compare two such
 * images field by field. CSer2net writes its own configuration, starts ser2net on two free
 * loopback ports and polls until it accepts connections.
 */
#include "e2e/E2eSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "core/model/DataDefine.h"

namespace {

// One application object for the whole test program: QSerialPort and the timers need its loop.
class CQtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // A widget application: the editor's own window takes part in some of the tests.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // The application is created only when none exists yet; m_app owns it, and TearDown
        // destroys it after the last test. m_argc and m_argv are members because QApplication
        // keeps referring to argc and argv, so they must outlive it.
        if (!QCoreApplication::instance()) m_app = std::make_unique<QApplication>(m_argc, m_argv);
        // What the editor remembers (addresses linked through, the language) stays with the run.
        // Files, not the registry: on Windows the native store would outlive the run.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        // The directory belongs to m_settings and is removed when the environment object is
        // destroyed, so nothing the tests save lasts beyond the run.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    // Nine characters plus the terminating zero fill the ten bytes exactly.
    char m_name[10] = "e2e_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
    QTemporaryDir m_settings;
};

// Registered during static initialisation, so googletest runs SetUp before any test and TearDown
// after all of them; googletest takes ownership of the object.
testing::Environment* const g_qtEnvironment = testing::AddGlobalTestEnvironment(new CQtEnvironment);

// A small linear congruential generator: the same bytes for the same seed on every machine.
class CBytes {
public:
    // The seed is mixed once before the first step, so that neighbouring seeds do not begin from
    // neighbouring states; all arithmetic is unsigned and wraps.
    explicit CBytes(unsigned seed) : m_state(seed * 2654435761u + 12345u) {}
    std::uint8_t Next() {
        m_state = m_state * 1103515245u + 12345u;
        // Returns bits 16 to 23 of the state; the low bits of a linear congruential generator
        // repeat with short periods.
        return static_cast<std::uint8_t>(m_state >> 16);
    }
    void Fill(std::uint8_t* p, int n) {
        for (int i = 0; i < n; ++i) p[i] = Next();
    }

private:
    unsigned m_state;
};

// Fills a 16-byte name field: up to 15 characters, padded with spaces and truncated when longer,
// and byte 15 always zero. "E3" becomes 'E', '3', thirteen spaces, then 0.
void PutName(std::uint8_t* field, const std::string& text) {
    std::memset(field, ' ', 15);
    std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), 15));
    field[15] = 0;
}

void Compare(std::vector<std::string>& diffs, const std::string& what, const std::uint8_t* a, const std::uint8_t* b,
             int n) {
    // Only the label is recorded; which bytes differ is not reported.
    if (std::memcmp(a, b, static_cast<std::size_t>(n)) != 0) diffs.push_back(what);
}

} // namespace

CSimProcess::~CSimProcess() {
    // Waits up to 3 seconds after the kill so the child is reaped before the QProcess goes away.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool CSimProcess::Start(const QStringList& args) {
    m_process.setProgram(QStringLiteral(KTVSIM_PATH));
    m_process.setArguments(args);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    // Fails when the program has not started within 5 seconds, or when any single 5-second wait
    // passes without a complete line.
    if (!m_process.waitForStarted(5000)) return false;
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(5000)) return false;
    }
    m_path = m_process.readLine().trimmed().toStdString();
    // rfind with position 0 is a prefix test; any first line that does not start with "/dev/"
    // counts as a failed start.
    return m_path.rfind("/dev/", 0) == 0;
}

void CSimProcess::Kill() {
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool CSimProcess::Stop() {
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) return false;
    // 143 means the simulator caught SIGTERM and exited by itself. Had the signal killed it, the
    // exit status would be CrashExit and this would return false.
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 128 + SIGTERM;
}

double CSimProcess::CpuSeconds() const {
    // When no process runs, processId() is 0, /proc/0/stat does not exist, the text stays empty,
    // and the result is -1.
    std::ifstream in("/proc/" + std::to_string(m_process.processId()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name (which may hold blanks) start after the last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    // Skips ") ". Counting starts at 3, the state field, so fields 14 and 15 are utime and stime
    // in clock ticks. For example, 250 ticks at 100 ticks per second gives 2.5 seconds.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

ProcessResult FinishProcess(QProcess& process, int timeoutMs) {
    ProcessResult r;
    // It may have ended already while an event loop of the test ran.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    // A crash maps to -1. The output is read only once the process has ended, from what QProcess
    // has buffered.
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput().toStdString();
    r.err = process.readAllStandardError().toStdString();
    return r;
}

long CSimProcess::ResidentKiB() const {
    std::ifstream in("/proc/" + std::to_string(m_process.processId()) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

bool PortLockFileExists(const std::string& devicePath) {
    // Where Qt's serial port puts its lock files, in the order it tries them.
    static const char* const DIRS[] = {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                       "/tmp",      "/var/tmp",   "/var/lib/lockdev", "/run/lock"};
    // "/dev/pts/3" becomes "pts/3" and then "pts_3", so each directory is checked for
    // "LCK..pts_3". A single match anywhere is enough.
    std::string name = devicePath.rfind("/dev/", 0) == 0 ? devicePath.substr(5) : devicePath;
    std::replace(name.begin(), name.end(), '/', '_');
    for (const char* dir : DIRS)
        if (std::filesystem::exists(std::string(dir) + "/LCK.." + name)) return true;
    return false;
}

std::vector<std::uint8_t> MakeAllPrograms(unsigned seed) {
    // Records lie back to back. For a given seed every call produces the same image, because the
    // generator's sequence depends only on the seed.
    std::vector<std::uint8_t> bytes(std::size_t(STORED_PROGRAM_COUNT) * PROGRAM_RECORD_SIZE);
    CBytes random(seed);
    for (int p = 0; p < STORED_PROGRAM_COUNT; ++p) {
        ProgramRecord r;
        random.Fill(reinterpret_cast<std::uint8_t*>(&r), PROGRAM_RECORD_SIZE);
        // For p = 2 and seed 7 the name is "P3 seed 7"; longer names are cut to 15 characters by
        // PutName.
        PutName(r.name, "P" + std::to_string(p + 1) + " seed " + std::to_string(seed));
        PutName(r.effectName, "E" + std::to_string(p + 1));
        std::memcpy(bytes.data() + std::size_t(p) * PROGRAM_RECORD_SIZE, &r, sizeof r);
    }
    return bytes;
}

std::vector<std::uint8_t> MakeAllEffects(unsigned seed) {
    std::vector<std::uint8_t> bytes(std::size_t(EFFECT_LIBRARY_COUNT) * EFFECT_RECORD_SIZE);
    CBytes random(seed);
    for (int e = 0; e < EFFECT_LIBRARY_COUNT; ++e) {
        EffectRecord r;
        random.Fill(reinterpret_cast<std::uint8_t*>(&r), EFFECT_RECORD_SIZE);
        // Effect names count from FIRST_EFFECT_NUMBER, not from one, so the first record's name
        // starts with that number.
        PutName(r.name, "FX" + std::to_string(e + FIRST_EFFECT_NUMBER) + " s" + std::to_string(seed));
        std::memcpy(bytes.data() + std::size_t(e) * EFFECT_RECORD_SIZE, &r, sizeof r);
    }
    return bytes;
}

std::vector<std::string> DiffProgramBlocks(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::vector<std::string> diffs;
    const std::size_t size = std::size_t(STORED_PROGRAM_COUNT) * PROGRAM_RECORD_SIZE;
    // When either image is short, only this one size entry is returned and no fields are compared.
    // Bytes beyond the expected size are ignored.
    if (a.size() < size || b.size() < size)
        return {"size " + std::to_string(a.size()) + " / " + std::to_string(b.size())};
    for (int p = 0; p < STORED_PROGRAM_COUNT; ++p) {
        ProgramRecord ra, rb;
        std::memcpy(&ra, a.data() + std::size_t(p) * PROGRAM_RECORD_SIZE, sizeof ra);
        std::memcpy(&rb, b.data() + std::size_t(p) * PROGRAM_RECORD_SIZE, sizeof rb);
        const std::string name = "program " + std::to_string(p + 1) + " ";
        Compare(diffs, name + "name", ra.name, rb.name, 15);
        // The effect block is compared for the last program only; for the other programs it is not
        // part of the result.
        if (p == STORED_PROGRAM_COUNT - 1) Compare(diffs, name + "effect", ra.effect, rb.effect, EFFECT_BLOCK_SIZE);
        Compare(diffs, name + "mic", ra.mic, rb.mic, MIC_BLOCK_SIZE);
        Compare(diffs, name + "music", ra.music, rb.music, MUSIC_BLOCK_SIZE);
        for (int c = 0; c < OUTPUT_COUNT; ++c)
            Compare(diffs, name + "output " + std::to_string(c), ra.out[c], rb.out[c], OUTPUT_BLOCK_SIZE);
    }
    return diffs;
}

std::vector<std::string> DiffEffectBlocks(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                                          int firstEffect, int lastEffect) {
    std::vector<std::string> diffs;
    // The required size runs from the first stored effect through lastEffect, whatever firstEffect
    // is, because offsets are measured from FIRST_EFFECT_NUMBER.
    const std::size_t need = std::size_t(lastEffect - FIRST_EFFECT_NUMBER + 1) * EFFECT_RECORD_SIZE;
    if (a.size() < need || b.size() < need)
        return {"size " + std::to_string(a.size()) + " / " + std::to_string(b.size())};
    for (int n = firstEffect; n <= lastEffect; ++n) {
        const std::size_t at = std::size_t(n - FIRST_EFFECT_NUMBER) * EFFECT_RECORD_SIZE;
        const std::string name = "effect " + std::to_string(n) + " ";
        Compare(diffs, name + "name", a.data() + at, b.data() + at, 15);
        // The block starts at offset 16, after the whole name field. The name is compared over 15
        // bytes, leaving out its terminating zero.
        Compare(diffs, name + "block", a.data() + at + 16, b.data() + at + 16, EFFECT_BLOCK_SIZE);
    }
    return diffs;
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // True only when the file opened and every byte was written; an existing file is truncated
    // first.
    return static_cast<bool>(out);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed separately, so microsecond totals above one million
    // still add up correctly.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

quint16 FreeLoopbackPort() {
    QTcpServer probe;
    // Listening on port 0 lets the system choose a free port. The server closes on return, so the
    // port is free at that moment, but nothing reserves it for the caller.
    if (!probe.listen(QHostAddress::LocalHost)) return 0;
    return probe.serverPort();
}

QString CSer2net::Program() { return QStandardPaths::findExecutable(QStringLiteral("ser2net")); }

bool CSer2net::Start(const std::string& device, const QString& dir) {
    m_raw = FreeLoopbackPort();
    m_rfc = FreeLoopbackPort();
    const QString config = dir + "/ser2net.yaml";
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QString dev = QString::fromStdString(device);
    // Both connections serve the same device at 57600 baud with 8 data bits, no parity and 1 stop
    // bit: %1 is the raw port, %2 is the RFC 2217 port and %3 is the device.
    file.write(QStringLiteral("%YAML 1.1\n---\n"
                              "connection: &raw\n"
                              "  accepter: tcp(nodelay),127.0.0.1,%1\n"
                              "  connector: serialdev,%3,57600n81,local\n"
                              "  options:\n"
                              "    chardelay: false\n"
                              "connection: &rfc\n"
                              "  accepter: telnet(rfc2217),tcp(nodelay),127.0.0.1,%2\n"
                              "  connector: serialdev,%3,57600n81,local\n"
                              "  options:\n"
                              "    chardelay: false\n")
                   .arg(m_raw)
                   .arg(m_rfc)
                   .arg(dev)
                   .toUtf8());
    file.close();
    m_process.setProgram(Program());
    m_process.setArguments({"-n", "-d", "-c", config, "-P", dir + "/ser2net.pid"});
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start();
    if (!m_process.waitForStarted(5000)) return false;
    // Ready once the raw accepter takes a connection; bounded.
    for (int i = 0; i < 50; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_raw);
        if (probe.waitForConnected(200)) {
            probe.abort();
            QTest::qWait(100); // lets ser2net close the device again before a client opens it
            return true;
        }
        QTest::qWait(100);
    }
    return false;
}

void CSer2net::Stop() {
    // Returns at once when nothing runs, so the destructor's call after an explicit Stop does
    // nothing.
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    // After SIGTERM ser2net gets 3 seconds to exit before SIGKILL.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}
