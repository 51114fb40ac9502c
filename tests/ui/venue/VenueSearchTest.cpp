// A new venue from a search, driven from the graph's menu through the dialog as a person drives
// it, over the built-in simulated processor (it answers as ID 1 only) and a loopback line on which
// nothing answers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>
#include <sstream>

#include "core/model/Language.h"
#include "core/venue/VenueFile.h"
#include "ui/venue/VenueActions.h"
#include "ui/venue/VenueSearchDlg.h"
#include "ui/venue/VenueWindowText.h"
#include "ui/view/ViewTestSupport.h"

namespace {

class VenueSearchTest : public ShownViewTest {
protected:
    void SetUp() override {
        ShownViewTest::SetUp();
        // Stops here if the temporary folder could not be made, before any path inside it is used.
        ASSERT_TRUE(dir.isValid());
        target = dir.filePath(QStringLiteral("hall.json"));
        // The chooser stands in for the save dialog: it records each name it is offered and always
        // returns `target`, whatever was suggested.
        view->Venues()->SetSaveChooser([this](const QString& suggested) {
            offered.push_back(suggested);
            return target;
        });
    }

    // Opens the graph's menu and clicks the entry; `act` drives the dialog once it shows.
    void SearchFromMenu(std::function<void(CVenueSearchDlg*)> act) {
        // The menu is built fresh for this call and owned here, so it is deleted when the helper
        // returns.
        std::unique_ptr<QMenu> menu(view->BuildGraphMenu(view.get()));
        QAction* entry = nullptr;
        // The entry is matched by its text in the current language; if several entries matched,
        // the last one would be used.
        for (QAction* action : menu->actions())
            if (action->text() == QString::fromUtf8(VenueUi::kSearchMenu.Pick())) entry = action;
        ASSERT_TRUE(entry);
        // The menu must be shown and exposed before the click below, or the action's geometry
        // would point at nothing on screen.
        menu->popup(view->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
        bool acted = false;
        // The dialog is modal, so the click that opens it blocks until it closes; the handler is
        // registered first and runs `act` inside the dialog's own loop. `acted` records whether
        // the dialog appeared at all.
        WhenModalShows<CVenueSearchDlg>(view.get(), [&acted, act](CVenueSearchDlg* dialog) {
            acted = true;
            act(dialog);
        });
        QTest::mouseClick(menu.get(), Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
        EXPECT_TRUE(acted);
    }

    // Types a port into the editable combo and adds it to the dialog's list of lines with the Add
    // button.
    static void AddLine(CVenueSearchDlg* dialog, const QString& port) {
        // Over whatever the box shows first.
        QTest::keyClick(dialog->PortBox()->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog->PortBox()->lineEdit(), port);
        QTest::mouseClick(dialog->AddButton(), Qt::LeftButton);
    }

    // Returns the target file's whole contents as one string.
    std::string Text() const {
        std::ifstream in(target.toStdString());
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    QTemporaryDir dir;
    QString target;
    std::vector<QString> offered;
};

TEST_F(VenueSearchTest, TheSimulatedProcessorBecomesRoom1WrittenOverTheAskedFileAndOpened) {
    // The target already holds other text, so the test can show that a confirmed overwrite
    // replaces it; `answers = {true}` says yes to the one question expected.
    std::ofstream(target.toStdString()) << "kept";
    notifier.answers = {true};
    SearchFromMenu([](CVenueSearchDlg* dialog) {
        AddLine(dialog, QStringLiteral("sim"));
        QTest::keyClicks(dialog->NameField(), QStringLiteral("Hall"));
        QTest::mouseClick(dialog->SearchButton(), Qt::LeftButton);
        // If the search has already closed the dialog, nothing more is needed; otherwise Cancel
        // ends the modal loop so the test cannot hang.
        if (dialog->isVisible()) QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    // The name offered comes from the typed venue name, "Hall" giving "Hall.json", while the
    // chooser answered with "hall.json".
    EXPECT_EQ(offered, std::vector<QString>{QStringLiteral("Hall.json")});
    // The single question is the one about overwriting the existing file, and it names that file.
    ASSERT_EQ(notifier.questions.size(), 1u);
    EXPECT_NE(notifier.questions[0].find("hall.json"), std::string::npos) << notifier.questions[0];
    EXPECT_TRUE(notifier.messages.empty()) << notifier.messages[0];

    Venue venue;
    std::string error;
    // Reading the file back through the venue loader shows that "kept" was replaced by a valid
    // venue.
    ASSERT_TRUE(LoadVenue(target.toStdString(), &venue, &error)) << error;
    EXPECT_EQ(venue.name, "Hall");
    // The simulated processor answers as ID 1 only, so the search finds exactly one room, named
    // "Room 1" on "sim".
    ASSERT_EQ(venue.rooms.size(), 1u);
    EXPECT_EQ(venue.rooms[0].name, "Room 1");
    EXPECT_EQ(venue.rooms[0].port, "sim");
    EXPECT_EQ(venue.rooms[0].id, 1);

    // After the write, the venue opens in a window that shows the written file; both paths are
    // made absolute before they are compared.
    ASSERT_EQ(view->Venues()->Windows().size(), 1u);
    CVenueWindow* window = view->Venues()->Windows()[0];
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(QDir(QString::fromStdString(window->VenueShown().path)).absolutePath(), QDir(target).absolutePath());
}

TEST_F(VenueSearchTest, ALineWhereNothingAnswersWritesNothingAndSaysSo) {
    // A local server that accepts connections but never replies, so a search over it finds no
    // processor.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // The port is picked at listen time, so the line's text can only be built after `listen`
    // succeeds.
    const QString line = QStringLiteral("tcp://127.0.0.1:%1").arg(silent.serverPort());
    QStringList searched;
    bool stillOpen = false;
    SearchFromMenu([&](CVenueSearchDlg* dialog) {
        // The simulator added by mistake and taken off again: only the silent line is searched.
        AddLine(dialog, QStringLiteral("sim"));
        AddLine(dialog, line);
        QListWidget* lines = dialog->Lines();
        ASSERT_EQ(lines->count(), 2);
        // Clicking the first row selects the "sim" line and Remove takes it off; the list is read
        // afterwards to record what the search will cover.
        QTest::mouseClick(lines->viewport(), Qt::LeftButton, Qt::NoModifier,
                          lines->visualItemRect(lines->item(0)).center());
        QTest::mouseClick(dialog->RemoveButton(), Qt::LeftButton);
        for (int i = 0; i < lines->count(); ++i) searched << lines->item(i)->text();
        QTest::mouseClick(dialog->SearchButton(), Qt::LeftButton);
        // Read before Cancel: a search that found nothing must leave the dialog open.
        stillOpen = dialog->isVisible();
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(searched, QStringList{line});
    EXPECT_TRUE(stillOpen);
    // The user gets exactly one message, "nothing found"; no save is offered, nothing lands in the
    // folder and no venue window opens.
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], VenueUi::kNothingFound.Pick());
    EXPECT_TRUE(offered.empty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(view->Venues()->Windows().empty());
}

} // namespace
