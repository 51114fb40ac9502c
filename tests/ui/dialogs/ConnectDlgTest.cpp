// The connect dialog: which port it offers and preselects, the network addresses it remembers,
// the ID list, and the ID search on the built-in simulated line.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "core/channels/KTV_Data.h"
#include "core/device/SimPort.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/GradientProgressCtrl.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/ConnectDlg.h"
#include "ui/dialogs/DialogText.h"
#include "ui/dialogs/RecentFileList.h"
#include "ui/view/ViewTestSupport.h"

namespace {

// Builds a record whose device path is "/dev/" plus the name, so Port("ttyS0") gives "/dev/ttyS0".
// usb defaults to false, so only ports passed true count as USB adapters in the preselection
// rules.
SerialPortRecord Port(const char* name, bool usb = false) {
    SerialPortRecord r;
    r.portName = name;
    r.devicePath = std::string("/dev/") + name;
    r.bUsb = usb;
    return r;
}

// Each test gets its own EditorSession. The reference members are declared after session, so they
// bind to parts of a session that is already built.
class ConnectDlgTest : public testing::Test {
protected:
    // The editor's state, the test's own.
    EditorSession session;
    ParameterImage& image = session.Image();
    LinkState& linkState = session.Link();
    EditorViewState& viewState = session.View();
    // Chinese is the default language here, which is why TextsFollowTheLanguage expects the
    // Chinese texts in its first block.
    void SetUp() override { g_bChinese = 1; }

    // A controller on a simulated line with these processors; answers are read as the editor
    // reads them, from a posted call.
    void MakeController(const std::vector<int>& ids) {
        // Replaces any earlier controller. Call this before Open, because Open hands the dialog a
        // reference to *controller and only makes a controller (processor 1) when none exists.
        controller = std::make_unique<CLinkController>(data, viewState, nullptr, ids);
        controller->SetReadyReadHandler([this] {
            // The queued call makes OnReceive run on a later pass of the event loop, during
            // Pump(), not inside the ready-read notification itself.
            QMetaObject::invokeMethod(
                qApp, [this] { controller->OnReceive(); }, Qt::QueuedConnection);
        });
    }
    std::unique_ptr<CConnectDlg> Open(const std::vector<SerialPortRecord>& ports) {
        if (!controller) MakeController({1});
        // The lister lambda holds its own copy of ports, so the dialog gets the same list each
        // time it asks. Addresses are remembered in the test's own settings file.
        return std::make_unique<CConnectDlg>(
            *controller, nullptr, [ports] { return ports; }, &settings);
    }
    // Ticks the search as its timer would, until it ends.
    void RunSearch(CConnectDlg& dialog) {
        dialog.StartSearch();
        // The 2000-tick cap ends the loop even when a search never finishes, as on a port that
        // cannot open. Pump() after each tick lets the posted OnReceive read the answers.
        for (int i = 0; i < 2000 && dialog.IsSearching(); ++i) {
            dialog.SearchTick();
            Pump();
        }
    }
    QString Selected(const CConnectDlg& dialog) const {
        // An index of -1 means nothing is chosen and gives an empty string. Any other index is
        // looked up in PortEntryNames, whose order the test expects to match the combo's rows.
        const int i = dialog.PortList()->currentIndex();
        return i < 0 ? QString() : QString::fromStdString(dialog.PortEntryNames()[static_cast<std::size_t>(i)]);
    }

    CRecordingNotifier notifier;
    QTemporaryDir dir;
    // settings is declared after dir because its file path comes from dir; in the other order it
    // would read an unbuilt QTemporaryDir.
    QSettings settings{dir.filePath(QStringLiteral("editor.ini")), QSettings::IniFormat};
    CKTV_Data& data = session.Data();
    std::unique_ptr<CLinkController> controller;
};

TEST_F(ConnectDlgTest, PortListOffersThePortsAndPreselectsByTheRules) {
    struct Case {
        const char* name;
        std::vector<SerialPortRecord> ports;
        std::string before;
        std::vector<std::string> entries;
        std::string selected;
        std::string after;
    };
    // Each case gives the port name before opening, the expected entries, the selected entry and
    // the port name after opening. For example, before "COM1" selects COM1 and not COM10, whose
    // name merely starts with it. "TTYs0" matches ttyS0 and the port name is rewritten to "ttyS0".
    // When "NULL" matches no port, the first USB port (ttyUSB3) is chosen.
    const Case cases[] = {
        {"no port: the simulator", {}, "NULL", {"NULL", "sim"}, "sim", "sim"},
        {"whole name, not a prefix",
         {Port("COM1"), Port("COM3"), Port("COM10")},
         "COM1",
         {"COM1", "COM3", "COM10", "sim"},
         "COM1",
         "COM1"},
        {"any case", {Port("ttyS0"), Port("ttyUSB0", true)}, "TTYs0", {"ttyS0", "ttyUSB0", "sim"}, "ttyS0", "ttyS0"},
        {"first USB adapter",
         {Port("ttyS0"), Port("ttyUSB3", true), Port("ttyUSB4", true)},
         "NULL",
         {"ttyS0", "ttyUSB3", "ttyUSB4", "sim"},
         "ttyUSB3",
         "ttyUSB3"},
        {"else the first port", {Port("ttyS0"), Port("ttyS1")}, "COM7", {"ttyS0", "ttyS1", "sim"}, "ttyS0", "ttyS0"},
        {"nameless ports are left out", {Port(""), Port("ttyS4")}, "NULL", {"ttyS4", "sim"}, "ttyS4", "ttyS4"},
        {"the simulator chosen before", {Port("ttyUSB0", true)}, "sim", {"ttyUSB0", "sim"}, "sim", "sim"},
        {"a typed path is offered again",
         {Port("ttyS0")},
         "/dev/pts/7",
         {"ttyS0", "/dev/pts/7", "sim"},
         "/dev/pts/7",
         "/dev/pts/7"},
    };
    for (const Case& c : cases) {
        linkState.portName = c.before;
        // A fresh dialog for each case, because preselection happens when the dialog is built.
        auto dialog = Open(c.ports);
        EXPECT_EQ(dialog->PortEntryNames(), c.entries) << c.name;
        EXPECT_EQ(Selected(*dialog).toStdString(), c.selected) << c.name;
        // The dialog writes its choice back into linkState.portName while opening, not only on OK.
        EXPECT_EQ(linkState.portName, c.after) << c.name;
    }
    linkState.portName = "NULL";
    // With no ports and the name "NULL", the list is {"NULL", "sim"}. Row 1 therefore shows the
    // simulator's label, which follows the language, while its entry name stays "sim".
    for (int chinese : {0, 1}) {
        LanguageScope language(chinese);
        auto dialog = Open({});
        EXPECT_EQ(dialog->PortList()->itemText(1), QString::fromUtf8(chinese ? "模拟设备" : "Simulator"));
    }
}

TEST_F(ConnectDlgTest, ChoicesGoToThePortNameAndDeviceId) {
    // Clearing the table first leaves only the two IDs set below. The list is expected to show
    // just those two, with 17 current because deviceId is 17.
    std::fill(std::begin(linkState.deviceIdTable), std::end(linkState.deviceIdTable), 0);
    linkState.deviceIdTable[2] = 3;
    linkState.deviceIdTable[16] = 17;
    linkState.deviceId = 17;
    auto dialog = Open({Port("ttyS0"), Port("ttyS1")});
    ASSERT_EQ(dialog->IdList()->count(), 2);
    EXPECT_EQ(dialog->IdList()->currentText(), QStringLiteral("17"));

    dialog->IdList()->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, since Qt sends that only for user choices. The test
    // emits it itself, and the dialog writes the device ID on activation.
    emit dialog->IdList()->activated(0);
    EXPECT_EQ(linkState.deviceId, 3);
    dialog->PortList()->setCurrentIndex(1);
    emit dialog->PortList()->activated(1);
    EXPECT_EQ(linkState.portName, "ttyS1");

    // A path typed into the field is what OK connects to.
    dialog->PortList()->setEditText(QStringLiteral("/dev/pts/42"));
    // The typed text wins over the entry ttyS1 chosen just before.
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(linkState.portName, "/dev/pts/42");
}

// Addresses a processor answered on come back as entries of the list, newest first, the oldest
// falling off; what the port would not take is not kept. OK alone keeps nothing: the link that
// follows may fail.
TEST_F(ConnectDlgTest, LinkedNetworkAddressesAreRememberedBesideThePorts) {
    // Clears the field, types the text and presses OK, as a user would. linked=false stands for a
    // link that failed afterwards, so RememberLinkedAddress is not called and nothing may be
    // stored.
    auto type = [&](const QString& text, bool linked = true) {
        auto dialog = Open({Port("ttyS0")});
        QLineEdit* field = dialog->PortList()->lineEdit();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << text.toStdString();
        EXPECT_EQ(linkState.portName, text.toStdString());
        if (linked) CConnectDlg::RememberLinkedAddress(linkState.portName, &settings);
    };
    type(QStringLiteral("tcp://10.255.255.1:4001"), false);
    linkState.portName = "ttyS0";
    // The first address was accepted by OK but never linked, so after reopening only the port and
    // the simulator are listed.
    EXPECT_EQ(Open({Port("ttyS0")})->PortEntryNames(), (std::vector<std::string>{"ttyS0", "sim"}));

    type(QStringLiteral("rfc2217://127.0.0.1:4001"));
    type(QStringLiteral("tcp://box-2:4002"));
    type(QStringLiteral("tcp://no-port")); // malformed: the open will say so, nothing kept
    type(QStringLiteral("/dev/pts/9"));    // a path is no network address
    type(QStringLiteral("RFC2217://127.0.0.1:4001"));
    for (int port = 5001; port <= 5004; ++port) type(QStringLiteral("tcp://[::1]:%1").arg(port));
    type(QStringLiteral("tcp://box-2:4002"));

    // With the port name on a real port, no address is preselected or added because of the name,
    // so the entries between ttyS0 and "sim" are exactly the remembered ones.
    linkState.portName = "ttyS0";
    auto dialog = Open({Port("ttyS0")});
    EXPECT_EQ(dialog->PortEntryNames(),
              (std::vector<std::string>{"ttyS0", "tcp://box-2:4002", "tcp://[::1]:5004", "tcp://[::1]:5003",
                                        "tcp://[::1]:5002", "tcp://[::1]:5001", "sim"}));
    EXPECT_EQ(Selected(*dialog), QStringLiteral("ttyS0"));
    linkState.portName = "tcp://[::1]:5002";
    // A remembered address that equals the port name is preselected.
    EXPECT_EQ(Selected(*Open({Port("ttyS0")})), QStringLiteral("tcp://[::1]:5002"));
    linkState.portName = "NULL";
    EXPECT_EQ(Open({})->PortEntryNames(),
              (std::vector<std::string>{"NULL", "tcp://box-2:4002", "tcp://[::1]:5004", "tcp://[::1]:5003",
                                        "tcp://[::1]:5002", "tcp://[::1]:5001", "sim"}));
}

// Two addresses that differ only in their middle are told apart in the open list and in the
// tips.
TEST_F(ConnectDlgTest, NetworkAddressesShowWhole) {
    const QStringList addresses{QStringLiteral("tcp://10.255.255.1:4001"), QStringLiteral("tcp://127.0.0.1:4001"),
                                QStringLiteral("rfc2217://[fd00:1234:5678::7]:4001")};
    // Remembering in reverse leaves the newest first, so the list shows the addresses in the order
    // of the QStringList, at rows 1 to 3 after ttyS0.
    for (auto it = addresses.rbegin(); it != addresses.rend(); ++it)
        CConnectDlg::RememberLinkedAddress(it->toStdString(), &settings);
    linkState.portName = "ttyS0";
    auto dialog = Open({Port("ttyS0")});
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QComboBox* list = dialog->PortList();
    list->showPopup();
    QAbstractItemView* popup = list->view();
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }, 5000));
    for (int row = 1; row <= addresses.size(); ++row) {
        const QString text = addresses[row - 1];
        ASSERT_EQ(list->itemText(row), text);
        EXPECT_EQ(list->itemData(row, Qt::ToolTipRole).toString().toStdString(), text.toStdString());
        // The popup's viewport must be at least the text's width plus 8 pixels, so no address is
        // shortened with an ellipsis.
        EXPECT_GE(popup->viewport()->width(), popup->fontMetrics().horizontalAdvance(text) + 8) << text.toStdString();
    }
    list->hidePopup();
    // The narrow field's tip names what it holds, whole.
    list->setCurrentIndex(2);
    EXPECT_TRUE(list->toolTip().startsWith(addresses[1] + QLatin1Char('\n'))) << list->toolTip().toStdString();
}

// A network address is kept once a processor has answered on it: a search that found one, or a
// link (the view's part). One that cannot be opened, or where nothing answers, is not, and
// pushes no working one out.
TEST_F(ConnectDlgTest, OnlyAddressesAProcessorAnsweredOnAreRemembered) {
    MakeController({1});
    // The server's line, in memory: processor 4 behind every network address.
    CSimPort* line = nullptr;
    // Each real port this factory makes is a simulated line with processor 4. line points at the
    // latest one made, so its faults can be set while the controller holds it.
    controller->SetRealPortFactory([&line] {
        auto port = std::make_unique<CSimPort>(std::vector<int>{4});
        line = port.get();
        return std::unique_ptr<CPortBase>(std::move(port));
    });
    const auto search = [&](const char* address) {
        linkState.portName = address;
        auto dialog = Open({Port("ttyS0")});
        dialog->StartSearch();
        // Unlike RunSearch, this loop also stops once the link is closed, so a failed open ends it
        // early instead of ticking 2000 times.
        for (int i = 0; i < 2000 && dialog->IsSearching() && controller->Link().IsOpen(); ++i) {
            dialog->SearchTick();
            Pump();
        }
        // Closing the dialog ends any search still running.
        dialog->reject();
    };
    const auto remembered = [&] {
        linkState.portName = "ttyS0";
        return Open({Port("ttyS0")})->PortEntryNames();
    };
    search("tcp://hall:4001");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(remembered(), (std::vector<std::string>{"ttyS0", "tcp://hall:4001", "sim"}));

    // With the open error set, the open fails and the notifier reports it once.
    line->SetOpenError(2);
    search("tcp://10.255.255.1:4001");
    EXPECT_EQ(notifier.messages.size(), 1u);
    line->SetOpenError(0);
    line->Sim().Faults().silent = true;
    search("tcp://bar:4001");
    EXPECT_EQ(remembered(), (std::vector<std::string>{"ttyS0", "tcp://hall:4001", "sim"}));
}

class LinkedAddressTest : public SimViewTest {};

TEST_F(LinkedAddressTest, TheViewKeepsAnAddressOnceAProcessorAnsweredOnIt) {
    // The server's line, in memory: processor 1 behind every network address.
    auto owned = std::make_unique<CSimPort>(std::vector<int>{1});
    CSimPort& line = *owned;
    // The factory hands over the one port it owns. line keeps a reference so the test can still
    // set faults on it after the move.
    view->Controller().SetRealPortFactory([&owned] { return std::unique_ptr<CPortBase>(std::move(owned)); });
    // The view stores addresses through CRecentFileList::OpenStore, not the fixture's settings.
    // Removing the key first keeps entries from earlier runs out of the check.
    const std::unique_ptr<QSettings> ownedStore = CRecentFileList::OpenStore();
    QSettings& store = *ownedStore;
    const QString key = QString::fromLatin1(CConnectDlg::kNetworkAddressKey);
    store.remove(key);
    const auto kept = [&] {
        // sync() reloads what the view wrote through its own QSettings object before the value is
        // read back.
        store.sync();
        return store.value(key).toStringList();
    };
    const auto linkThrough = [&](const char* address) {
        // Stands in for the connect dialog: it sets the address and reports OK without showing
        // anything.
        view->SetConnectDialogRunner([this, address] {
            linkState.portName = address;
            return true;
        });
        QTest::mouseClick(view->LinkButton(), Qt::LeftButton);
    };

    line.SetOpenError(2);
    linkThrough("tcp://10.255.255.1:4001");
    EXPECT_FALSE(view->IsConnected());
    EXPECT_TRUE(kept().isEmpty());

    line.SetOpenError(0);
    linkThrough("tcp://hall:4001");
    // Waits until the link is up and the view is enabled again, so the address has been stored
    // before the check.
    ASSERT_TRUE(WaitFor([&] { return Linked() && view->isEnabled(); }, kLinkTimeoutMs));
    EXPECT_EQ(kept(), QStringList{QStringLiteral("tcp://hall:4001")});
    // A second click on the link button disconnects, so the next link starts from an unlinked
    // view.
    QTest::mouseClick(view->LinkButton(), Qt::LeftButton);
    ASSERT_FALSE(view->IsConnected());

    line.Sim().Faults().silent = true;
    linkThrough("tcp://bar:4001");
    ASSERT_TRUE(WaitFor([&] { return !view->IsConnected(); }, kLinkTimeoutMs));
    EXPECT_EQ(kept(), QStringList{QStringLiteral("tcp://hall:4001")});
}

TEST_F(ConnectDlgTest, SearchListsTheIdsThatAnswer) {
    struct Case {
        std::vector<int> line;
        std::vector<int> found;
    };
    const Case cases[] = {{{3, 17}, {3, 17}}, {{250}, {250}}};
    for (const Case& c : cases) {
        // Everything is reset for each case, because the previous search changed the ID table and
        // the device ID.
        image.Init();
        linkState.Reset();
        viewState.Reset();
        MakeController(c.line);
        linkState.portName = SIM_PORT_NAME;
        // 9 is on neither line, so after the search deviceId must be the first ID found.
        linkState.deviceId = 9;
        auto dialog = Open({});
        RunSearch(*dialog);
        ASSERT_FALSE(dialog->IsSearching());
        std::vector<int> listed;
        for (int i = 0; i < dialog->IdList()->count(); ++i) listed.push_back(dialog->IdList()->itemText(i).toInt());
        EXPECT_EQ(listed, c.found);
        EXPECT_EQ(linkState.deviceId, c.found.front());
        EXPECT_EQ(dialog->IdList()->currentIndex(), 0);
        EXPECT_TRUE(dialog->OkButton()->isEnabled());
        EXPECT_FALSE(dialog->Progress()->isVisibleTo(dialog.get()));
        // A search that has ended leaves OK enabled, the progress bar hidden and the port closed.
        EXPECT_FALSE(controller->Link().IsOpen());
    }
}

TEST_F(ConnectDlgTest, SearchOfASilentLineKeepsTheDeviceId) {
    MakeController({5});
    controller->SimPort().Sim().Faults().silent = true;
    linkState.portName = SIM_PORT_NAME;
    linkState.deviceId = 5;
    auto dialog = Open({});
    RunSearch(*dialog);
    ASSERT_FALSE(dialog->IsSearching());
    EXPECT_EQ(dialog->IdList()->count(), 0);
    // A search that finds nothing keeps the previous device ID rather than clearing it.
    EXPECT_EQ(linkState.deviceId, 5);
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
}

TEST_F(ConnectDlgTest, ClosingInMidSearchClosesThePortAndKeepsWhatWasFound) {
    MakeController({2, 200});
    linkState.portName = SIM_PORT_NAME;
    auto dialog = Open({});
    dialog->StartSearch();
    EXPECT_FALSE(dialog->OkButton()->isEnabled());
    EXPECT_TRUE(dialog->Progress()->isVisibleTo(dialog.get()));
    // Forty ticks are enough to find ID 2 but not 200. That is why the table holds 2 at index 1
    // while indexes 199 and 249 stay 0.
    for (int i = 0; i < 40; ++i) {
        dialog->SearchTick();
        Pump();
    }
    ASSERT_TRUE(dialog->IsSearching());
    dialog->reject();
    EXPECT_FALSE(dialog->IsSearching());
    EXPECT_FALSE(controller->Link().IsOpen());
    // Closing the dialog must leave no requests queued on the link.
    EXPECT_EQ(controller->Link().QueueCount(), 0);
    EXPECT_EQ(linkState.deviceIdTable[1], 2);
    EXPECT_EQ(linkState.deviceIdTable[199], 0);
    EXPECT_EQ(linkState.deviceIdTable[249], 0);
}

TEST_F(ConnectDlgTest, SearchOnAPortThatCannotOpenWaitsToBeClosed) {
    linkState.portName = "/nonexistent/ttyKTV";
    auto dialog = Open({});
    RunSearch(*dialog);
    // The failed open is reported once. The search then stays on, with OK disabled, until the
    // dialog is closed.
    EXPECT_EQ(notifier.messages.size(), 1u);
    EXPECT_TRUE(dialog->IsSearching());
    EXPECT_FALSE(dialog->OkButton()->isEnabled());
    dialog->reject();
    EXPECT_FALSE(dialog->IsSearching());
}

TEST_F(ConnectDlgTest, TextsFollowTheLanguage) {
    {
        auto dialog = Open({});
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("联机"));
        EXPECT_EQ(dialog->SearchButton()->CurrentText(), QString::fromUtf8("搜索ID"));
    }
    // English applies from here until this object goes out of scope.
    LanguageScope english(0);
    auto dialog = Open({});
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Link"));
    EXPECT_EQ(dialog->SearchButton()->CurrentText(), QStringLiteral("Search ID"));
    EXPECT_EQ(dialog->OkButton()->CurrentText(), QStringLiteral("OK"));
}

} // namespace
