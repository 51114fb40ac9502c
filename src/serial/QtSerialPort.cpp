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
    m_bFailed = true;
    m_bActive = false;
    // Closing inside QSerialPort's own error signal would pull the port out from under the code
    // that emitted it; close at the next turn of the event loop and tell the owner after that.
    const unsigned session = m_nSession;
    const int code = PortErrorCode(error);
    QMetaObject::invokeMethod(
        this,
        [this, session, code] {
            if (session != m_nSession || !m_bFailed) return;
            if (m_port.isOpen()) m_port.close();
            m_port.clearError();
            qCDebug(lcSerial) << "closed after failure," << m_nStormErrors << "further errors swallowed";
            ReportFatalError(code);
        },
        Qt::QueuedConnection);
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
