#include "ui/dialogs/ConnectDlg.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QStyle>

#include <algorithm>

#include "core/device/LinkController.h"
#include "core/device/SimPort.h"
#include "core/link/IdSearch.h"
#include "core/link/KTVCommand.h"
#include "core/model/DataDefine.h"
#include "serial/QtNetworkPort.h"
#include "serial/QtSerialPort.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/GradientProgressCtrl.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/DialogText.h"
#include "ui/dialogs/RecentFileList.h"

namespace {

const BiText kPortLabel{"端口选择:", "Com Select:"};
const BiText kIdLabel{"设备ID:", "Device ID:"};
const BiText kSearch{"搜索ID", "Search ID"};
const BiText kPortTip{"串口名、设备路径，或网络上的串口服务器：tcp://主机:端口（原始 TCP）、rfc2217://主机:端口",
                      "A serial port, a device path, or a serial server on the network: tcp://HOST:PORT (raw "
                      "TCP), rfc2217://HOST:PORT"};

constexpr int kNameRole = Qt::UserRole;

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool SameName(const std::string& a, const std::string& b) {
    return QString::compare(Q(a), Q(b), Qt::CaseInsensitive) == 0;
}

// A name the user typed that no port list offers (a pseudo-terminal, a device node, a Windows
// port by its path such as \\.\COM10).
bool IsDevicePath(const std::string& name) {
    return name.find('/') != std::string::npos || CQtSerialPort::IsDevicePath(Q(name));
}

} // namespace

CConnectDlg::CConnectDlg(CLinkController& controller, QWidget* parent, PortEnumerator enumerate, QSettings* settings)
    : QDialog(parent), m_controller(controller) {
    if (!settings) {
        m_pOwnedSettings = CRecentFileList::OpenStore();
        settings = m_pOwnedSettings.get();
    }
    m_pSettings = settings;
    SetPanelBackground(this);
    setFixedSize(DluRect(0, 0, 165, 100).size());

    m_pPortLabel = new CFontStatic(this, true);
    m_pPortLabel->setGeometry(DluRect(6, 10, 70, 14));
    m_pPortLabel->SetWeight(400);
    m_pPortList = new QComboBox(this);
    m_pPortList->setGeometry(DluRect(80, 10, 75, 14));
    // A device path or a network address can be typed: neither is in any port list.
    m_pPortList->setEditable(true);
    m_pPortList->setInsertPolicy(QComboBox::NoInsert);
    m_pPortList->setFont(g_fontEdit);

    m_pIdLabel = new CFontStatic(this, true);
    m_pIdLabel->setGeometry(DluRect(6, 27, 70, 14));
    m_pIdLabel->SetWeight(400);
    m_pIdList = new QComboBox(this);
    m_pIdList->setGeometry(DluRect(80, 27, 75, 14));
    m_pIdList->setFont(g_fontEdit);
    m_pIdList->setMaxVisibleItems(12);

    m_pSearch = new CXPButton(this);
    m_pSearch->setGeometry(DluRect(57, 45, 50, 14));
    m_pProgress = new CGradientProgressCtrl(this);
    m_pProgress->setGeometry(DluRect(15, 63, 135, 12));
    m_pOk = new CXPButton(this);
    m_pOk->setGeometry(DluRect(57, 80, 50, 14));

    FillPortList(enumerate ? enumerate() : EnumerateSerialPorts());
    FillIdList();
    m_pProgress->SetRange(1, DEVICE_ID_COUNT);
    m_pProgress->SetPos(0);
    ApplyLanguage();

    connect(m_pPortList, &QComboBox::currentTextChanged, this, &CConnectDlg::UpdatePortTip);
    connect(m_pPortList, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QString name = m_pPortList->itemData(index, kNameRole).toString();
        if (!name.isEmpty()) m_controller.State().portName = name.toStdString();
    });
    connect(m_pIdList, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        bool ok = false;
        const int id = m_pIdList->itemText(index).toInt(&ok);
        if (ok) m_controller.State().deviceId = id;
    });
    connect(m_pSearch, &QAbstractButton::clicked, this, &CConnectDlg::StartSearch);
    connect(m_pOk, &QAbstractButton::clicked, this, &CConnectDlg::accept);

    m_searchTimer.setTimerType(Qt::PreciseTimer);
    m_searchTimer.setInterval(SEARCH_TICK_MS);
    connect(&m_searchTimer, &QTimer::timeout, this, &CConnectDlg::SearchTick);
}

CConnectDlg::~CConnectDlg() { StopSearch(); }

void CConnectDlg::ApplyLanguage() {
    setWindowTitle(QString::fromUtf8(DialogText::Link.Pick()));
    m_pPortLabel->SetText(QString::fromUtf8(kPortLabel.Pick()));
    m_pIdLabel->SetText(QString::fromUtf8(kIdLabel.Pick()));
    UpdatePortTip();
    m_pSearch->SetLettering(QString::fromUtf8(kSearch.zh), QString::fromUtf8(kSearch.en));
    m_pOk->SetLettering(QString::fromUtf8(DialogText::Ok.zh), QString::fromUtf8(DialogText::Ok.en));
}

void CConnectDlg::FillPortList(const std::vector<SerialPortRecord>& ports) {
    m_pPortList->clear();
    int firstUsb = -1;
    for (const SerialPortRecord& port : ports) {
        if (port.portName.empty()) continue;
        if (port.bUsb && firstUsb < 0) firstUsb = m_pPortList->count();
        m_pPortList->addItem(Q(port.portName), Q(port.portName));
    }
    const int realCount = m_pPortList->count();
    if (realCount == 0) m_pPortList->addItem(QString::fromLatin1(kNullPort), QString::fromLatin1(kNullPort));
    for (const QString& address : NetworkAddresses(*m_pSettings)) m_pPortList->addItem(address, address);
    m_pPortList->addItem(QString::fromUtf8(kSimulatorText.Pick()), QString::fromLatin1(SIM_PORT_NAME));

    // The port chosen before is kept when it is still there. It is looked up by its whole name:
    // a prefix match would show COM10 while the link still opens COM1.
    int chosen = -1;
    if (m_controller.State().portName != kNullPort) {
        for (int i = 0; i < m_pPortList->count(); ++i) {
            if (SameName(m_pPortList->itemData(i, kNameRole).toString().toStdString(), m_controller.State().portName)) {
                chosen = i;
                break;
            }
        }
    }
    if (chosen < 0 && IsDevicePath(m_controller.State().portName)) {
        // A path typed before: offered again, before the simulator.
        chosen = m_pPortList->count() - 1;
        m_pPortList->insertItem(chosen, Q(m_controller.State().portName), Q(m_controller.State().portName));
    }
    if (chosen < 0) {
        if (realCount == 0) chosen = m_pPortList->count() - 1; // the simulator
        else if (firstUsb >= 0) chosen = firstUsb;
        else chosen = 0;
    }
    // Spelled as the system spells it: device names differ by case here.
    m_controller.State().portName = m_pPortList->itemData(chosen, kNameRole).toString().toStdString();
    m_pPortList->setCurrentIndex(chosen);
    FitPopupToEntries();
}

void CConnectDlg::UpdatePortTip() {
    // The field is narrow: what it holds is read whole in its tip.
    const QString text = m_pPortList->currentText().trimmed();
    const QString tip = QString::fromUtf8(kPortTip.Pick());
    m_pPortList->setToolTip(text.isEmpty() ? tip : text + QStringLiteral("\n\n") + tip);
}

void CConnectDlg::FitPopupToEntries() {
    QAbstractItemView* popup = m_pPortList->view();
    popup->setTextElideMode(Qt::ElideNone);
    const QFontMetrics metrics(popup->font());
    int widest = 0;
    for (int i = 0; i < m_pPortList->count(); ++i) {
        const QString text = m_pPortList->itemText(i);
        m_pPortList->setItemData(i, text, Qt::ToolTipRole);
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    // Room for the item's margins and a scroll bar beside the text.
    const int margins = 4 * popup->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, popup) + 16;
    const int bar = popup->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, popup);
    popup->setMinimumWidth(widest + margins + bar);
}

void CConnectDlg::FillIdList() {
    m_pIdList->clear();
    int chosen = -1;
    for (int id : m_controller.State().FoundIds()) {
        if (id == m_controller.State().deviceId) chosen = m_pIdList->count();
        m_pIdList->addItem(QString::asprintf("%d", id));
    }
    m_pIdList->setCurrentIndex(chosen);
}

std::vector<std::string> CConnectDlg::PortEntryNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < m_pPortList->count(); ++i)
        names.push_back(m_pPortList->itemData(i, kNameRole).toString().toStdString());
    return names;
}

void CConnectDlg::TakePortFromField() {
    const QString typed = m_pPortList->currentText().trimmed();
    if (typed.isEmpty()) return;
    for (int i = 0; i < m_pPortList->count(); ++i) {
        if (m_pPortList->itemText(i) == typed) {
            m_controller.State().portName = m_pPortList->itemData(i, kNameRole).toString().toStdString();
            return;
        }
    }
    m_controller.State().portName = typed.toStdString();
}

bool CConnectDlg::IsSearching() const { return m_controller.IdSearch().IsSearching(); }

void CConnectDlg::StartSearch() {
    if (IsSearching()) return;
    TakePortFromField();
    // A port that cannot be opened has been reported; the dialog then waits to be closed.
    m_controller.IdSearch().Start(m_controller.State().portName, &m_controller);
    m_pProgress->SetRange(1, DEVICE_ID_COUNT);
    m_pProgress->SetPos(0);
    m_pProgress->show();
    m_pOk->setEnabled(false);
    m_searchTimer.start();
}

void CConnectDlg::SearchTick() {
    CIdSearch& search = m_controller.IdSearch();
    const ESearchTick result = search.Tick();
    if (result == ESearchTick::Probed) m_pProgress->SetPos(search.ProgressPosition());
    else if (result == ESearchTick::Finished) FinishSearch();
}

void CConnectDlg::FinishSearch() {
    m_searchTimer.stop();
    m_pProgress->hide();
    FillIdList();
    // The search has made the first ID found the current one; none found keeps the old ID.
    if (m_pIdList->count() > 0 && m_pIdList->currentIndex() < 0) m_pIdList->setCurrentIndex(0);
    if (m_pIdList->count() > 0) RememberLinkedAddress(m_controller.State().portName, m_pSettings);
    m_pOk->setEnabled(true);
}

void CConnectDlg::StopSearch() {
    m_searchTimer.stop();
    if (IsSearching()) m_controller.IdSearch().Cancel();
}

QStringList CConnectDlg::NetworkAddresses(const QSettings& settings) {
    QStringList kept;
    for (const QString& address : settings.value(QString::fromLatin1(kNetworkAddressKey)).toStringList()) {
        // Only what the port would take: a hand-edited store must not fill the list with junk.
        CQtNetworkPort::Address parsed;
        if (CQtNetworkPort::ParseName(address.toStdString(), &parsed) && !kept.contains(address, Qt::CaseInsensitive))
            kept.append(address);
        if (kept.size() == kMaxNetworkAddresses) break;
    }
    return kept;
}

void CConnectDlg::RememberLinkedAddress(const std::string& portName, QSettings* settings) {
    CQtNetworkPort::Address parsed;
    if (!CQtNetworkPort::ParseName(portName, &parsed)) return;
    std::unique_ptr<QSettings> own;
    if (!settings) {
        own = CRecentFileList::OpenStore();
        settings = own.get();
    }
    const QString address = Q(portName);
    QStringList addresses = NetworkAddresses(*settings);
    addresses.removeIf([&](const QString& a) { return a.compare(address, Qt::CaseInsensitive) == 0; });
    addresses.prepend(address);
    while (addresses.size() > kMaxNetworkAddresses) addresses.removeLast();
    settings->setValue(QString::fromLatin1(kNetworkAddressKey), addresses);
    settings->sync();
}

void CConnectDlg::accept() {
    if (IsSearching()) return;
    TakePortFromField();
    QDialog::accept();
}

void CConnectDlg::reject() {
    StopSearch();
    QDialog::reject();
}

void CConnectDlg::closeEvent(QCloseEvent* event) {
    StopSearch();
    QDialog::closeEvent(event);
}
