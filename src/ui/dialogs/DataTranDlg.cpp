#include "dialogs/DataTranDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "controls/DialogKeys.h"
#include "controls/FontStatic.h"
#include "controls/SharedStyle.h"
#include "device/LinkController.h"
#include "dialogs/DialogText.h"

namespace {
const BiText kTransmitting{"数据传输中!", "Transmitting Data!"};
}  // namespace

CDataTranDlg::CDataTranDlg(QWidget* mainView) : CPopupDlg(mainView, kNavy, CFontStatic::STYLE_CENTRE | 0x01) {
    m_pText->SetText(QString::fromUtf8(kTransmitting.Pick()));
    m_timer.setInterval(kBlinkMs);
    connect(&m_timer, &QTimer::timeout, this, &CDataTranDlg::BlinkTick);
}

QString CDataTranDlg::Text() const { return m_pText->GetText(); }
QColor CDataTranDlg::TextColour() const { return m_pText->GetTextColor(); }

void CDataTranDlg::ShowTransferDisplay(int mode) {
    m_pText->SetText(QString::fromUtf8(kTransmitting.Pick()));
    if (mode == TRANSFER_DISPLAY_CLOSE) {
        Release();
    } else if (mode == TRANSFER_DISPLAY_OPEN) {
        if (m_pMainView) m_pMainView->setEnabled(false);
        g_transferBusy = true;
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

void CDataTranDlg::BlinkTick() {
    if (g_transferBusy) {
        const bool wasSet = m_bBlink;
        m_bBlink = !m_bBlink;
        m_pText->SetTextColor(wasSet ? kRed : kNavy);
        return;
    }
    Release();
}

void CDataTranDlg::Release() {
    g_transferBusy = false;
    if (m_pMainView) m_pMainView->setEnabled(true);
    // Nothing is left to blink; the next batch starts the timer again.
    m_timer.stop();
    hide();
}

void CDataTranDlg::closeEvent(QCloseEvent* event) { event->ignore(); }

void CDataTranDlg::keyPressEvent(QKeyEvent* event) {
    if (!TakeEnterAndEscape(this, event)) QDialog::keyPressEvent(event);
}
