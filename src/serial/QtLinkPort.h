// The port the editor and the command line give the link: a serial port, or a serial device
// server on the network when the name is tcp://HOST:PORT or rfc2217://HOST:PORT. The kind is
// picked by the name at each Open; the link keeps talking to this one object.
#pragma once

#include <memory>
#include <string>

#include "core/link/PortBase.h"

class CQtLinkPort : public CPortBase {
public:
    CQtLinkPort();
    ~CQtLinkPort() override;

    int Open(const std::string& name) override;
    void Close() override;
    bool IsOpen() const override;
    int Write(const std::uint8_t* data, int len, int timeoutMs) override;
    int Read(std::uint8_t* buf, int max, int timeoutMs) override;
    void Purge() override;
    std::string OpenFailureReason() const override;
    std::string FailureReason() const override;
    long long OverflowBytes() const override;

    // Whether the name is a network address (tcp:// or rfc2217://) and not a serial port.
    static bool IsNetworkName(const std::string& name);

private:
    void Install(CPortBase& port);

    std::unique_ptr<CPortBase> m_serial;
    std::unique_ptr<CPortBase> m_network;
    CPortBase* m_pCurrent = nullptr; // the kind used by the last Open
};

// For CLinkController::SetRealPortFactory.
std::unique_ptr<CPortBase> MakeLinkPort();
