// Shared set-up of the channel model tests: a fresh image, no link, device 1, and a notifier that
// records the messages instead of printing them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "link/FrameBuilder.h"
#include "model/DataDefine.h"
#include "model/EditorState.h"
#include "model/LinkState.h"
#include "support/RecordingNotifier.h"

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEditorState();
        g_bChinese = 0;
    }
    void TearDown() override {
        ResetEditorState();
    }

    // The frame's address: block type, channel, group.
    static std::array<int, 3> Address(const SendDataPtr& frame) {
        if (!frame) return {-1, -1, -1};
        return {frame->data[7], frame->data[8], frame->data[9]};
    }
    static std::vector<std::uint8_t> Payload(const SendDataPtr& frame) {
        return {frame->data.begin() + 12, frame->data.begin() + 12 + frame->data[11]};
    }
    static std::vector<std::uint8_t> Bytes(const std::uint8_t* p, int n) { return {p, p + n}; }
    static bool IsMeterPoll(const SendDataPtr& frame) {
        return frame && frame->data[4] == CMD_READ && frame->data[7] == BLOCK_SYSTEM &&
               frame->data[8] == SYSTEM_ITEM_METERS && frame->data[6] == 0;
    }
    // A complete single-group write of the live block's group: header, payload, checksum, end.
    static void ExpectGroupWrite(const SendDataPtr& frame, int type, int channel, int group) {
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->data.size(), 22u);
        EXPECT_EQ(frame->data[4], CMD_WRITE);
        EXPECT_EQ(frame->data[5], g_DeviceId);
        EXPECT_EQ(frame->data[6], 0);
        EXPECT_EQ(Address(frame), (std::array<int, 3>{type, channel, group}));
        EXPECT_EQ(frame->data[11], GROUP_SIZE);
        const std::uint8_t* block = g_Image.BlockFor(type, channel, 0);
        EXPECT_EQ(Payload(frame), Bytes(block + GROUP_SIZE * group, GROUP_SIZE));
        EXPECT_EQ(frame->data[20], FrameChecksum(frame->data.data(), 22));
        EXPECT_EQ(frame->data[21], 0xAA);
    }

    CRecordingNotifier notifier;
};
