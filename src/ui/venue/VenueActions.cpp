#include "ui/venue/VenueActions.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include "core/model/Notifier.h"
#include "core/presets/PresetFile.h"
#include "ui/venue/VenueHold.h"
#include "ui/venue/VenueSearchDlg.h"
#include "ui/venue/VenueWindowText.h"
#include "ui/view/VexaView.h"
#include "venue_qt/QtVenueLine.h"

namespace {
QString U(const BiText& text) { return QString::fromUtf8(text.Pick()); }
} // namespace

CVenueActions::CVenueActions(CVexaView& view)
    : QObject(&view), m_view(view), m_makeLine([](const std::string& port) { return MakeQtVenueLine(port); }),
      m_takeHold(TakeVenueHold) {
    m_pOpen = new QAction(&view);
    m_pOpen->setShortcut(Shortcut());
    m_pOpen->setShortcutContext(Qt::WindowShortcut);
    connect(m_pOpen, &QAction::triggered, this, &CVenueActions::ChooseAndOpen);
    view.addAction(m_pOpen);
    m_pNewFromSearch = new QAction(&view);
    connect(m_pNewFromSearch, &QAction::triggered, this, &CVenueActions::NewFromSearch);
    view.AddGraphMenuExtension([this](QMenu& menu) { AddToMenu(menu); });
    ApplyLanguage();
}

CVenueActions::~CVenueActions() {
    // Each window cancels its run and waits for it as it goes.
    for (const QPointer<CVenueWindow>& window : m_windows) delete window.data();
}

void CVenueActions::AddToMenu(QMenu& menu) {
    menu.addSeparator();
    menu.addAction(m_pOpen);
    menu.addAction(m_pNewFromSearch);
}

void CVenueActions::ApplyLanguage() {
    m_pOpen->setText(U(VenueUi::kVenueMenu));
    m_pNewFromSearch->setText(U(VenueUi::kSearchMenu));
    for (CVenueWindow* window : Windows()) window->ApplyLanguage();
}

std::vector<CVenueWindow*> CVenueActions::Windows() const {
    std::vector<CVenueWindow*> open;
    for (const QPointer<CVenueWindow>& window : m_windows)
        if (window) open.push_back(window.data());
    return open;
}

void CVenueActions::ChooseAndOpen() {
    const QString path = m_choose ? m_choose()
                                  : QFileDialog::getOpenFileName(m_view.window(), U(VenueUi::kOpenVenue), QString(),
                                                                 U(VenueUi::kVenueFiles));
    if (!path.isEmpty()) Open(path);
}

CVenueWindow* CVenueActions::Open(const QString& path) {
    const QString canonical = QFileInfo(path).absoluteFilePath();
    for (CVenueWindow* window : Windows())
        if (QFileInfo(QString::fromStdString(window->VenueShown().path)).absoluteFilePath() == canonical) {
            window->show();
            window->raise();
            window->activateWindow();
            return window;
        }
    std::string error;
    CVenueWindow* window = CVenueWindow::Open(path, m_makeLine, &error);
    if (!window) {
        ShowMessage(error);
        return nullptr;
    }
    window->SetRoomOpener([this](const VenueRoom& room) { m_view.LinkToRoom(room.port, room.id); });
    window->SetHoldTaker(m_takeHold);
    m_windows.erase(
        std::remove_if(m_windows.begin(), m_windows.end(), [](const QPointer<CVenueWindow>& w) { return w.isNull(); }),
        m_windows.end());
    m_windows.emplace_back(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void CVenueActions::NewFromSearch() {
    CVenueSearchDlg dialog(m_view.window(), EnumerateSerialPorts());
    if (dialog.exec() != QDialog::Accepted) return;
    Venue venue = dialog.Found();
    const QString suggested =
        (venue.name.empty() ? QStringLiteral("venue") : QString::fromStdString(venue.name)) + QStringLiteral(".json");
    const QString path = m_chooseSave ? m_chooseSave(suggested)
                                      : QFileDialog::getSaveFileName(m_view.window(), U(VenueUi::kSaveVenue), suggested,
                                                                     U(VenueUi::kVenueFiles), nullptr,
                                                                     QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return;
    if (QFileInfo::exists(path) &&
        !AskUser(U(VenueUi::kReplaceVenue).arg(QDir::toNativeSeparators(path)).toStdString()))
        return;
    if (venue.name.empty()) venue.name = QFileInfo(path).completeBaseName().toStdString();
    const std::string text = VenueText(venue);
    std::string reason;
    if (WriteFileAtomically(path.toStdString(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                            &reason) != PresetResult::Ok) {
        ShowMessage(U(VenueUi::kWriteFailed).toStdString() + reason);
        return;
    }
    Open(path);
}
