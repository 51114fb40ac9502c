#include "ui/dialogs/DataTranDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "core/device/LinkController.h"
#include "core/model/DataDefine.h"
#include "ui/controls/DialogKeys.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/DialogText.h"

namespace {
const BiText kTransmitting{"数据传输中!", "Transmitting Data!"};
const BiText kNothingArrives{"没有收到数据!", "No data received!"};
const BiText kDisconnect{"断开联机", "Disconnect"};
// The display grows by the button's row while it offers to disconnect.
constexpr int kStalledHeightDlu = 62;
} // namespace

CDataTranDlg::CDataTranDlg(QWidget* mainView, LinkState& link, CLinkController* controller)
    : CPopupDlg(mainView, kNavy, CFontStatic::STYLE_CENTRE | 0x01), m_link(link), m_pController(controller) {
    m_pText->SetText(CurrentText());
    m_timer.setInterval(kBlinkMs);
    connect(&m_timer, &QTimer::timeout, this, &CDataTranDlg::BlinkTick);
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(kStallMs);
    connect(&m_stallTimer, &QTimer::timeout, this, &CDataTranDlg::CheckStall);
    m_pDisconnect = new CXPButton(QString::fromUtf8(kDisconnect.zh), QString::fromUtf8(kDisconnect.en), this);
    m_pDisconnect->setGeometry(DluRect(64, 42, 60, 14));
    m_pDisconnect->hide();
    m_normalSize = size();
    connect(m_pDisconnect, &QAbstractButton::clicked, this, [this] {
        LeaveStall();
        if (m_pController) m_pController->DisconnectDevice();
        Release();
    });
}

QString CDataTranDlg::Text() const { return m_pText->GetText(); }
QColor CDataTranDlg::TextColour() const { return m_pText->GetTextColor(); }
QString CDataTranDlg::CurrentText() const {
    return QString::fromUtf8((m_bStalled ? kNothingArrives : kTransmitting).Pick());
}

void CDataTranDlg::ShowTransferDisplay(int mode) {
    m_pText->SetText(CurrentText());
    m_pDisconnect->ApplyLanguage();
    if (mode == TRANSFER_DISPLAY_CLOSE) {
        m_stallTimer.stop();
        LeaveStall();
        Release();
    } else if (mode == TRANSFER_DISPLAY_OPEN) {
        // A batch that reads the live program (the one after a connect, or a recall) has cleared
        // the linked flag; its arrival sets it again.
        if (m_pController && m_link.linked == 0) m_stallTimer.start();
        if (m_pMainView) m_pMainView->setEnabled(false);
        m_link.transferBusy = true;
        m_bBlink = true;
        m_pText->SetTextColor(kNavy);
        m_timer.start();
        if (m_pMainView) {
            // Over the main window, where the user looks.
            const QPoint origin = m_pMainView->window()->mapToGlobal(QPoint(0, 0));
            move(origin + DluRect(150, 100, 0, 0).topLeft());
        }
        show();
    }
}

void CDataTranDlg::CheckStall() {
    if (!m_pController || !m_pController->IsConnected() || m_link.linked != 0 || m_bStalled) return;
    m_bStalled = true;
    // The display is the view's child: the view must be enabled for its button to take a click,
    // and the user may as well reach the link button there.
    if (m_pMainView) m_pMainView->setEnabled(true);
    setFixedSize(width(), DluRect(0, 0, 0, kStalledHeightDlu).height());
    m_pText->SetText(CurrentText());
    m_pText->SetTextColor(kRed);
    m_pDisconnect->show();
    m_timer.start();
    show();
    raise();
}

void CDataTranDlg::LeaveStall() {
    if (!m_bStalled) return;
    m_bStalled = false;
    m_pDisconnect->hide();
    setFixedSize(m_normalSize);
    m_pText->SetText(CurrentText());
}

void CDataTranDlg::BlinkTick() {
    if (m_bStalled) {
        // Steady red until the program arrives after all or the link closes.
        if (m_pController && m_pController->IsConnected() && m_link.linked == 0) return;
        LeaveStall();
        if (!m_link.transferBusy) Release();
        else if (m_pMainView) m_pMainView->setEnabled(false); // the batch goes on
        return;
    }
    if (m_link.transferBusy) {
        const bool wasSet = m_bBlink;
        m_bBlink = !m_bBlink;
        m_pText->SetTextColor(wasSet ? kRed : kNavy);
        return;
    }
    Release();
}

void CDataTranDlg::Release() {
    m_link.transferBusy = false;
    if (m_pMainView) m_pMainView->setEnabled(true);
    // Nothing is left to blink; the next batch starts the timer again.
    m_timer.stop();
    hide();
}

void CDataTranDlg::closeEvent(QCloseEvent* event) { event->ignore(); }

void CDataTranDlg::keyPressEvent(QKeyEvent* event) {
    if (!TakeEnterAndEscape(this, event)) QDialog::keyPressEvent(event);
}
