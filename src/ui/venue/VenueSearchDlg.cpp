/*
 * Builds the search dialog and runs the whole search inside the Search slot. Each listed line is
 * handed to m_search, whose tick callback moves the bar and returns false once m_bCancel is set.
 * AddLine and RemoveLines edit the list of lines, and UpdateButtons works out every control's
 * enabled state again from m_bSearching and the list, so each change calls it. A search that finds
 * rooms stores them in m_found and accepts the dialog. A cancelled search, or one that finds
 * nothing, returns with the dialog still open.
 */
#include "ui/venue/VenueSearchDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/device/SimPort.h"
#include "core/model/DataDefine.h"
#include "core/model/Notifier.h"
#include "ui/dialogs/ConnectDlg.h"
#include "ui/venue/VenueWindowText.h"

namespace {
QString U(const BiText& text) { return QString::fromUtf8(text.Pick()); }
QString Q(const std::string& s) { return QString::fromStdString(s); }
} // namespace

// The default searcher forwards each line to SearchLineIds; SetSearcher can replace it before
// Search runs.
CVenueSearchDlg::CVenueSearchDlg(QWidget* parent, const std::vector<SerialPortRecord>& ports)
    : QDialog(parent), m_search([](const std::string& port, const std::function<bool(int)>& tick) {
          return SearchLineIds(port, tick);
      }) {
    setWindowTitle(U(VenueUi::kSearchTitle));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(U(VenueUi::kSearchLines), this));

    // The ports the connect dialog offers; a name typed in the box is taken as it stands.
    m_pPort = new QComboBox(this);
    m_pPort->setEditable(true);
    m_pPort->setInsertPolicy(QComboBox::NoInsert);
    m_pPort->setCompleter(nullptr);
    // The item data holds the port name that AddLine puts in the list; for real ports it equals
    // the shown text.
    for (const SerialPortRecord& port : ports) m_pPort->addItem(Q(port.portName), Q(port.portName));
    // The simulator entry shows translated text but carries SIM_PORT_NAME as its data, so the list
    // gets the port name rather than the words.
    m_pPort->addItem(U(CConnectDlg::kSimulatorText), QString::fromLatin1(SIM_PORT_NAME));
    m_pPort->setMinimumWidth(260);
    m_pAdd = new QPushButton(U(VenueUi::kAddLine), this);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(m_pPort, 1);
    portRow->addWidget(m_pAdd);
    layout->addLayout(portRow);

    m_pLines = new QListWidget(this);
    m_pLines->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pRemove = new QPushButton(U(VenueUi::kRemoveLine), this);
    auto* linesRow = new QHBoxLayout;
    linesRow->addWidget(m_pLines, 1);
    linesRow->addWidget(m_pRemove, 0, Qt::AlignTop);
    layout->addLayout(linesRow);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(U(VenueUi::kVenueName), this));
    m_pName = new QLineEdit(this);
    nameRow->addWidget(m_pName, 1);
    layout->addLayout(nameRow);

    m_pBar = new QProgressBar(this);
    m_pBar->setValue(0);
    layout->addWidget(m_pBar);
    m_pStatus = new QLabel(this);
    layout->addWidget(m_pStatus);

    m_pSearch = new QPushButton(U(VenueUi::kSearch), this);
    m_pCancel = new QPushButton(U(VenueUi::kCancel), this);
    // Enter in the port box adds the line; it must not start a search.
    for (QPushButton* b : {m_pAdd, m_pRemove, m_pSearch, m_pCancel}) b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pSearch);
    buttons->addWidget(m_pCancel);
    layout->addLayout(buttons);

    connect(m_pAdd, &QPushButton::clicked, this, &CVenueSearchDlg::AddLine);
    // Enter in the editable box's own line edit adds the line; with auto-default off on all
    // buttons it cannot press Search instead.
    connect(m_pPort->lineEdit(), &QLineEdit::returnPressed, this, &CVenueSearchDlg::AddLine);
    connect(m_pRemove, &QPushButton::clicked, this, &CVenueSearchDlg::RemoveLines);
    connect(m_pSearch, &QPushButton::clicked, this, &CVenueSearchDlg::Search);
    connect(m_pCancel, &QPushButton::clicked, this, &CVenueSearchDlg::reject);
    connect(m_pLines, &QListWidget::itemSelectionChanged, this, &CVenueSearchDlg::UpdateButtons);
    UpdateButtons();
}

void CVenueSearchDlg::AddLine() {
    const QString text = m_pPort->currentText().trimmed();
    if (text.isEmpty()) return;
    // An entry of the list by its shown name (the simulator's differs from its port name).
    const int listed = m_pPort->findText(text, Qt::MatchExactly);
    const QString port = listed >= 0 ? m_pPort->itemData(listed).toString() : text;
    // A port already in the list is not added again, so adding the same line twice leaves one
    // entry.
    if (m_pLines->findItems(port, Qt::MatchExactly).isEmpty()) m_pLines->addItem(port);
    UpdateButtons();
}

void CVenueSearchDlg::RemoveLines() {
    // Deleting the selected items removes them from the list widget.
    qDeleteAll(m_pLines->selectedItems());
    UpdateButtons();
}

// While searching, every input is disabled; otherwise Remove needs a selection and Search needs at
// least one line.
void CVenueSearchDlg::UpdateButtons() {
    m_pAdd->setEnabled(!m_bSearching);
    m_pPort->setEnabled(!m_bSearching);
    m_pName->setEnabled(!m_bSearching);
    m_pLines->setEnabled(!m_bSearching);
    m_pRemove->setEnabled(!m_bSearching && !m_pLines->selectedItems().isEmpty());
    m_pSearch->setEnabled(!m_bSearching && m_pLines->count() > 0);
}

void CVenueSearchDlg::reject() {
    // During a search, Cancel and closing only raise the flag: the next tick returns false, the
    // loop ends, and Search returns without accepting.
    if (m_bSearching) {
        m_bCancel = true;
        return;
    }
    QDialog::reject();
}

void CVenueSearchDlg::Search() {
    if (m_bSearching) return;
    if (m_pLines->count() == 0) {
        ShowMessage(VenueUi::kNoLines);
        return;
    }
    std::vector<std::string> ports;
    // The list texts are port names, not the shown names of the box entries.
    for (int i = 0; i < m_pLines->count(); ++i) ports.push_back(m_pLines->item(i)->text().toStdString());
    m_bSearching = true;
    m_bCancel = false;
    UpdateButtons();
    // The bar spans DEVICE_ID_COUNT positions per line; line i adds i * DEVICE_ID_COUNT to its
    // tick positions, so with 3 lines the bar runs once across all of them.
    m_pBar->setRange(0, static_cast<int>(ports.size()) * DEVICE_ID_COUNT);
    m_pBar->setValue(0);
    Venue venue;
    std::string lost;
    for (std::size_t i = 0; i < ports.size() && !m_bCancel; ++i) {
        m_pStatus->setText(
            U(VenueUi::kSearching).arg(Q(ports[i])).arg(static_cast<int>(i) + 1).arg(static_cast<int>(ports.size())));
        const int base = static_cast<int>(i) * DEVICE_ID_COUNT;
        // Returning false from the tick asks the searcher to stop this line.
        const LineSearch found = m_search(ports[i], [this, base](int position) {
            m_pBar->setValue(base + position);
            return !m_bCancel;
        });
        // A cancelled line ends the whole search.
        if (found.end == LineSearch::End::Cancelled) break;
        // A line lost mid-way may have answered far from all its IDs: none of them is taken.
        if (found.end == LineSearch::End::Lost)
            lost += (lost.empty() ? "" : "\n") + U(VenueUi::kLineLost).arg(Q(ports[i])).arg(found.lostAt).toStdString();
        else AddFoundRooms(venue, ports[i], found.ids);
    }
    m_bSearching = false;
    UpdateButtons();
    m_pStatus->clear();
    m_pBar->setValue(0);
    // A cancelled search drops everything found so far and leaves the dialog open for another try.
    if (m_bCancel) return;
    // Lost lines are reported even when other lines found rooms and the dialog goes on to accept.
    if (!lost.empty()) ShowMessage(lost);
    if (venue.rooms.empty()) {
        ShowMessage(VenueUi::kNothingFound);
        return;
    }
    // A blank name field leaves the venue's name empty.
    venue.name = m_pName->text().trimmed().toStdString();
    // m_found is written only here, just before accept.
    m_found = std::move(venue);
    accept();
}
