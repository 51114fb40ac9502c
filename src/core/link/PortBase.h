// What the link needs of a serial port. The editor's port is a QSerialPort adapter, the built-in
// simulator and the tests use an in-memory port; the link itself never knows which.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Error codes returned by Open and Write (0 = success). The values are the ones the serial layer
// has always used, so diagnostics read the same on every platform.
constexpr int PORT_OK = 0;
constexpr int PORT_ERROR_FILE_NOT_FOUND = 2; // no such port
constexpr int PORT_ERROR_ACCESS_DENIED = 5;  // port busy (opened elsewhere)
constexpr int PORT_ERROR_INVALID_HANDLE = 6; // operation on a closed port
constexpr int PORT_ERROR_ALREADY_INITIALIZED = 1247;
constexpr int PORT_ERROR_TIMEOUT = 1460;

class CPortBase {
public:
    virtual ~CPortBase() = default;

    // Opens the named port at 57600 baud, 8 data bits, no parity, one stop bit, no handshaking,
    // reads non-blocking. Returns an error code (0 = success); a port that is already open fails
    // with PORT_ERROR_ALREADY_INITIALIZED.
    virtual int Open(const std::string& name) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Writes len bytes, waiting at most timeoutMs. Returns an error code (0 = success).
    virtual int Write(const std::uint8_t* data, int len, int timeoutMs) = 0;
    // Returns the number of bytes copied into buf (at most max): whatever has arrived, possibly
    // nothing. Never waits for more bytes to come; a closed port or a failed read gives 0.
    virtual int Read(std::uint8_t* buf, int max, int timeoutMs) = 0;
    // Discards everything waiting in both directions.
    virtual void Purge() = 0;
    // Why the last Open failed, in the current language, when the port can tell more than its
    // error code ("" = nothing to add). OpenPort shows it under its own message.
    virtual std::string OpenFailureReason() const { return {}; }
    // Why the port failed while open (the failure the fatal error handler reported), in the
    // current language, when the port can tell ("" = nothing to add).
    virtual std::string FailureReason() const { return {}; }
    // Bytes that arrived faster than the link read them and were dropped since the last Open.
    virtual long long OverflowBytes() const { return 0; }

    // Called whenever new bytes have become readable. The handler must not call back into the
    // link synchronously from inside a Write of that link (post the call instead).
    void SetReadyReadHandler(std::function<void()> handler) { m_readyRead = std::move(handler); }
    // Called once when the port fails for good (device unplugged, other end gone); the owner
    // should disconnect. Re-armed by the next successful Open.
    void SetFatalErrorHandler(std::function<void(int code)> handler) { m_fatalError = std::move(handler); }

protected:
    void NotifyReadyRead() {
        if (m_readyRead) m_readyRead();
    }
    // A failing port tends to report its error in a storm; only the first one reaches the owner.
    void ReportFatalError(int code) {
        if (m_bFatalReported) return;
        m_bFatalReported = true;
        if (m_fatalError) m_fatalError(code);
    }
    void RearmFatalError() { m_bFatalReported = false; }

private:
    std::function<void()> m_readyRead;
    std::function<void(int)> m_fatalError;
    bool m_bFatalReported = false;
};
