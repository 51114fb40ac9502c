// The serial port's data path on a real port: a request goes out at once, its answer is announced
// and read whole, a purge drops what was not read, a closed port neither reads nor writes. Needs
// a port with a processor behind it: KTV_TEST_SERIAL_PORT names it (scripts/windows-test maps COM5
// to a simulated processor's pseudo-terminal).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/link/FrameBuilder.h"
#include "core/model/DataDefine.h"
#include "core/model/LinkState.h"
#include "serial/QtSerialPort.h"
#include "support/WaitFor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SerialLineTest, AnswerIsAnnouncedAndReadWholeAndPurgeDropsTheRest) {
    const std::string name = qEnvironmentVariable("KTV_TEST_SERIAL_PORT").toStdString();
    if (name.empty()) GTEST_SKIP() << "KTV_TEST_SERIAL_PORT names no port";

    CQtSerialPort port;
    int notices = 0;
    port.SetReadyReadHandler([&] { ++notices; });
    ASSERT_EQ(port.Open(name), PORT_OK) << port.OpenFailureReason();
    port.Purge();
    auto image = std::make_unique<ParameterImage>();
    const LinkState link; // processor 1
    const Bytes probe = CFrameBuilder(*image, link).SystemRead(ESystemItem::Meters, 0, 1)->data;

    // The answer, gathered as the port announces it: a whole frame, start and end marks included.
    Bytes answer;
    auto gather = [&] {
        std::uint8_t buf[64];
        for (int n; (n = port.Read(buf, sizeof(buf), 0)) > 0;) answer.insert(answer.end(), buf, buf + n);
        return answer.size() >= 4 && answer.back() == 0xAA;
    };
    ASSERT_EQ(port.Write(probe.data(), static_cast<int>(probe.size()), 1000), PORT_OK);
    ASSERT_TRUE(WaitFor([&] { return notices > 0 && gather(); }, 3000))
        << notices << " notices, " << answer.size() << " bytes";
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 4), (Bytes{0x5B, 0x5B, 0x5B, 0xEE}));

    // Asked again and left unread: the purge leaves nothing to read and nothing is announced after it.
    const int before = notices;
    ASSERT_EQ(port.Write(probe.data(), static_cast<int>(probe.size()), 1000), PORT_OK);
    ASSERT_TRUE(WaitFor([&] { return notices > before; }, 3000));
    WaitFor([] { return false; }, 200); // the rest of the answer
    port.Purge();
    const int afterPurge = notices;
    WaitFor([] { return false; }, 200);
    std::uint8_t buf[64];
    EXPECT_EQ(port.Read(buf, sizeof(buf), 0), 0);
    EXPECT_EQ(notices, afterPurge);

    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Write(probe.data(), static_cast<int>(probe.size()), 1000), PORT_ERROR_INVALID_HANDLE);
    EXPECT_EQ(port.Read(buf, sizeof(buf), 0), 0);
}

} // namespace
