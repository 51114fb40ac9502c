// Two editors in one process, each on its own session: editing, linking and comparing in one
// leaves the other's image, link state, view state and output links exactly as they were.
#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

#include "core/device/EditSnapshot.h"
#include "core/device/SimPort.h"
#include "core/presets/PresetFile.h"
#include "support/RecordingNotifier.h"
#include "ui/controls/XPButton.h"
#include "ui/session/EditorSession.h"
#include "ui/view/TuningActions.h"
#include "ui/view/VexaView.h"
#include "ui/view/ViewTestSupport.h"

namespace {

std::vector<std::uint8_t> BytesOf(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return {b, b + n};
}

// Everything of a session a second editor could disturb.
struct SessionState {
    std::vector<std::uint8_t> image;
    int deviceId, linked;
    std::string portName;
    std::vector<int> meters, ids;
    int panel, panelChannel, effectRow;
    std::vector<int> curves, eqRows;
    std::array<int, OUTPUT_COUNT> links;
    ParameterSnapshot program;

    explicit SessionState(EditorSession& s)
        : image(BytesOf(&s.Image(), sizeof(ParameterImage))), deviceId(s.Link().deviceId), linked(s.Link().linked),
          portName(s.Link().portName), meters(std::begin(s.Link().meterLevels), std::end(s.Link().meterLevels)),
          ids(std::begin(s.Link().deviceIdTable), std::end(s.Link().deviceIdTable)), panel(s.View().panel),
          panelChannel(s.View().panelChannel), effectRow(s.View().effectRow),
          curves(std::begin(s.View().curveVisible), std::end(s.View().curveVisible)),
          eqRows(std::begin(s.View().outputEqRow), std::end(s.View().outputEqRow)), links(s.OutputLinkGroup()),
          program(TakeSnapshot(s.Data())) {}
};

TEST(EditorSessionTest, EditsLinksAndComparisonsInOneSessionLeaveTheOtherAlone) {
    g_bChinese = 0;
    CRecordingNotifier notifier;
    auto first = std::make_unique<EditorSession>();
    auto second = std::make_unique<EditorSession>();
    CVexaView other(*second);
    other.show();
    // The second editor has its own output links and a channel of its own chosen.
    other.SetOutputLink(2, 3);
    QTest::mouseClick(other.ChannelButton(1), Qt::LeftButton);
    const SessionState before(*second);

    CVexaView view(*first);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Edits: a channel, a mute and a curve switch.
    QTest::mouseClick(view.ChannelButton(3), Qt::LeftButton);
    QTest::mouseClick(view.MuteButton(2), Qt::LeftButton);
    QTest::mouseClick(view.CurveSwitch(4), Qt::LeftButton);
    // Links to the built-in simulated processor and reads its program.
    first->Link().portName = SIM_PORT_NAME;
    view.SetConnectDialogRunner([] { return true; });
    // The mute above is a change the processor never had: the question before linking is
    // answered with Enter (read the processor's settings).
    WhenModalShows<QMessageBox>(&view, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    QTest::mouseClick(view.LinkButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return first->Link().linked != 0 && view.isEnabled(); }));
    // Linked: an output link and a mute that reach the processor.
    view.SetOutputLink(0, 1);
    QTest::mouseClick(view.MuteButton(4), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return view.Controller().Link().QueueCount() <= 1; }));
    // Compares with a file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hall.DataFile"));
    ParameterSnapshot file = TakeSnapshot(first->Data());
    file.program.mic[0] ^= 0x10;
    ASSERT_EQ(WritePresetFile(path.toStdString(), PresetKind::Program,
                              {reinterpret_cast<const std::uint8_t*>(&file.program), sizeof file.program}),
              PresetResult::Ok);
    view.Tuning()->SetFileDialog([&](bool, const QString&, const QString&) { return path; });
    view.Tuning()->CompareWithFile();
    ASSERT_NE(view.Tuning()->ComparisonDialog(), nullptr);
    EXPECT_EQ(first->OutputLinkGroup()[1], 0);
    view.Tuning()->ComparisonDialog()->close();
    view.Controller().DisconnectDevice();

    const SessionState after(*second);
    EXPECT_EQ(after.image, before.image);
    EXPECT_EQ(after.deviceId, before.deviceId);
    EXPECT_EQ(after.linked, 0);
    EXPECT_EQ(after.portName, before.portName);
    EXPECT_EQ(after.meters, before.meters);
    EXPECT_EQ(after.ids, before.ids);
    EXPECT_EQ(after.panel, before.panel);
    EXPECT_EQ(after.panelChannel, before.panelChannel);
    EXPECT_EQ(after.effectRow, before.effectRow);
    EXPECT_EQ(after.curves, before.curves);
    EXPECT_EQ(after.eqRows, before.eqRows);
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.links[3], 2);
    EXPECT_TRUE(DiffSnapshots(before.program, after.program).Empty());
    EXPECT_FALSE(other.IsConnected());
    g_bChinese = 1;
}

} // namespace
