// The venue window driven as a person drives it (clicks on rows, buttons and headers, keys, typing
// in the filter) over processors held in memory: per-room results, the log, cancel, retry, the
// roll-up counts, sorting and filtering, both languages, and the way to the main window.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "core/device/SimPort.h"
#include "core/model/Language.h"
#include "support/FakeVenueLine.h"
#include "support/RecordingNotifier.h"
#include "support/WaitFor.h"
#include "ui/venue/VenueActions.h"
#include "ui/venue/VenueHold.h"
#include "ui/venue/VenueRoomModel.h"
#include "ui/venue/VenueWindow.h"
#include "ui/view/ViewTestSupport.h"
#include "venue_qt/QtVenueLine.h"

namespace {

// Upper bound, in milliseconds, on every wait for a run or for slow rooms; a run that takes longer
// fails its wait instead of hanging the test.
constexpr int kRunTimeoutMs = 30000;

// Five rooms on three lines, all referring to hall.DataFile:
//   R1 L1/1 1F, R2 L1/2 1F, R3 L2/1 2F, R4 L2/2 2F, R5 L3/1 2F.
struct RoomRow {
    const char* name;
    const char* area;
    const char* port;
    // The processor's ID on its port; two rooms share a port with different IDs, as R1 and R2 do
    // on L1.
    int id;
};
// Its order is also the order of rooms in hall.json and the order the table shows before any sort,
// "R1 R2 R3 R4 R5".
const RoomRow kRooms[] = {
    {"R1", "1F", "L1", 1}, {"R2", "1F", "L1", 2}, {"R3", "2F", "L2", 1}, {"R4", "2F", "L2", 2}, {"R5", "2F", "L3", 1},
};

// Each test gets a temporary folder holding hall.json and hall.DataFile, one fake bus that serves
// every line, and the window held through a QPointer so it reads null once the window deletes
// itself.
class VenueWindowTest : public testing::Test {
protected:
    void SetUp() override {
        g_bChinese = 0;
        ASSERT_TRUE(dir.isValid());
        // The reference file holds the live bytes of the fake image built with the bus's reference
        // tag, so a room holds the reference exactly when its memory equals this image.
        const RoomImage reference = FakeRoomImage(FakeVenueBus::kReferenceTag);
        std::ofstream(Path("hall.DataFile"), std::ios::binary)
            .write(reinterpret_cast<const char*>(reference.live.data()),
                   static_cast<std::streamsize>(reference.live.size()));
        // A comma goes before every entry but the first; R1 becomes {"name": "R1", "area": "1F",
        // "port": "L1", "id": 1, "reference": {"file": "hall.DataFile"}}.
        std::string rooms;
        for (const RoomRow& r : kRooms)
            rooms += std::string(rooms.empty() ? "" : ",") + R"({"name": ")" + r.name + R"(", "area": ")" + r.area +
                     R"(", "port": ")" + r.port + R"(", "id": )" + std::to_string(r.id) +
                     R"(, "reference": {"file": "hall.DataFile"}})";
        std::ofstream(Path("hall.json")) << R"({"format": "ktv-venue", "version": 1, "name": "Hall", "rooms": [)" +
                                                rooms + "]}";
        // Every room starts out answering; a test changes single rooms with Behave before it opens
        // the window.
        for (const RoomRow& r : kRooms) bus.Add(r.port, r.id, FakeRoom::Present);
    }
    // Release frees any slow room still waiting so workers can finish; deleting through the
    // QPointer does nothing if the window has already deleted itself.
    void TearDown() override {
        bus.Release();
        delete window.data();
    }

    std::string Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }
    // Re-adds the named room's port and ID with the new behaviour; a name not in kRooms changes
    // nothing.
    void Behave(const char* room, FakeRoom how) {
        for (const RoomRow& r : kRooms)
            if (std::string(r.name) == room) bus.Add(r.port, r.id, how);
    }
    // Each port asked for gets a fake line on the same bus, so all lines share one memory and one
    // record of what was sent.
    VenueLineFactory Lines() {
        return [this](const std::string& port) { return std::make_unique<CFakeVenueLine>(bus, port); };
    }
    // Opens hall.json with the fake lines and waits until the window is exposed, so that later
    // clicks land on it.
    void Open() {
        std::string error;
        window = CVenueWindow::Open(QString::fromStdString(Path("hall.json")), Lines(), &error);
        ASSERT_TRUE(window) << error;
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    }

    // Searches the model as the table shows it, after sorting and filtering, so rows follow the
    // current order; a room filtered out or unknown gives an invalid index.
    QModelIndex IndexOf(const char* room, int column = CVenueRoomModel::Name) const {
        const QAbstractItemModel* shown = window->Table()->model();
        for (int r = 0; r < shown->rowCount(); ++r)
            if (shown->index(r, CVenueRoomModel::Name).data().toString() == QString::fromUtf8(room))
                return shown->index(r, column);
        return QModelIndex();
    }
    QString Cell(const char* room, int column) const { return IndexOf(room, column).data().toString(); }
    // Scrolls first so that the row's rectangle lies inside the viewport when the click is made.
    void ClickRow(const char* room, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QModelIndex index = IndexOf(room);
        ASSERT_TRUE(index.isValid()) << room;
        window->Table()->scrollTo(index);
        QTest::mouseClick(window->Table()->viewport(), Qt::LeftButton, modifiers,
                          window->Table()->visualRect(index).center());
    }
    // The first click replaces the selection and each later one adds to it with Ctrl, as a user
    // picks several rows.
    void Select(std::initializer_list<const char*> rooms) {
        bool first = true;
        for (const char* room : rooms) {
            ClickRow(room, first ? Qt::NoModifier : Qt::ControlModifier);
            first = false;
        }
    }
    // Fails, naming the action's value, when its button is missing or disabled, since a click on
    // it would then prove nothing.
    void Click(CVenueWindow::Action action) {
        QWidget* button = window->ButtonOf(action);
        ASSERT_TRUE(button && button->isEnabled()) << action;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Answers the confirmation that opens with the next click, after checking its text.
    void AnswerQuestion(const QString& mustSay, bool yes) {
        // Registered before the click that opens the modal box; the box's text is kept in
        // `question` for later checks.
        WhenModalShows<QMessageBox>(window.data(), [this, mustSay, yes](QMessageBox* box) {
            question = box->text();
            EXPECT_TRUE(box->text().contains(mustSay)) << box->text().toStdString();
            QTest::mouseClick(box->button(yes ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
        });
    }
    // Polls until the window reports no run, failing after kRunTimeoutMs.
    void WaitForRun() {
        ASSERT_TRUE(WaitFor([this] { return !window->Running(); }, kRunTimeoutMs));
    }
    // Keyed by room name, so tests compare results without depending on their order.
    std::map<std::string, RoomOutcome> Outcomes() const {
        std::map<std::string, RoomOutcome> out;
        for (const RoomResult& r : window->LastResults()) out[r.room] = r.outcome;
        return out;
    }
    // The bus mutex is held because worker threads write the fake memory while the test reads it.
    bool HoldsReference(const char* port, int id) {
        std::lock_guard<std::mutex> hold(bus.mutex);
        return bus.memory[{port, id}].live == FakeRoomImage(FakeVenueBus::kReferenceTag).live;
    }

    QTemporaryDir dir;
    FakeVenueBus bus;
    // A QPointer because the window can delete itself on close, after which this reads null.
    QPointer<CVenueWindow> window;
    // The text of the last message box answered in a test.
    QString question;
};

TEST_F(VenueWindowTest, PushToClickedRoomsGivesEachItsResultAndRetryRepeatsExactlyTheFailedOnes) {
    // R1 and R5 differ from the reference, so a push writes them; R2 does not answer and R3
    // answers with failures.
    Behave("R1", FakeRoom::Differing);
    Behave("R2", FakeRoom::Absent);
    Behave("R3", FakeRoom::Failing);
    Behave("R5", FakeRoom::Differing);
    Open();
    Select({"R1", "R2", "R3", "R5"});
    // The confirmation names how many rooms the push covers, here the 4 clicked rows.
    AnswerQuestion(QStringLiteral("4 of the venue's rooms"), true);
    Click(CVenueWindow::Push);
    WaitForRun();

    using O = RoomOutcome;
    // R4 was not selected, so it has no result at all.
    EXPECT_EQ(Outcomes(),
              (std::map<std::string, O>{{"R1", O::Done}, {"R2", O::Absent}, {"R3", O::Failed}, {"R5", O::Done}}));
    EXPECT_TRUE(HoldsReference("L1", 1));
    EXPECT_TRUE(HoldsReference("L3", 1));
    // The bus records each write as "port id"; only R1 (L1 1) and R5 (L3 1) answered and were
    // written.
    const std::vector<std::string> first = bus.Sent();
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()), (std::set<std::string>{"L1 1", "L3 1"}))
        << "only the rooms that answered were written";
    // The status says it in words, with the reason; the last result names the operation.
    EXPECT_TRUE(Cell("R2", CVenueRoomModel::Status).startsWith(QStringLiteral("Offline")));
    EXPECT_TRUE(Cell("R3", CVenueRoomModel::Status).startsWith(QStringLiteral("Failed: ")));
    EXPECT_TRUE(Cell("R3", CVenueRoomModel::Status).contains(QStringLiteral("damaged frames")))
        << Cell("R3", CVenueRoomModel::Status).toStdString();
    EXPECT_EQ(Cell("R1", CVenueRoomModel::Result), QStringLiteral("push: done"));
    EXPECT_EQ(Cell("R4", CVenueRoomModel::Result), QString()) << "a room not selected is left alone";
    // A failed room's status cell carries a background colour.
    EXPECT_TRUE(IndexOf("R3", CVenueRoomModel::Status).data(Qt::BackgroundRole).isValid());
    // The live log has a line per room of the run.
    const QString log = window->Log()->toPlainText();
    for (const char* room : {"R1", "R2", "R3", "R5"}) EXPECT_TRUE(log.contains(QString::fromUtf8(room))) << room;
    EXPECT_FALSE(log.contains(QStringLiteral("R4")));
    // OK 2 is R1 and R5, offline 1 is R2 and failed 1 is R3.
    EXPECT_TRUE(window->RollUp()->text().startsWith(QStringLiteral("Venue: OK 2 · drift 0 · offline 1 · failed 1")))
        << window->RollUp()->text().toStdString();

    // The two that failed answer now; retry runs the push again on exactly those.
    Behave("R2", FakeRoom::Differing);
    Behave("R3", FakeRoom::Differing);
    // R4 is selected now, yet the retry below runs only R2 and R3.
    ClickRow("R4"); // the selection does not matter to a retry
    Click(CVenueWindow::Retry);
    WaitForRun();
    EXPECT_EQ(Outcomes(), (std::map<std::string, O>{{"R2", O::Done}, {"R3", O::Done}}));
    const std::vector<std::string> sent = bus.Sent();
    // Sends add up across runs: the first run's two writes plus L1 2 (R2) and L2 1 (R3); a size of
    // 4 shows that no room was written twice.
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()), (std::set<std::string>{"L1 1", "L3 1", "L1 2", "L2 1"}));
    EXPECT_EQ(sent.size(), 4u);
    // A retry where every room is done leaves nothing failed, so Retry turns off.
    EXPECT_FALSE(window->ActionOf(CVenueWindow::Retry)->isEnabled()) << "nothing left to retry";
    // OK 4 is R1, R2, R3 and R5; R4 still has no result.
    EXPECT_TRUE(window->RollUp()->text().startsWith(QStringLiteral("Venue: OK 4 · drift 0 · offline 0 · failed 0")));

    // Undo puts back what R1 held before its push; No to the question leaves it as it is.
    ClickRow("R1");
    // Answering No to the question means the undo never starts, so R1 still holds the reference.
    AnswerQuestion(QStringLiteral("1 of"), false);
    Click(CVenueWindow::Undo);
    EXPECT_FALSE(window->Running());
    EXPECT_TRUE(HoldsReference("L1", 1));
    // Answering Yes restores what R1 held before its push, the differing image, so R1 no longer
    // matches the reference.
    AnswerQuestion(QStringLiteral("1 of"), true);
    Click(CVenueWindow::Undo);
    WaitForRun();
    EXPECT_EQ(Outcomes(), (std::map<std::string, O>{{"R1", O::Done}}));
    EXPECT_FALSE(HoldsReference("L1", 1));
    EXPECT_EQ(Cell("R1", CVenueRoomModel::Result), QStringLiteral("undo: done"));
    // The undo clears R1's drift cell until the next comparison.
    EXPECT_EQ(Cell("R1", CVenueRoomModel::Drift), QString()) << "not compared since the undo";
}

TEST_F(VenueWindowTest, CancelDuringAPushLeavesTheRoomsNotDoneCancelledAndUnwritten) {
    Behave("R1", FakeRoom::Slow); // R2 waits behind it on the same line
    Behave("R4", FakeRoom::Slow);
    Open();
    ClickRow("R1");
    // Ctrl+A in the focused table selects all five rooms, so the question says "5 of".
    QTest::keyClick(window->Table(), Qt::Key_A, Qt::ControlModifier);
    AnswerQuestion(QStringLiteral("5 of"), true);
    Click(CVenueWindow::Push);
    // Waits until both slow rooms, R1 on L1 and R4 on L2, are blocked in their lines, so the run
    // is in the middle when it is cancelled.
    ASSERT_TRUE(WaitFor([this] { return bus.SlowWaiting() == 2; }, kRunTimeoutMs));
    EXPECT_TRUE(window->Running());
    EXPECT_FALSE(window->ActionOf(CVenueWindow::Push)->isEnabled()) << "one run at a time";
    EXPECT_EQ(Cell("R1", CVenueRoomModel::Status), QStringLiteral("Working"));
    // Cancel clicked while both slow rooms are still blocked.
    QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
    WaitForRun();

    using O = RoomOutcome;
    // R1, R2 and R4 must be cancelled; R3 and R5 may finish or not depending on timing, so the
    // loop below checks each room against its outcome instead of a fixed list.
    const auto outcomes = Outcomes();
    EXPECT_EQ(outcomes.at("R1"), O::Cancelled);
    EXPECT_EQ(outcomes.at("R2"), O::Cancelled);
    EXPECT_EQ(outcomes.at("R4"), O::Cancelled);
    // No room is reported done that does not hold its reference; the cancelled ones were not written.
    for (const RoomRow& r : kRooms) {
        // Called at once; tells whether this room's "port id" appears among the sends.
        const bool sent = [&] {
            const auto all = bus.Sent();
            return std::find(all.begin(), all.end(), std::string(r.port) + " " + std::to_string(r.id)) != all.end();
        }();
        if (outcomes.at(r.name) == O::Done) EXPECT_TRUE(HoldsReference(r.port, r.id)) << r.name;
        else EXPECT_FALSE(sent) << r.name;
    }
    EXPECT_TRUE(Cell("R2", CVenueRoomModel::Status).startsWith(QStringLiteral("Cancelled")));
    EXPECT_EQ(Cell("R1", CVenueRoomModel::Progress), QString()) << "no progress left behind";

    // The slow rooms are freed so that the retry can finish.
    bus.Release();
    Click(CVenueWindow::Retry);
    WaitForRun();
    for (const auto& [room, outcome] : Outcomes()) EXPECT_EQ(outcome, O::Done) << room;
    std::set<std::string> retried;
    for (const auto& [room, outcome] : Outcomes()) retried.insert(room);
    std::set<std::string> cancelled;
    for (const auto& [room, outcome] : outcomes)
        if (outcome != O::Done) cancelled.insert(room);
    // Retry ran exactly the rooms the cancelled run left not done, and each of them is now done.
    EXPECT_EQ(retried, cancelled);
}

TEST_F(VenueWindowTest, ClosingDuringARunCancelsWaitsForTheWorkerAndLogsTheCancelledRooms) {
    Behave("R3", FakeRoom::Slow);
    Open();
    ClickRow("R3");
    // F5 starts a run on the selected room from the keyboard.
    QTest::keyClick(window->Table(), Qt::Key_F5);
    // R3 is blocked in its line, so the window is closed in the middle of a run.
    ASSERT_TRUE(WaitFor([this] { return bus.SlowWaiting() == 1; }, kRunTimeoutMs));
    window->close();
    // The window stays until the frame in flight is over and the worker is back, then goes.
    ASSERT_TRUE(WaitFor([this] { return window.isNull(); }, kRunTimeoutMs));
    // The venue's log file is found through the venue path; it must hold an entry for R3 with
    // "cancelled".
    std::ifstream log(VenueLogPath(Path("hall.json")));
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(R"("room":"R3")"), std::string::npos) << text;
    EXPECT_NE(text.find("cancelled"), std::string::npos) << text;
}

TEST_F(VenueWindowTest, HeadersSortAndTheFilterMatchesNameAreaAndPort) {
    Open();
    // Room names in the order the table shows them, joined by spaces.
    auto shownNames = [this] {
        QStringList names;
        const QAbstractItemModel* shown = window->Table()->model();
        for (int r = 0; r < shown->rowCount(); ++r) names << shown->index(r, CVenueRoomModel::Name).data().toString();
        return names.join(QLatin1Char(' '));
    };
    QHeaderView* header = window->Table()->horizontalHeader();
    // Clicks the middle of a column's header section, in the header viewport's coordinates.
    auto clickHeader = [&](int column) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
    };
    EXPECT_EQ(shownNames(), QStringLiteral("R1 R2 R3 R4 R5"));
    // The first click on Name sorts ascending, matching the file order, and the second reverses
    // it.
    for (int click : {1, 2}) {
        clickHeader(CVenueRoomModel::Name);
        EXPECT_EQ(shownNames(), click == 1 ? QStringLiteral("R1 R2 R3 R4 R5") : QStringLiteral("R5 R4 R3 R2 R1"));
    }
    // Rooms within one area have no fixed order under this sort, so only the areas are checked.
    clickHeader(CVenueRoomModel::Area);
    auto shownAreas = [this] {
        QStringList areas;
        const QAbstractItemModel* shown = window->Table()->model();
        for (int r = 0; r < shown->rowCount(); ++r) areas << shown->index(r, CVenueRoomModel::Area).data().toString();
        return areas.join(QLatin1Char(' '));
    };
    EXPECT_EQ(shownAreas(), QStringLiteral("1F 1F 2F 2F 2F"));
    // Sorting by port breaks ties by ID: L1/1, L1/2, L2/1, L2/2, L3/1 is R1 to R5.
    clickHeader(CVenueRoomModel::Port);
    EXPECT_EQ(shownNames(), QStringLiteral("R1 R2 R3 R4 R5")) << "by port, then ID";

    // The filter ignores case ("2f" matches area 2F, "r5" matches R5) and also matches the port
    // ("L1"); text that matches no room shows no rows.
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"2f", "R3 R4 R5"}, {"L1", "R1 R2"}, {"r5", "R5"}, {"nothing", ""}};
    for (const auto& c : cases) {
        // Click, Ctrl+A and typing replace the filter's text; the table follows the typing without
        // Enter.
        QTest::mouseClick(window->FilterField(), Qt::LeftButton);
        QTest::keyClick(window->FilterField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(window->FilterField(), QString::fromUtf8(c.typed));
        EXPECT_EQ(shownNames(), QString::fromUtf8(c.shown)) << c.typed;
    }
}

TEST_F(VenueWindowTest, ShowDriftComparesTheSelectionAndListsValuesByTheReportsNames) {
    // Only R2 differs from the reference; R1 matches it.
    Behave("R2", FakeRoom::Differing);
    Open();
    Select({"R1", "R2"});
    Click(CVenueWindow::ShowDrift);
    WaitForRun();
    // A room that matches the reference shows "0" differences.
    EXPECT_EQ(Cell("R1", CVenueRoomModel::Drift), QStringLiteral("0"));
    EXPECT_NE(Cell("R2", CVenueRoomModel::Drift), QStringLiteral("0"));
    const QString tip = IndexOf("R2", CVenueRoomModel::Drift).data(Qt::ToolTipRole).toString();
    // The tooltip names the changed values by the names reports use, such as "MIC".
    EXPECT_TRUE(tip.contains(QStringLiteral("MIC"))) << tip.toStdString();
    EXPECT_TRUE(Cell("R2", CVenueRoomModel::Status).startsWith(QStringLiteral("Drift")));

    ASSERT_TRUE(window->DriftDialog());
    // The drift dialog's table is found by its object name.
    auto* table = window->DriftDialog()->findChild<QTableWidget*>(QStringLiteral("differences"));
    ASSERT_TRUE(table);
    ASSERT_GE(table->rowCount(), 1);
    // Every row is R2's; the reference's value beside the room's.
    for (int r = 0; r < table->rowCount(); ++r) EXPECT_EQ(table->item(r, 0)->text(), QStringLiteral("R2"));
    // Columns 4 and 5 set the reference's value beside the room's.
    EXPECT_EQ(table->horizontalHeaderItem(4)->text(), QStringLiteral("Reference"));
    EXPECT_EQ(table->horizontalHeaderItem(5)->text(), QStringLiteral("In the room"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("live"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("MIC"));
    EXPECT_NE(table->item(0, 4)->text(), table->item(0, 5)->text());
    // The roll-up also counts per area: in 1F, R1 is OK and R2 has drift.
    EXPECT_TRUE(window->RollUp()->text().contains(QStringLiteral("1F: OK 1 · drift 1 · offline 0 · failed 0")))
        << window->RollUp()->text().toStdString();
}

TEST_F(VenueWindowTest, EveryTextFollowsTheLanguage) {
    const struct {
        int chinese;
        const char* header;
        const char* button;
        const char* offline;
        const char* rollUp;
    } cases[] = {
        {1, "房间", "刷新状态", "离线：no answer", "全场：正常 4 · 有差异 0 · 离线 1 · 失败 0"},
        {0, "Room", "Refresh", "Offline: no answer", "Venue: OK 4 · drift 0 · offline 1 · failed 0"},
    };
    // R4 does not answer, which gives the offline status and count in each language.
    Behave("R4", FakeRoom::Absent);
    for (const auto& c : cases) {
        // The language is set before each Open, and each case deletes its window at the end so the
        // next opens a fresh one.
        g_bChinese = c.chinese;
        Open();
        EXPECT_EQ(window->Table()->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8(c.header));
        EXPECT_EQ(window->ActionOf(CVenueWindow::Refresh)->text(), QString::fromUtf8(c.button));
        Click(CVenueWindow::Refresh); // nothing selected: every room shown
        WaitForRun();
        EXPECT_EQ(Cell("R4", CVenueRoomModel::Status), QString::fromUtf8(c.offline));
        EXPECT_TRUE(window->RollUp()->text().startsWith(QString::fromUtf8(c.rollUp)))
            << window->RollUp()->text().toStdString();
        delete window.data();
    }
}

TEST_F(VenueWindowTest, ASecondRunOnAHeldVenueIsRefusedWithTheHoldersMessage) {
    Open();
    // A hold taker that refuses, giving a message and no hold; the window must show that message
    // and start nothing.
    window->SetHoldTaker([](const Venue&, std::string* message) -> std::unique_ptr<VenueHold> {
        *message = "Another editor or ktvctl is working on this venue (process 42)";
        return nullptr;
    });
    WhenModalShows<QMessageBox>(window.data(), [this](QMessageBox* box) {
        question = box->text();
        box->accept();
    });
    ClickRow("R1");
    Click(CVenueWindow::Refresh);
    // Refused before it starts: no run, no results and nothing sent.
    EXPECT_TRUE(question.contains(QStringLiteral("process 42")));
    EXPECT_FALSE(window->Running());
    EXPECT_TRUE(window->LastResults().empty());
    EXPECT_TRUE(bus.Sent().empty());
}

TEST_F(VenueWindowTest, TwoWindowsOnVenuesOfOneFolderRunOneAtATime) {
    Behave("R1", FakeRoom::Slow);
    Open();
    // The real hold taker locks the venue's folder; annex.json is a copy in the same folder, so
    // both venues share one hold.
    window->SetHoldTaker(TakeVenueHold);
    std::ifstream in(Path("hall.json"));
    std::ofstream(Path("annex.json")) << in.rdbuf();
    std::string error;
    std::unique_ptr<CVenueWindow> annex(
        CVenueWindow::Open(QString::fromStdString(Path("annex.json")), Lines(), &error));
    ASSERT_TRUE(annex) << error;
    // `annex` is owned by the unique_ptr, so the window must not delete itself on close.
    annex->setAttribute(Qt::WA_DeleteOnClose, false);
    annex->SetHoldTaker(TakeVenueHold);
    annex->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(annex.get()));

    ClickRow("R1");
    Click(CVenueWindow::Refresh);
    // The first window keeps its hold while R1 is blocked.
    ASSERT_TRUE(WaitFor([this] { return bus.SlowWaiting() == 1; }, kRunTimeoutMs));
    WhenModalShows<QMessageBox>(annex.get(), [this](QMessageBox* box) {
        question = box->text();
        box->accept();
    });
    QTest::mouseClick(annex->ButtonOf(CVenueWindow::Refresh), Qt::LeftButton);
    // The annex's refresh is refused, and the message says a venue in the same folder is running.
    EXPECT_TRUE(question.contains(QStringLiteral("same folder"))) << question.toStdString();
    EXPECT_FALSE(annex->Running());

    bus.Release();
    // Once the first run ends its hold is gone, and the annex's refresh with nothing selected runs
    // all five rooms without a question.
    WaitForRun();
    question.clear();
    QTest::mouseClick(annex->ButtonOf(CVenueWindow::Refresh), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !annex->Running(); }, kRunTimeoutMs));
    EXPECT_TRUE(question.isEmpty());
    EXPECT_EQ(annex->LastResults().size(), 5u);
}

#ifndef _WIN32
TEST_F(VenueWindowTest, AVenueHeldByAnotherProcessIsRefusedNamingItAndReleasedAfterARun) {
    Open();
    window->SetHoldTaker(TakeVenueHold);
    // A running process (the one that started the tests) holds the venue's folder.
    const std::string lockPath = Path(".venue.lock");
    // The lock file names a live process ID and an operation, so the folder counts as held by
    // another process.
    const std::string other = std::to_string(getppid()) + "\nvenue push\n";
    std::ofstream(lockPath) << other;
    WhenModalShows<QMessageBox>(window.data(), [this](QMessageBox* box) {
        question = box->text();
        box->accept();
    });
    ClickRow("R1");
    Click(CVenueWindow::Refresh);
    EXPECT_TRUE(question.contains(QStringLiteral("process %1").arg(getppid()))) << question.toStdString();
    EXPECT_FALSE(window->Running());
    std::ifstream kept(lockPath);
    // The refused run leaves the other process's lock file exactly as it was.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), other);

    // With the lock file gone, the next refresh takes the hold and gives it back when it ends.
    std::remove(lockPath.c_str());
    question.clear();
    Click(CVenueWindow::Refresh);
    WaitForRun();
    EXPECT_TRUE(question.isEmpty());
    // R1 is still selected, so this run has one result.
    EXPECT_EQ(window->LastResults().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(lockPath))) << "released after the run";
}
#endif

// A backup remembered by a run started in the venue's folder (a path relative to it) is found
// wherever the editor was started, and shown by its time.
TEST(VenueRoomModelTest, ABackupRememberedRelativeToTheVenuesFolderIsShownByItsTime) {
    QTemporaryDir dir;
    // The backup folder is made on disk so that it has a modification time to show.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("backups/L1/1")));
    Venue venue;
    venue.folder = dir.path().toStdString();
    venue.rooms.push_back(VenueRoom{"R1", "", "L1", 1, {}, ""});
    CVenueRoomModel model(venue);
    RoomMemory memory;
    // Stored relative to the venue's folder, with a leading "./".
    memory.lastBackup = "./backups/L1/1";
    model.SetMemory({{"R1", memory}});
    // The Backup cell shows the folder's modification time as "yyyy-MM-dd HH:mm"; the tooltip
    // keeps the path as it was remembered.
    const QString shown = model.index(0, CVenueRoomModel::Backup).data().toString();
    EXPECT_EQ(shown, QFileInfo(dir.filePath(QStringLiteral("backups/L1/1")))
                         .lastModified()
                         .toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    EXPECT_EQ(model.index(0, CVenueRoomModel::Backup).data(Qt::ToolTipRole).toString(),
              QStringLiteral("./backups/L1/1"));
}

// The main window's side: the shortcut opens a venue, and a room opens in the main window.
class VenueFromMainWindowTest : public SimViewTest {
protected:
    void SetUp() override {
        SimViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The simulated port answers as ID 1, and the venue manager gets fake lines on this bus.
        bus.Add(SIM_PORT_NAME, 1, FakeRoom::Present);
        view->Venues()->SetLineFactory(
            [this](const std::string& port) { return std::make_unique<CFakeVenueLine>(bus, port); });
    }
    void TearDown() override {
        // Slow rooms are freed before the main view is torn down.
        bus.Release();
        SimViewTest::TearDown();
    }
    // Writes the text to a file in the temporary folder and returns its path.
    QString Write(const char* name, const std::string& text) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        std::ofstream(path.toStdString()) << text;
        return path;
    }
    QTemporaryDir dir;
    FakeVenueBus bus;
};

TEST_F(VenueFromMainWindowTest, TheShortcutOpensTheChosenVenueAndABadFileGetsOnlyTheLoadersMessage) {
    // Room ID 0 is rejected by the loader, whose message points at "/rooms/0/id".
    const QString bad = Write("bad.json", R"({"format": "ktv-venue", "version": 1, "name": "X", "rooms": [
        {"name": "A", "port": "sim", "id": 0}]})");
    const QString good = Write("good.json", R"({"format": "ktv-venue", "version": 1, "name": "Good", "rooms": [
        {"name": "Room 1", "port": "sim", "id": 1}]})");
    QString chosen = bad;
    // The chooser returns whatever `chosen` holds when it is called, so the test can switch files
    // between presses.
    view->Venues()->SetFileChooser([&chosen] { return chosen; });
    // Ctrl+Shift+V opens the venue the chooser returns.
    QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_NE(notifier.messages[0].find("/rooms/0/id"), std::string::npos) << notifier.messages[0];
    EXPECT_TRUE(view->Venues()->Windows().empty());

    chosen = good;
    QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(view->Venues()->Windows().size(), 1u);
    EXPECT_TRUE(view->Venues()->Windows()[0]->isVisible());
    EXPECT_EQ(view->Venues()->Windows()[0]->VenueShown().name, "Good");
    // The good file adds no message to the one from the bad file.
    EXPECT_EQ(notifier.messages.size(), 1u);
    // The graph's menu names it too.
    std::unique_ptr<QMenu> menu(view->BuildGraphMenu(view.get()));
    bool listed = false;
    // The view still shows Chinese here, so the entry is matched by its Chinese text.
    for (QAction* action : menu->actions()) listed = listed || action->text() == QStringLiteral("场地…");
    EXPECT_TRUE(listed);
    // The language button speaks for the venue window too.
    CVenueWindow* venue = view->Venues()->Windows()[0];
    EXPECT_EQ(venue->ActionOf(CVenueWindow::Push)->text(), QStringLiteral("推送参考…"));
    // The language button switches the open venue window to English along with the main view.
    QTest::mouseClick(view->LanguageButton(), Qt::LeftButton);
    EXPECT_EQ(venue->ActionOf(CVenueWindow::Push)->text(), QStringLiteral("Push reference…"));
    EXPECT_EQ(venue->Table()->model()->headerData(CVenueRoomModel::Status, Qt::Horizontal).toString(),
              QStringLiteral("Status"));
}

TEST_F(VenueFromMainWindowTest, OpenInMainWindowLinksToTheRoomAfterTheUsualQuestion) {
    const QString path = Write("v.json", R"({"format": "ktv-venue", "version": 1, "name": "V", "rooms": [
        {"name": "Room 1", "port": "sim", "id": 1}]})");
    CVenueWindow* venue = view->Venues()->Open(path);
    ASSERT_TRUE(venue);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(venue));
    // An edit the processor never had: the main window asks first; Cancel keeps it unlinked.
    view->SetMasterVolume(CVexaView::MASTER_MIC, 3);
    ASSERT_TRUE(view->HasUnsentChanges());
    QString asked;
    // Rejecting the box is Cancel, so the room is not linked.
    WhenModalShows<QMessageBox>(view.get(), [&asked](QMessageBox* box) {
        asked = box->text();
        box->reject();
    });
    const QModelIndex row = venue->Table()->model()->index(0, 0);
    QTest::mouseClick(venue->Table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      venue->Table()->visualRect(row).center());
    QTest::mouseClick(venue->ButtonOf(CVenueWindow::OpenRoom), Qt::LeftButton);
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_FALSE(view->IsConnected());

    // Choosing the destructive button drops the unsent edit and lets the link go ahead.
    WhenModalShows<QMessageBox>(view.get(), [](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::DestructiveRole) QTest::mouseClick(b, Qt::LeftButton);
    });
    QTest::mouseClick(venue->ButtonOf(CVenueWindow::OpenRoom), Qt::LeftButton);
    // Linked to the room's port and ID, and the view is enabled again.
    ASSERT_TRUE(WaitFor([&] { return Linked() && view->isEnabled(); }, kLinkTimeoutMs));
    EXPECT_EQ(linkState.portName, SIM_PORT_NAME);
    EXPECT_EQ(linkState.deviceId, 1);
}

// End to end on the real line over the built-in simulated processor, which answers as ID 1 only
// and keeps what it was sent from one session to the next, as a processor does.
TEST(VenueWindowSimTest, RefreshBackupAndPushOverTheSimulatedProcessor) {
    g_bChinese = 0;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sim.json"));
    // The example data file serves as the reference for the room that answers.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KTV_SOURCE_DIR "/examples/demo.DataFile"),
                            dir.filePath(QStringLiteral("hall.DataFile"))));
    // "Here" is ID 1 with a reference; "Gone" is ID 2, which the simulated processor never
    // answers.
    std::ofstream(path.toStdString()) << R"({"format": "ktv-venue", "version": 1, "name": "Sim", "rooms": [
        {"name": "Here", "port": "sim", "id": 1, "reference": {"file": "hall.DataFile"}},
        {"name": "Gone", "port": "sim", "id": 2}]})";
    std::string error;
    std::unique_ptr<CVenueWindow> window(CVenueWindow::Open(
        path, [](const std::string& port) { return MakeQtVenueLine(port); }, &error));
    ASSERT_TRUE(window) << error;
    // The unique_ptr owns the window, so it must not delete itself on close.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto outcomes = [&window] {
        std::map<std::string, RoomOutcome> out;
        for (const RoomResult& r : window->LastResults()) out[r.room] = r.outcome;
        return out;
    };

    // A refresh with nothing selected covers every room.
    QTest::mouseClick(window->ButtonOf(CVenueWindow::Refresh), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !window->Running(); }, kRunTimeoutMs));
    EXPECT_EQ(outcomes(),
              (std::map<std::string, RoomOutcome>{{"Here", RoomOutcome::Done}, {"Gone", RoomOutcome::Absent}}));
    const QAbstractItemModel* shown = window->Table()->model();
    // A room that answered shows its live data; one that did not is offline.
    EXPECT_FALSE(shown->index(0, CVenueRoomModel::Live).data().toString().isEmpty());
    EXPECT_TRUE(shown->index(1, CVenueRoomModel::Status).data().toString().startsWith(QStringLiteral("Offline")));

    const QModelIndex here = shown->index(0, CVenueRoomModel::Name);
    QTest::mouseClick(window->Table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      window->Table()->visualRect(here).center());
    // A backup of the selected room; its result names the backup file, which must exist, and the
    // Backup cell is filled in.
    QTest::mouseClick(window->ButtonOf(CVenueWindow::Backup), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !window->Running(); }, kRunTimeoutMs));
    ASSERT_EQ(window->LastResults().size(), 1u);
    EXPECT_EQ(window->LastResults()[0].outcome, RoomOutcome::Done) << window->LastResults()[0].reason;
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(window->LastResults()[0].backup)));
    EXPECT_FALSE(shown->index(0, CVenueRoomModel::Backup).data().toString().isEmpty());

    // The push's read-back finds what was sent, and so does a drift check in a later run.
    WhenModalShows<QMessageBox>(
        window.get(), [](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); });
    // The push must read back what it sent to succeed.
    QTest::mouseClick(window->ButtonOf(CVenueWindow::Push), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !window->Running(); }, kRunTimeoutMs));
    ASSERT_EQ(window->LastResults().size(), 1u);
    EXPECT_EQ(window->LastResults()[0].outcome, RoomOutcome::Done) << window->LastResults()[0].reason;
    // LastResults still holds the push until the drift run replaces it, so the wait also checks
    // the operation.
    QTest::mouseClick(window->ButtonOf(CVenueWindow::ShowDrift), Qt::LeftButton);
    ASSERT_TRUE(
        WaitFor([&] { return !window->Running() && window->LastResults()[0].operation == VenueOperation::Drift; },
                kRunTimeoutMs));
    // On failure the number of differences found is shown.
    EXPECT_EQ(window->LastResults()[0].outcome, RoomOutcome::Done) << window->LastResults()[0].differences.size();
}

} // namespace
