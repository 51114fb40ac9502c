#include "serial/QtSerialPort.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QSerialPortInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/model/Language.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

Q_LOGGING_CATEGORY(lcSerial, "ktv.serial", QtInfoMsg)

namespace {
constexpr qint32 LINK_BAUD = 57600;

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// The reason lines shown under "Unable to open COM-port". Each pair in one place, picked when the
// failure happens (the message is shown right after).
std::string NoSuchPortText(const QString& path) {
    return Utf8(QString::fromUtf8(Tr("%1：没有这个串口", "%1: no such port")).arg(path));
}
std::string BusyText(const QString& path) {
    return Utf8(QString::fromUtf8(Tr("%1 正被另一个程序使用，请先关闭那个程序",
                                     "%1 is busy: another program is using it; close that program first"))
                    .arg(path));
}
#ifdef Q_OS_UNIX
std::string PermissionText(const QString& path, const QString& group) {
    if (group.isEmpty())
        return Utf8(QString::fromUtf8(Tr("没有权限打开 %1：请向管理员申请该设备的读写权限",
                                         "Permission denied on %1: ask for read and write access to it"))
                        .arg(path));
    return Utf8(QString::fromUtf8(Tr("没有权限打开 %1：请把您的用户加入 %2 组",
                                     "Permission denied on %1: add your user to the %2 group"))
                    .arg(path, group));
}
#endif
std::string SetupFailedText(const QString& path, const QString& why) {
    return Utf8(QString::fromUtf8(Tr("%1 不能设置为 57600 波特、8N1：%2", "%1 cannot be set to 57600 baud, 8N1: %2"))
                    .arg(path, why));
}
// The system's reason is in English: in Chinese it follows a Chinese one instead of standing alone.
std::string OtherFailureText(const QString& path, const QString& why) {
    return Utf8(QString::fromUtf8(Tr("%1 不能打开：%2", "%1: %2")).arg(path, why));
}

#ifndef Q_OS_WIN
// A port that went away keeps the owner's link at nothing but a time-out otherwise.
bool IsFatal(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::WriteError:
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
    case QSerialPort::UnknownError: return true;
    default: return false;
    }
}

int PortErrorCode(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return PORT_ERROR_FILE_NOT_FOUND;
    case QSerialPort::PermissionError: return PORT_ERROR_ACCESS_DENIED;
    default: return PORT_ERROR_INVALID_HANDLE;
    }
}
#endif

#ifdef Q_OS_UNIX
// The group that may open the device, when a user could be added to it (not root's own group).
QString DeviceGroup(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    if (st.st_gid == 0 || (st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return {};
    const struct group* g = ::getgrgid(st.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString();
}
#endif
} // namespace

#ifndef Q_OS_WIN
CQtSerialPort::CQtSerialPort(QObject* parent) : QObject(parent) {
    connect(&m_port, &QSerialPort::readyRead, this, &CQtSerialPort::OnReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &CQtSerialPort::OnErrorOccurred);
}

CQtSerialPort::~CQtSerialPort() {
    // No callback may reach an owner that is being torn down with us.
    disconnect(&m_port, nullptr, this, nullptr);
    if (m_port.isOpen()) {
        qCDebug(lcSerial) << "port destroyed while open:" << m_port.portName();
        m_port.close();
    }
}
#endif

bool CQtSerialPort::IsDevicePath(const QString& name) {
    // "/dev/ttyUSB0", "/dev/pts/3"; on Windows "\\.\COM10", the form every COM port opens by.
    return name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1String("\\\\.\\"));
}

QString CQtSerialPort::SystemLocation(const QString& name) {
    if (IsDevicePath(name)) return name;
    // A name the system does not list has no location; messages keep the name the user gave.
    const QString location = QSerialPortInfo(name).systemLocation();
    return location.isEmpty() ? name : location;
}

#ifndef Q_OS_WIN
int CQtSerialPort::Open(const std::string& name) {
    if (m_port.isOpen()) {
        if (!m_bFailed) return PORT_ERROR_ALREADY_INITIALIZED;
        m_port.close(); // failed, its close still queued: take the port back now
    }
    m_openFailure.clear();
    m_bActive = false;
    m_bFailed = false;
    m_nStormErrors = 0;
    ++m_nSession;

    const QString qname = QString::fromStdString(name);
    const QString path = SystemLocation(qname);
    m_port.setPortName(qname);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = m_port.error();
        m_openFailure = DescribeOpenFailure(error, path);
        qCWarning(lcSerial) << "cannot open" << path << ":" << error << m_port.errorString();
        m_port.clearError();
        return PortErrorCode(error);
    }

    // A pseudo-terminal accepts the baud rate without effect and refuses parity, DTR and RTS as
    // unsupported; only a refusal of another kind means the line cannot be set up. The modem
    // lines are optional whatever the refusal: the processor does not use them, and adapters
    // without them, network port servers and Wine's ports refuse them in their own words
    // (Windows: "Request not supported").
    QString setupFailure;
    auto setting = [&](bool ok, const char* what, bool optional = false) {
        if (ok) return;
        const QSerialPort::SerialPortError error = m_port.error();
        if (optional || error == QSerialPort::UnsupportedOperationError || error == QSerialPort::NoError) {
            qCDebug(lcSerial) << what << "not supported on" << path;
        } else if (setupFailure.isEmpty()) {
            setupFailure = m_port.errorString();
            qCWarning(lcSerial) << what << "failed on" << path << ":" << error << setupFailure;
        }
        m_port.clearError();
    };
    setting(m_port.setBaudRate(LINK_BAUD), "baud rate");
    setting(m_port.setDataBits(QSerialPort::Data8), "data bits");
    setting(m_port.setParity(QSerialPort::NoParity), "parity");
    setting(m_port.setStopBits(QSerialPort::OneStop), "stop bits");
    setting(m_port.setFlowControl(QSerialPort::NoFlowControl), "flow control");
    setting(m_port.setDataTerminalReady(false), "DTR", true);
    setting(m_port.setRequestToSend(false), "RTS", true);
    if (!setupFailure.isEmpty()) {
        m_openFailure = SetupFailedText(path, setupFailure);
        m_port.close();
        return PORT_ERROR_ACCESS_DENIED;
    }

    m_bActive = true;
    RearmFatalError();
    qCDebug(lcSerial) << "opened" << path;
    return PORT_OK;
}

void CQtSerialPort::Close() {
    m_bActive = false;
    if (m_port.isOpen()) {
        m_port.close();
        qCDebug(lcSerial) << "closed" << m_port.portName();
    }
    m_port.clearError();
}

bool CQtSerialPort::IsOpen() const { return m_bActive && m_port.isOpen(); }

int CQtSerialPort::Write(const std::uint8_t* data, int len, int /*timeoutMs*/) {
    if (!IsOpen()) return PORT_ERROR_INVALID_HANDLE;
    if (len <= 0) return PORT_OK;
    const qint64 written = m_port.write(reinterpret_cast<const char*>(data), len);
    if (written != len) {
        qCWarning(lcSerial) << "write took" << written << "of" << len << "bytes";
        return PORT_ERROR_INVALID_HANDLE;
    }
    // Out now instead of at the next turn of the event loop: the answer's time-out counts from here.
    m_port.flush();
    return PORT_OK;
}

int CQtSerialPort::Read(std::uint8_t* buf, int max, int /*timeoutMs*/) {
    if (!IsOpen() || max <= 0) return 0;
    const qint64 n = m_port.read(reinterpret_cast<char*>(buf), max);
    return n > 0 ? static_cast<int>(n) : 0;
}

void CQtSerialPort::Purge() {
    if (!IsOpen()) return;
    if (!m_port.clear(QSerialPort::AllDirections)) m_port.clearError();
}

void CQtSerialPort::OnReadyRead() {
    if (IsOpen()) NotifyReadyRead();
}

void CQtSerialPort::OnErrorOccurred(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError) return;
    if (!m_bActive && !m_bFailed) return; // errors of Open and of the setup are handled there
    if (m_bFailed) {
        // The failing port repeats itself in a storm until the close below has run.
        ++m_nStormErrors;
        return;
    }
    if (!IsFatal(error)) {
        qCDebug(lcSerial) << "harmless error on" << m_port.portName() << ":" << error << m_port.errorString();
        m_port.clearError();
        return;
    }
    FailOnce(error);
}

void CQtSerialPort::FailOnce(QSerialPort::SerialPortError error) {
    qCWarning(lcSerial) << "port failed:" << m_port.portName() << error << m_port.errorString();
    FailLater(PortErrorCode(error));
}

std::string CQtSerialPort::DescribeOpenFailure(QSerialPort::SerialPortError error, const QString& path) const {
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return NoSuchPortText(path);
    case QSerialPort::PermissionError:
#ifdef Q_OS_UNIX
        // The same error stands for a lock held by another program and for missing rights;
        // only the second leaves the device unreadable to us.
        if (QFileInfo::exists(path) && ::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0)
            return PermissionText(path, DeviceGroup(path));
#endif
        // Windows opens a COM port for one program at a time and refuses a second with "access
        // denied": the port is busy.
        return BusyText(path);
    default:
#ifdef Q_OS_UNIX
        if (!QFileInfo::exists(path) && !path.isEmpty()) return NoSuchPortText(path);
#endif
        return OtherFailureText(path, m_port.errorString());
    }
}
#else
// Windows: the port through the system's own calls. QSerialPort learns of arriving bytes from an
// overlapped WaitCommEvent reported through an I/O completion port; where that report never comes
// (Wine completes the wait by an event only, and at once with no event on a pseudo-terminal) the
// port reads nothing. Polling the driver's input queue (ClearCommError) and reading only what is
// queued works the same on every Windows driver and under Wine: the read never has to wait, so
// it depends on no read time-out either.
namespace {
constexpr int POLL_MS = 5;            // half the link's send tick: an answer waits no longer to be noticed
constexpr DWORD SETTLE_MS = 200;      // a read of queued bytes that has not ended by then is cancelled
constexpr DWORD WRITE_BASE_MS = 2000; // a write the line cannot take within this (plus 1 ms a byte) fails

QString SystemMessage(DWORD error) { return qt_error_string(static_cast<int>(error)); }

int PortErrorCode(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return PORT_ERROR_FILE_NOT_FOUND;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return PORT_ERROR_ACCESS_DENIED;
    default: return PORT_ERROR_INVALID_HANDLE;
    }
}
} // namespace

struct CQtSerialPort::Device {
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE readEvent = nullptr;
    HANDLE writeEvent = nullptr;
    OVERLAPPED write{};
    QByteArray writing; // the bytes of the write in progress; they must live until it ends
    bool bWriting = false;

    ~Device() {
        if (handle != INVALID_HANDLE_VALUE) {
            if (bWriting) {
                // The system still holds our buffer: the write must end before it goes.
                ::CancelIo(handle);
                DWORD n = 0;
                ::GetOverlappedResult(handle, &write, &n, TRUE);
            }
            ::CloseHandle(handle);
        }
        if (readEvent) ::CloseHandle(readEvent);
        if (writeEvent) ::CloseHandle(writeEvent);
    }
};

CQtSerialPort::CQtSerialPort(QObject* parent) : QObject(parent) {
    m_poll.setTimerType(Qt::PreciseTimer);
    m_poll.setInterval(POLL_MS);
    connect(&m_poll, &QTimer::timeout, this, &CQtSerialPort::Poll);
}

CQtSerialPort::~CQtSerialPort() {
    if (m_device) qCDebug(lcSerial) << "port destroyed while open:" << m_path;
    CloseDevice();
}

void CQtSerialPort::CloseDevice() {
    m_poll.stop();
    m_device.reset();
    m_inbound.clear();
    m_outbound.clear();
}

int CQtSerialPort::Open(const std::string& name) {
    if (m_device) {
        if (!m_bFailed) return PORT_ERROR_ALREADY_INITIALIZED;
        CloseDevice(); // failed, its report still queued: take the port back now
    }
    m_openFailure.clear();
    m_bActive = false;
    m_bFailed = false;
    ++m_nSession;

    const QString qname = QString::fromStdString(name);
    m_path = SystemLocation(qname);
    // "COM10" and above open only by the device path; it serves COM1..COM9 as well.
    const QString device = IsDevicePath(qname) ? qname : QStringLiteral("\\\\.\\") + qname;
    auto dev = std::make_unique<Device>();
    dev->handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(device.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (dev->handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        switch (PortErrorCode(error)) {
        case PORT_ERROR_FILE_NOT_FOUND: m_openFailure = NoSuchPortText(m_path); break;
        // Windows opens a COM port for one program at a time and refuses a second with "access
        // denied": the port is busy.
        case PORT_ERROR_ACCESS_DENIED: m_openFailure = BusyText(m_path); break;
        default: m_openFailure = OtherFailureText(m_path, SystemMessage(error));
        }
        qCWarning(lcSerial) << "cannot open" << device << ":" << error << SystemMessage(error);
        return PortErrorCode(error);
    }

    // No handshaking and the modem lines left low through the device control block: the
    // processor does not use them, and adapters without them or Wine's ports accept the block
    // where they refuse the lines' own requests.
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    bool ok = ::GetCommState(dev->handle, &dcb);
    if (ok) {
        dcb.BaudRate = LINK_BAUD;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        ok = ::SetCommState(dev->handle, &dcb);
    }
    // Reads return at once with what is queued; a write gets a bound so a line that never takes
    // its bytes fails instead of holding them for ever.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutMultiplier = 1;
    timeouts.WriteTotalTimeoutConstant = WRITE_BASE_MS;
    ok = ok && ::SetCommTimeouts(dev->handle, &timeouts) && ::SetCommMask(dev->handle, 0);
    if (ok) {
        dev->readEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        dev->writeEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ok = dev->readEvent && dev->writeEvent;
    }
    if (!ok) {
        const DWORD error = ::GetLastError();
        m_openFailure = SetupFailedText(m_path, SystemMessage(error));
        qCWarning(lcSerial) << "setting up" << m_path << "failed:" << error << SystemMessage(error);
        return PORT_ERROR_ACCESS_DENIED;
    }

    m_device = std::move(dev);
    m_inbound.clear();
    m_outbound.clear();
    m_bActive = true;
    RearmFatalError();
    m_poll.start();
    qCDebug(lcSerial) << "opened" << m_path;
    return PORT_OK;
}

void CQtSerialPort::Close() {
    m_bActive = false;
    if (m_device) qCDebug(lcSerial) << "closed" << m_path;
    CloseDevice();
}

bool CQtSerialPort::IsOpen() const { return m_bActive && m_device; }

int CQtSerialPort::Write(const std::uint8_t* data, int len, int /*timeoutMs*/) {
    if (!IsOpen()) return PORT_ERROR_INVALID_HANDLE;
    if (len <= 0) return PORT_OK;
    m_outbound.append(reinterpret_cast<const char*>(data), len);
    // Out now instead of at the next poll: the answer's time-out counts from here.
    if (!m_device->bWriting) StartWrite();
    return IsOpen() ? PORT_OK : PORT_ERROR_INVALID_HANDLE;
}

void CQtSerialPort::StartWrite() {
    Device& dev = *m_device;
    if (dev.bWriting || m_outbound.isEmpty()) return;
    dev.writing = m_outbound;
    m_outbound.clear();
    dev.write = OVERLAPPED{};
    dev.write.hEvent = dev.writeEvent;
    ::ResetEvent(dev.writeEvent);
    if (::WriteFile(dev.handle, dev.writing.constData(), static_cast<DWORD>(dev.writing.size()), nullptr, &dev.write) ||
        ::GetLastError() == ERROR_IO_PENDING) {
        dev.bWriting = true; // its end is collected by the next poll
        return;
    }
    const DWORD error = ::GetLastError();
    dev.writing.clear();
    FailOnce(error, "write");
}

bool CQtSerialPort::Drain() {
    Device& dev = *m_device;
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(dev.handle, &errors, &status)) {
        FailOnce(::GetLastError(), "status");
        return false;
    }
    // Overruns and framing errors leave damaged bytes the frames' checksums reject.
    if (errors != 0) qCDebug(lcSerial) << "line errors" << Qt::hex << errors << "on" << m_path;
    if (status.cbInQue == 0) return true;

    const qsizetype before = m_inbound.size();
    m_inbound.resize(before + static_cast<qsizetype>(status.cbInQue));
    OVERLAPPED read{};
    read.hEvent = dev.readEvent;
    ::ResetEvent(dev.readEvent);
    DWORD got = 0;
    bool ok = ::ReadFile(dev.handle, m_inbound.data() + before, status.cbInQue, nullptr, &read) ||
              ::GetLastError() == ERROR_IO_PENDING;
    if (ok) {
        // The bytes are queued already, so the read ends at once; one that does not is cancelled
        // and keeps what it got.
        if (::WaitForSingleObject(dev.readEvent, SETTLE_MS) != WAIT_OBJECT_0) ::CancelIo(dev.handle);
        ok = ::GetOverlappedResult(dev.handle, &read, &got, TRUE) || ::GetLastError() == ERROR_OPERATION_ABORTED;
    }
    if (!ok) {
        const DWORD error = ::GetLastError();
        m_inbound.resize(before);
        FailOnce(error, "read");
        return false;
    }
    m_inbound.resize(before + static_cast<qsizetype>(got));
    return true;
}

int CQtSerialPort::Read(std::uint8_t* buf, int max, int /*timeoutMs*/) {
    if (!IsOpen() || max <= 0) return 0;
    // What the driver holds now, behind what an earlier poll took.
    Drain();
    const int n = static_cast<int>(std::min<qsizetype>(max, m_inbound.size()));
    if (n > 0) {
        std::copy_n(m_inbound.constData(), n, reinterpret_cast<char*>(buf));
        m_inbound.remove(0, n);
    }
    return n;
}

void CQtSerialPort::Purge() {
    if (!IsOpen()) return;
    Device& dev = *m_device;
    ::PurgeComm(dev.handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    if (dev.bWriting) {
        // Aborted by the purge; it ends at once and its bytes are dropped with the rest.
        DWORD n = 0;
        ::GetOverlappedResult(dev.handle, &dev.write, &n, TRUE);
        dev.bWriting = false;
        dev.writing.clear();
    }
    m_inbound.clear();
    m_outbound.clear();
}

void CQtSerialPort::Poll() {
    if (!IsOpen()) return;
    Device& dev = *m_device;
    if (dev.bWriting) {
        DWORD n = 0;
        if (::GetOverlappedResult(dev.handle, &dev.write, &n, FALSE)) {
            dev.bWriting = false;
            if (n != static_cast<DWORD>(dev.writing.size())) {
                // The write time-out ended it: the line does not take bytes.
                qCWarning(lcSerial) << "write took" << n << "of" << dev.writing.size() << "bytes";
                dev.writing.clear();
                FailOnce(ERROR_WRITE_FAULT, "write");
                return;
            }
            dev.writing.clear();
        } else if (::GetLastError() != ERROR_IO_INCOMPLETE) {
            const DWORD error = ::GetLastError();
            dev.bWriting = false;
            dev.writing.clear();
            FailOnce(error, "write");
            return;
        }
    }
    StartWrite();
    if (!IsOpen()) return;
    const qsizetype before = m_inbound.size();
    if (Drain() && m_inbound.size() > before) NotifyReadyRead();
}

void CQtSerialPort::FailOnce(unsigned long error, const char* what) {
    qCWarning(lcSerial) << "port failed:" << m_path << what << error << SystemMessage(error);
    m_poll.stop();
    FailLater(PortErrorCode(error));
}
#endif

void CQtSerialPort::FailLater(int code) {
    m_bFailed = true;
    m_bActive = false;
    // Closing inside the call that found the failure (QSerialPort's own error signal, or the
    // owner's read or write) would pull the port out from under it: close at the next turn of the
    // event loop and tell the owner after that, unless a newer session has begun meanwhile.
    const unsigned session = m_nSession;
    QMetaObject::invokeMethod(
        this,
        [this, session, code] {
            if (session != m_nSession || !m_bFailed) return;
#ifdef Q_OS_WIN
            CloseDevice();
#else
            if (m_port.isOpen()) m_port.close();
            m_port.clearError();
            qCDebug(lcSerial) << "closed after failure," << m_nStormErrors << "further errors swallowed";
#endif
            ReportFatalError(code);
        },
        Qt::QueuedConnection);
}
