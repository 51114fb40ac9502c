#include "ui/dialogs/DisplayDlg.h"

#include <QCloseEvent>

#include "core/device/LinkController.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/SharedStyle.h"
#include "ui/dialogs/DialogText.h"

namespace {
const BiText kDown{"下载文件成功!", "Down File Successful!"};
const BiText kUp{"上传文件成功!", "Up File Successful!"};
} // namespace

CDisplayDlg::CDisplayDlg(QWidget* mainView, LinkState& link)
    : CPopupDlg(mainView, Qt::black, CFontStatic::STYLE_CENTRE), m_link(link) {
    // Showing the result must not take the keyboard from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);

    m_hideTimer.setSingleShot(true);
    // A coarse timer may fire 5 % early; the result is promised for a whole second.
    m_hideTimer.setTimerType(Qt::PreciseTimer);
    m_hideTimer.setInterval(kShowMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
}

QString CDisplayDlg::Text() const { return m_pText->GetText(); }

void CDisplayDlg::ShowTransferResult(int down) {
    m_pText->SetText(QString::fromUtf8((down ? kDown : kUp).Pick()));
    // The transfer display closes itself at its next tick.
    m_link.transferBusy = false;
    if (m_pMainView) {
        const QPoint origin = m_pMainView->window()->mapToGlobal(QPoint(0, 0));
        move(origin + DluRect(150, 100, 0, 0).topLeft());
    }
    show();
    // A second result within the second shows for a full second of its own.
    m_hideTimer.start();
}

void CDisplayDlg::closeEvent(QCloseEvent* event) {
    m_hideTimer.stop();
    QDialog::closeEvent(event);
}
