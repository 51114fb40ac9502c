// The QSerialPort adapter on real devices: what the user is told when a port cannot be opened,
// and the port list's records.
#include <gtest/gtest.h>

#include <memory>

#include "core/link/KTVCommand.h"
#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/model/LinkState.h"
#include "e2e/E2eSupport.h"
#include "serial/QtSerialPort.h"
#include "serial/SerialPortList.h"

namespace {

struct LanguageCase {
    const char* port;
    int chinese;
    const char* expected;
};

// The reason line names the port as the user gave it, also a name the system does not list, and
// the system's own English words follow a Chinese reason instead of standing alone.
TEST(QtSerialPortTest, PortThatCannotBeOpenedIsReportedOnceWithItsReason) {
    const LanguageCase cases[] = {
        {"/dev/ttyKTV-none", 0, "Unable to open COM-port\n/dev/ttyKTV-none: no such port"},
        {"/dev/ttyKTV-none", 1, "不能打开串口！\n/dev/ttyKTV-none：没有这个串口"},
        {"ttyKTV-unlisted", 0, "Unable to open COM-port\nttyKTV-unlisted: no such port"},
        {"ttyKTV-unlisted", 1, "不能打开串口！\nttyKTV-unlisted：没有这个串口"},
        {"/dev/null", 0, "Unable to open COM-port\n/dev/null: Inappropriate ioctl for device"},
        {"/dev/null", 1, "不能打开串口！\n/dev/null 不能打开：Inappropriate ioctl for device"},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.expected);
        g_bChinese = c.chinese;
        CRecordingNotifier notifier;
        CQtSerialPort port;
        auto image = std::make_unique<ParameterImage>();
        LinkState state;
        CKTVCommand link{*image, state};
        link.SetPort(&port);
        EXPECT_EQ(link.OpenPort(c.port, nullptr), 0);
        EXPECT_FALSE(link.IsOpen());
        EXPECT_EQ(notifier.messages, std::vector<std::string>{c.expected});
    }
    g_bChinese = 1;
}

TEST(QtSerialPortTest, PortOpenElsewhereIsReportedAsBusy) {
    CSimProcess sim;
    ASSERT_TRUE(sim.Start());
    g_bChinese = 0;
    CQtSerialPort holder;
    ASSERT_EQ(holder.Open(sim.Path()), PORT_OK);

    CRecordingNotifier notifier;
    CQtSerialPort port;
    auto image = std::make_unique<ParameterImage>();
    LinkState state;
    CKTVCommand link{*image, state};
    link.SetPort(&port);
    EXPECT_EQ(link.OpenPort(sim.Path(), nullptr), 0);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "Unable to open COM-port\n" + sim.Path() +
                                        " is busy: another program is using it; close that program first");

    // Once the other user lets go, the port opens; opening it again through the link closes and
    // reopens it.
    holder.Close();
    EXPECT_EQ(link.OpenPort(sim.Path(), nullptr), 1);
    EXPECT_EQ(link.OpenPort(sim.Path(), nullptr), 1);
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(link.ClosePort(), 1);
    EXPECT_EQ(link.ClosePort(), 0);
    g_bChinese = 1;
}

TEST(SerialPortListTest, RecordsAreCompletedAndSortedNaturally) {
    struct Case {
        SerialPortRecord in;
        std::string portName, displayName;
    };
    const Case cases[] = {
        {{"/dev/ttyUSB0", "FT232R USB UART", "ttyUSB0", true, ""}, "ttyUSB0", "ttyUSB0"},
        {{"/dev/x", "Serial (COM7)", "", false, ""}, "Serial (COM7)", "Serial"},
        {{"/dev/y", "Adapter", "ttyS4", false, "Adapter (ttyS4)"}, "ttyS4", "Adapter (ttyS4)"},
        {{"/dev/z", "", "", false, ""}, "", ""},
    };
    for (const Case& c : cases) {
        SerialPortRecord r = c.in;
        FinishPortRecord(r);
        EXPECT_EQ(r.portName, c.portName) << c.in.description;
        EXPECT_EQ(r.displayName, c.displayName) << c.in.description;
    }

    std::vector<SerialPortRecord> records;
    for (const char* name : {"ttyS10", "COM10", "ttyS2", "com3", "ttyACM0", "COM1", "ttyS02"})
        records.push_back({std::string("/dev/") + name, "", name, false, name});
    SortPortRecords(records);
    std::vector<std::string> order;
    for (const SerialPortRecord& r : records) order.push_back(r.portName);
    EXPECT_EQ(order, (std::vector<std::string>{"COM1", "com3", "COM10", "ttyACM0", "ttyS2", "ttyS02", "ttyS10"}));
}

} // namespace
