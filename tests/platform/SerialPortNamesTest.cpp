// Windows port names: COM1..COM256 in the connect dialog and in natural order, the "\\.\COMn"
// form, the messages for a missing or busy port, and a port that refuses the modem lines (Wine's
// ports, adapters without them). The cases on a real port need one: KTV_TEST_SERIAL_PORT names
// it (scripts/windows maps COM5 to a simulated processor's pseudo-terminal).
#include <gtest/gtest.h>

#include <QComboBox>

#include <memory>

#include "core/channels/KTV_Data.h"
#include "core/device/LinkController.h"
#include "core/link/KTVCommand.h"
#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/model/LinkState.h"
#include "serial/QtSerialPort.h"
#include "serial/SerialPortList.h"
#include "support/RecordingNotifier.h"
#include "support/UnderWine.h"
#include "ui/dialogs/ConnectDlg.h"
#include "ui/session/EditorSession.h"

namespace {

SerialPortRecord ComPort(int n) {
    SerialPortRecord r;
    r.portName = "COM" + std::to_string(n);
    r.devicePath = "\\\\.\\" + r.portName;
    return r;
}

std::string PortUnderTest() { return qEnvironmentVariable("KTV_TEST_SERIAL_PORT").toStdString(); }

// Wine opens a COM port for as many programs as ask: it applies no sharing mode to devices.
bool PortsAreShared() { return UnderWine(); }

TEST(SerialPortNamesTest, ComPortsAreListedInNaturalOrder) {
    std::vector<SerialPortRecord> ports = {ComPort(256), ComPort(10), ComPort(2), ComPort(1), ComPort(100)};
    SortPortRecords(ports);
    std::vector<std::string> names;
    for (const SerialPortRecord& p : ports) names.push_back(p.portName);
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM2", "COM10", "COM100", "COM256"}));
}

TEST(SerialPortNamesTest, ConnectDialogOffersTheListAndATypedDevicePath) {
    auto session = std::make_unique<EditorSession>();
    std::string& portName = session->Link().portName;
    CLinkController controller(session->Data(), session->View(), nullptr, {1});
    struct Case {
        std::string before, selected;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"COM10", "COM10", {"COM2", "COM10", "COM256", "sim"}},
        {"com256", "COM256", {"COM2", "COM10", "COM256", "sim"}},
        {"\\\\.\\COM77", "\\\\.\\COM77", {"COM2", "COM10", "COM256", "\\\\.\\COM77", "sim"}},
    };
    for (const Case& c : cases) {
        portName = c.before;
        CConnectDlg dialog(controller, nullptr, [] {
            return std::vector<SerialPortRecord>{ComPort(2), ComPort(10), ComPort(256)};
        });
        EXPECT_EQ(dialog.PortEntryNames(), c.entries) << c.before;
        EXPECT_EQ(portName, c.selected) << c.before;
    }
}

#ifdef _WIN32
TEST(SerialPortNamesTest, MissingComPortIsNamedInTheMessage) {
    const struct {
        const char* port;
        int chinese;
        const char* expected;
    } cases[] = {
        {"COM231", 0, "Unable to open COM-port\nCOM231: no such port"},
        {"COM231", 1, "不能打开串口！\nCOM231：没有这个串口"},
        {"\\\\.\\COM232", 0, "Unable to open COM-port\n\\\\.\\COM232: no such port"},
    };
    for (const auto& c : cases) {
        g_bChinese = c.chinese;
        CRecordingNotifier notifier;
        CQtSerialPort port;
        auto image = std::make_unique<ParameterImage>();
        LinkState state;
        CKTVCommand link{*image, state};
        link.SetPort(&port);
        EXPECT_EQ(link.OpenPort(c.port, nullptr), 0);
        EXPECT_EQ(notifier.messages, std::vector<std::string>{c.expected});
    }
    g_bChinese = 1;
}
#endif

// The port opens although it refuses DTR and RTS, by its name and by its path, for one program
// at a time: a second open is refused as busy until the first lets go.
TEST(SerialPortNamesTest, RealPortOpensWithoutModemLinesAndExclusively) {
    const std::string name = PortUnderTest();
    if (name.empty()) GTEST_SKIP() << "KTV_TEST_SERIAL_PORT names no port";
    g_bChinese = 0;
    const std::string path = name.rfind("\\\\.\\", 0) == 0 || name[0] == '/' ? name : "\\\\.\\" + name;
    const bool shared = PortsAreShared();
    for (const std::string& form : {name, path}) {
        CQtSerialPort holder;
        ASSERT_EQ(holder.Open(form), PORT_OK) << form << ": " << holder.OpenFailureReason();

        CRecordingNotifier notifier;
        CQtSerialPort second;
        auto image = std::make_unique<ParameterImage>();
        LinkState state;
        CKTVCommand link{*image, state};
        link.SetPort(&second);
        if (!shared) {
            EXPECT_EQ(link.OpenPort(form, nullptr), 0);
            ASSERT_EQ(notifier.messages.size(), 1u);
            EXPECT_NE(notifier.messages[0].find("is busy: another program is using it"), std::string::npos)
                << notifier.messages[0];
        }

        holder.Close();
        EXPECT_EQ(link.OpenPort(form, nullptr), 1);
        EXPECT_EQ(link.ClosePort(), 1);
    }
    g_bChinese = 1;
    if (shared) GTEST_SKIP() << "opened without the modem lines; the busy case needs Windows (Wine shares ports)";
}

} // namespace
