// The editor's serial port: QSerialPort behind the link's port interface (on Windows the system's
// own calls, polled; see the source). 57600 baud, 8 data bits, no parity, one stop bit, no flow
// control; reads never wait; readyRead is passed on to the link on the thread that owns the port.
#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

#include <memory>
#include <string>

#include "core/link/PortBase.h"

Q_DECLARE_LOGGING_CATEGORY(lcSerial)

class CQtSerialPort : public QObject, public CPortBase {
    Q_OBJECT
public:
    explicit CQtSerialPort(QObject* parent = nullptr);
    ~CQtSerialPort() override;

    // name: a device path (/dev/ttyUSB0, /dev/pts/3, \\.\COM10) or a port name as the port list
    // shows it (ttyUSB0, COM3).
    int Open(const std::string& name) override;
    void Close() override;
    bool IsOpen() const override;
    // Hands the bytes to the driver without waiting: the kernel queue takes a frame at once, and
    // what it cannot take yet goes out from Qt's buffer when the port is writable again.
    int Write(const std::uint8_t* data, int len, int timeoutMs) override;
    int Read(std::uint8_t* buf, int max, int timeoutMs) override;
    void Purge() override;
    std::string OpenFailureReason() const override { return m_openFailure; }

    // The device path the port name stands for (the name itself when it is a path or unknown).
    static QString SystemLocation(const QString& name);
    // Whether the name is a device path rather than a port name.
    static bool IsDevicePath(const QString& name);

private:
#ifdef Q_OS_WIN
    struct Device;
    void Poll();
    bool Drain();
    void StartWrite();
    void FailOnce(unsigned long error, const char* what);
    void CloseDevice();

    std::unique_ptr<Device> m_device;
    QTimer m_poll;
    QByteArray m_inbound;  // received, not read yet
    QByteArray m_outbound; // waiting for the write in progress to end
    QString m_path;
#else
    void OnReadyRead();
    void OnErrorOccurred(QSerialPort::SerialPortError error);
    void FailOnce(QSerialPort::SerialPortError error);
    std::string DescribeOpenFailure(QSerialPort::SerialPortError error, const QString& path) const;

    QSerialPort m_port;
#endif
    // Marks the port failed; closes it and reports `code` to the owner once the current call is over.
    void FailLater(int code);

    std::string m_openFailure;
    bool m_bActive = false;  // open and not failed
    bool m_bFailed = false;  // a fatal error was seen; the close is on its way
    unsigned m_nSession = 0; // counts Opens, so a late close never hits a newer session
    int m_nStormErrors = 0;  // errors swallowed after the first fatal one
};
