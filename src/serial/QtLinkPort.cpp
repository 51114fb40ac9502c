#include "serial/QtLinkPort.h"

#include "serial/QtNetworkPort.h"
#include "serial/QtSerialPort.h"

CQtLinkPort::CQtLinkPort() : m_serial(std::make_unique<CQtSerialPort>()) { Install(*m_serial); }

CQtLinkPort::~CQtLinkPort() = default;

bool CQtLinkPort::IsNetworkName(const std::string& name) { return CQtNetworkPort::IsNetworkName(name); }

void CQtLinkPort::Install(CPortBase& port) {
    // Only the port in use speaks for this one; a late report of the other kind is dropped.
    port.SetReadyReadHandler([this, &port] {
        if (&port == m_pCurrent) NotifyReadyRead();
    });
    port.SetFatalErrorHandler([this, &port](int code) {
        if (&port == m_pCurrent) ReportFatalError(code);
    });
}

int CQtLinkPort::Open(const std::string& name) {
    if (m_pCurrent && m_pCurrent->IsOpen()) return PORT_ERROR_ALREADY_INITIALIZED;
    if (m_pCurrent) m_pCurrent->Close();
    CPortBase* next = m_serial.get();
    if (IsNetworkName(name)) {
        // Made on first use: a program that never names a network address opens no socket.
        if (!m_network) {
            m_network = std::make_unique<CQtNetworkPort>();
            Install(*m_network);
        }
        next = m_network.get();
    }
    m_pCurrent = next;
    const int code = next->Open(name);
    if (code == PORT_OK) RearmFatalError();
    return code;
}

void CQtLinkPort::Close() {
    if (m_pCurrent) m_pCurrent->Close();
}

bool CQtLinkPort::IsOpen() const { return m_pCurrent && m_pCurrent->IsOpen(); }

int CQtLinkPort::Write(const std::uint8_t* data, int len, int timeoutMs) {
    return m_pCurrent ? m_pCurrent->Write(data, len, timeoutMs) : PORT_ERROR_INVALID_HANDLE;
}

int CQtLinkPort::Read(std::uint8_t* buf, int max, int timeoutMs) {
    return m_pCurrent ? m_pCurrent->Read(buf, max, timeoutMs) : 0;
}

void CQtLinkPort::Purge() {
    if (m_pCurrent) m_pCurrent->Purge();
}

std::string CQtLinkPort::OpenFailureReason() const { return m_pCurrent ? m_pCurrent->OpenFailureReason() : ""; }

std::string CQtLinkPort::FailureReason() const { return m_pCurrent ? m_pCurrent->FailureReason() : ""; }

long long CQtLinkPort::OverflowBytes() const { return m_pCurrent ? m_pCurrent->OverflowBytes() : 0; }

std::unique_ptr<CPortBase> MakeLinkPort() { return std::make_unique<CQtLinkPort>(); }
