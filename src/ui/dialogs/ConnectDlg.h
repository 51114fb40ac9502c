// The connect dialog: the serial port (or a serial device server's network address) and the
// device ID to connect with, and the search of the line for the IDs that answer. The choices are
// left in the controller's link state (portName, deviceId); the main view connects after OK. The
// last network addresses a processor answered on are kept in the settings and offered again
// beside the serial ports, whole: the user tells them apart by their ends.
#pragma once

#include "core/model/Language.h"

#include <QDialog>
#include <QTimer>

#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/SerialPortList.h"

class CLinkController;
class CXPButton;
class CFontStatic;
class CGradientProgressCtrl;
class QComboBox;
class QSettings;

class CConnectDlg : public QDialog {
    Q_OBJECT
public:
    using PortEnumerator = std::function<std::vector<SerialPortRecord>()>;

    // The entry that stands for the built-in simulated processor, and the one shown when the
    // machine has no port at all.
    static constexpr BiText kSimulatorText{"模拟设备", "Simulator"};
    static constexpr const char* kNullPort = "NULL";

    // How many network addresses are remembered, and where.
    static constexpr int kMaxNetworkAddresses = 5;
    static constexpr const char* kNetworkAddressKey = "Connect/NetworkAddresses";

    // enumerate: where the ports come from (the system's list unless given); settings: where the
    // network addresses are remembered (the editor's own store unless given; it must outlive the
    // dialog).
    explicit CConnectDlg(CLinkController& controller, QWidget* parent = nullptr, PortEnumerator enumerate = {},
                         QSettings* settings = nullptr);
    ~CConnectDlg() override;

    // Puts a well-formed network address first among the remembered ones; called once a
    // processor has answered on it (a link, or a search that found one), so an address that
    // failed never pushes out one that works. settings: the editor's own store unless given.
    static void RememberLinkedAddress(const std::string& portName, QSettings* settings = nullptr);

    // "Search ID": opens the port, queues one probe per ID and starts the 30 ms timer.
    void StartSearch();
    // One tick of the search timer.
    void SearchTick();
    bool IsSearching() const;

    // The port name of every entry of the port list, in list order.
    std::vector<std::string> PortEntryNames() const;
    QComboBox* PortList() const { return m_pPortList; }
    QComboBox* IdList() const { return m_pIdList; }
    CXPButton* OkButton() const { return m_pOk; }
    CXPButton* SearchButton() const { return m_pSearch; }
    CGradientProgressCtrl* Progress() const { return m_pProgress; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FillPortList(const std::vector<SerialPortRecord>& ports);
    void FillIdList();
    void ApplyLanguage();
    void FinishSearch();
    void StopSearch();
    // The port name from the port field: a listed entry gives its port name, typed text itself.
    void TakePortFromField();
    // The remembered network addresses, newest first.
    static QStringList NetworkAddresses(const QSettings& settings);
    // The popup as wide as its longest entry: addresses differ at their ends.
    void FitPopupToEntries();
    void UpdatePortTip();

    CLinkController& m_controller;
    QComboBox* m_pPortList;
    QComboBox* m_pIdList;
    CFontStatic* m_pPortLabel;
    CFontStatic* m_pIdLabel;
    CXPButton* m_pOk;
    CXPButton* m_pSearch;
    CGradientProgressCtrl* m_pProgress;
    QTimer m_searchTimer;
    std::unique_ptr<QSettings> m_pOwnedSettings;
    QSettings* m_pSettings;
};
