// What the service takes from a frame port's client, and how it writes the venue's event log.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/wire/FrameFormat.h"
#include "venued/EventLog.h"
#include "venued/FrameSplitter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Whole frames come out of any cut of the stream; garbage and damaged frames are dropped, and what
// is held stays within one frame.
TEST(FrameSplitterTest, WholeFramesOutOfAnyStream) {
    const Bytes a = MakeFrame(CMD_READ, 1, 0, 1, 0, 0x77, nullptr, 8);
    const Bytes b = MakeFrame(CMD_WRITE, 1, 0, 4, 2, 3, Bytes(8, 0x42));
    Bytes damaged = b;
    damaged[FrameOff::PAYLOAD] ^= 1;
    Bytes stream = {0x00, 0x5B, 0x5B};
    stream.insert(stream.end(), a.begin(), a.end());
    stream.insert(stream.end(), damaged.begin(), damaged.end());
    stream.insert(stream.end(), {0x5B, 0xEE, 0x13});
    stream.insert(stream.end(), b.begin(), b.end());
    for (std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{7}, stream.size()}) {
        CFrameSplitter split;
        std::vector<Bytes> got;
        for (std::size_t at = 0; at < stream.size(); at += cut) {
            const auto frames = split.Feed(stream.data() + at, std::min(cut, stream.size() - at));
            got.insert(got.end(), frames.begin(), frames.end());
        }
        EXPECT_EQ(got, (std::vector<Bytes>{a, b})) << "cut " << cut;
    }
    CFrameSplitter flood;
    const Bytes junk(1 << 20, 0x5B);
    EXPECT_TRUE(flood.Feed(junk.data(), junk.size()).empty());
    EXPECT_LE(flood.Held(), 3u);
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One JSON line per event, appended; past the limit the log moves aside; a link or a FIFO in its
// place is never written through.
TEST(EventLogTest, AppendsMovesAsideAndRefusesWhatIsNotAFile) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/venue.log.jsonl";
    {
        CEventLog log(path, "Test KTV", 400);
        log.Write("control 127.0.0.1:5000", "set mic/volume_db -3", "ok", "包房 2", "mic/volume_db", "-8");
        EXPECT_NE(
            Slurp(path).find(
                R"("client":"control 127.0.0.1:5000","request":"set mic/volume_db -3","result":"ok","room":"包房 2")"),
            std::string::npos)
            << Slurp(path);
        for (int i = 0; i < 5; ++i) log.Write("processor", "change", "change", "Room 1", "mic/volume_db", "-1");
        EXPECT_TRUE(std::filesystem::exists(path + ".1"));
        EXPECT_LT(std::filesystem::file_size(path + ".1"), 800u);
    }
    const std::string target = dir.path().toStdString() + "/elsewhere";
    std::ofstream(target) << "keep\n";
    const std::string linked = dir.path().toStdString() + "/linked.jsonl";
    std::filesystem::create_symlink(target, linked);
    const std::string fifo = dir.path().toStdString() + "/fifo.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& p : {linked, fifo}) {
        CEventLog log(p, "Test KTV");
        log.Write("service", "start", "ok");
        EXPECT_EQ(log.Failures(), 1u) << p;
    }
    EXPECT_EQ(Slurp(target), "keep\n");
}

} // namespace
