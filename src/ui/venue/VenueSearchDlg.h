// A new venue from a search: the user lists the lines (a port from the list, or a typed device
// path, tcp://, rfc2217:// or sim) and names the venue; Search asks every ID on each line in turn,
// with the event loop running, a bar and Cancel. The dialog is accepted only when some processor
// answered; the venue found then holds a room per processor.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "core/venue/VenueFile.h"
#include "serial/SerialPortList.h"
#include "venue_qt/LineSearch.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

class CVenueSearchDlg : public QDialog {
    Q_OBJECT
public:
    using Searcher = std::function<LineSearch(const std::string& port, const std::function<bool(int)>& tick)>;

    CVenueSearchDlg(QWidget* parent, const std::vector<SerialPortRecord>& ports);

    // What searches a line (by default its own controller on the real port).
    void SetSearcher(Searcher search) { m_search = std::move(search); }

    // The rooms found (name left empty when the user gave none); valid once accepted.
    const Venue& Found() const { return m_found; }
    bool Searching() const { return m_bSearching; }

    QComboBox* PortBox() const { return m_pPort; }
    QListWidget* Lines() const { return m_pLines; }
    QLineEdit* NameField() const { return m_pName; }
    QPushButton* AddButton() const { return m_pAdd; }
    QPushButton* RemoveButton() const { return m_pRemove; }
    QPushButton* SearchButton() const { return m_pSearch; }
    QPushButton* CancelButton() const { return m_pCancel; }

    // Closing in mid-search cancels the search first.
    void reject() override;

private:
    void AddLine();
    void RemoveLines();
    void Search();
    void UpdateButtons();

    Searcher m_search;
    Venue m_found;
    bool m_bSearching = false;
    bool m_bCancel = false;
    QComboBox* m_pPort = nullptr;
    QListWidget* m_pLines = nullptr;
    QLineEdit* m_pName = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pRemove = nullptr;
    QPushButton* m_pSearch = nullptr;
    QPushButton* m_pCancel = nullptr;
    QProgressBar* m_pBar = nullptr;
    QLabel* m_pStatus = nullptr;
};
