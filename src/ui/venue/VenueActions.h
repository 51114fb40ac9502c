// How the main window reaches venues: a keyboard shortcut and an entry of the graph's menu ask for
// a venue file and open its window; the command line opens one by name. Each venue window is a
// top-level window of its own; the main view owns them (they go, cancelled and waited for, with it)
// and links itself to a room when a venue window asks.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

#include "ui/venue/VenueWindow.h"

class CVexaView;
class QAction;
class QMenu;

class CVenueActions : public QObject {
    Q_OBJECT
public:
    static QKeySequence Shortcut() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V); }

    explicit CVenueActions(CVexaView& view);
    ~CVenueActions() override;

    // What makes the lines of a venue's rooms (by default the real ports).
    void SetLineFactory(VenueLineFactory makeLine) { m_makeLine = std::move(makeLine); }
    // What keeps a second run off a venue (by default its folder's lock and this editor's note).
    void SetHoldTaker(VenueHoldTaker take) { m_takeHold = std::move(take); }
    // Asks for the venue file; an empty name cancels. Replaceable (tests).
    void SetFileChooser(std::function<QString()> choose) { m_choose = std::move(choose); }
    // Asks where a new venue goes, given the name suggested; an empty name cancels. Replaceable (tests).
    void SetSaveChooser(std::function<QString(const QString&)> choose) { m_chooseSave = std::move(choose); }

    // Asks for a venue file, then opens it.
    void ChooseAndOpen();
    // Opens the venue file's window (or brings one already open on it to the front); a file that
    // cannot be used gets the loader's message and nothing else happens. Null then.
    CVenueWindow* Open(const QString& path);
    // Searches the lines the user lists, writes a venue of the processors found where the user
    // says (asking before it replaces a file) and opens it. Nothing found: nothing written.
    void NewFromSearch();
    void ApplyLanguage();
    QAction* OpenAction() const { return m_pOpen; }
    QAction* SearchAction() const { return m_pNewFromSearch; }
    std::vector<CVenueWindow*> Windows() const;

private:
    void AddToMenu(QMenu& menu);

    CVexaView& m_view;
    VenueLineFactory m_makeLine;
    VenueHoldTaker m_takeHold;
    std::function<QString()> m_choose;
    std::function<QString(const QString&)> m_chooseSave;
    QAction* m_pOpen = nullptr;
    QAction* m_pNewFromSearch = nullptr;
    std::vector<QPointer<CVenueWindow>> m_windows;
};
