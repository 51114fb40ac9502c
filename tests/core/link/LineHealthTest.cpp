// The line's health as the status strip and `ktvctl info` show it, and the message that ends a
// link, in both languages.
#include <gtest/gtest.h>

#include <string>

#include "core/link/LineHealth.h"
#include "core/link/LinkTestUtil.h"

namespace {

// A port that has dropped bytes it could not hold, as a network port under a flood does.
class COverflowingPort : public CMemoryPort {
public:
    long long OverflowBytes() const override { return overflow; }
    long long overflow = 0;
};

TEST(LineHealthTest, TextsNameEveryCounterInBothLanguages) {
    const LineHealth quiet{};
    const LineHealth busy{
        .roundTripMs = 12.4, .variationMs = 3.2, .damaged = 4, .discarded = 7, .unmatched = 2, .overflow = 65536};
    const LineHealth fast{.roundTripMs = 0.14, .variationMs = 0.05, .damaged = 0, .discarded = 0};
    struct Case {
        const char* what;
        LineHealth health;
        bool brief;
        const char* en;
        const char* zh;
    };
    const Case cases[] = {
        {"nothing timed", quiet, false, "round trip - · damaged 0 · discarded 0", "往返 - · 损坏 0 · 丢弃 0"},
        {"every counter", busy, false,
         "round trip 12 ms \xC2\xB1"
         "3.2 · damaged 4 · discarded 7 (unmatched 2) · overflow 65536 bytes",
         "往返 12 ms \xC2\xB1"
         "3.2 · 损坏 4 · 丢弃 7（不对应 2） · 溢出 65536 字节"},
        {"every counter, brief", busy, true, "RTT 12 ms · damaged 4 · discarded 7 · overflow 65536 bytes",
         "往返 12 ms · 损坏 4 · 丢弃 7 · 溢出 65536 字节"},
        {"a tenth below ten", fast, true, "RTT 0.1 ms · damaged 0 · discarded 0", "往返 0.1 ms · 损坏 0 · 丢弃 0"},
    };
    for (const Case& c : cases) {
        g_bChinese = 0;
        EXPECT_EQ(LineHealthText(c.health, c.brief), c.en) << c.what;
        g_bChinese = 1;
        EXPECT_EQ(LineHealthText(c.health, c.brief), c.zh) << c.what;
    }
    g_bChinese = 0;
}

// Bytes the port had to drop reach the health through the link's reads, and a new open starts
// the count afresh.
TEST(LineHealthTest, BytesThePortDroppedAreCountedOnTheirOwn) {
    ParameterImage image{};
    image.Init();
    LinkState state;
    CRecordingSink sink;
    COverflowingPort port;
    CKTVCommand link{image, state};
    link.SetPort(&port);
    ASSERT_EQ(link.OpenPort("mem", &sink), 1);

    port.overflow = 123456;
    port.Inject({0x00, 0x01});
    link.OnReceive();
    EXPECT_EQ(link.Discards().overflowBytes, 123456);
    EXPECT_EQ(link.Discards().Total(), 0); // no frame was dropped
    const LineHealth health = MeasureLineHealth(link.RoundTrip(), link.Discards());
    EXPECT_EQ(health.overflow, 123456);
    EXPECT_EQ(health.damaged + health.discarded, 0);

    port.overflow = 0;
    ASSERT_EQ(link.OpenPort("mem", &sink), 1);
    EXPECT_EQ(link.Discards().overflowBytes, 0);
}

TEST(LineHealthTest, TheLinkEndsWithThePortsCauseWhenItHasOne) {
    g_bChinese = 0;
    EXPECT_EQ(LinkLostText(""), "No online machine can be linked!");
    EXPECT_EQ(LinkLostText("the server 127.0.0.1:4001 closed the connection"),
              "The link was lost: the server 127.0.0.1:4001 closed the connection");
    g_bChinese = 1;
    EXPECT_EQ(LinkLostText(""), "没有在线机器可联!");
    EXPECT_EQ(LinkLostText("服务器 127.0.0.1:4001 关闭了连接"), "连接已中断：服务器 127.0.0.1:4001 关闭了连接");
    g_bChinese = 0;
}

} // namespace
