#include "dialogs/DisplayDlg.h"

#include <QCloseEvent>

#include "controls/FontStatic.h"
#include "controls/SharedStyle.h"
#include "device/LinkController.h"
#include "dialogs/DialogText.h"

namespace {
const BiText kDown{"下载文件成功!", "Down File Successful!"};
const BiText kUp{"上传文件成功!", "Up File Successful!"};
constexpr int kTextHeight = 20;
}  // namespace

CDisplayDlg::CDisplayDlg(QWidget* mainView)
    : QDialog(mainView, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_pMainView(mainView) {
    setWindowTitle(QString::fromUtf8(APP_TITLE));
    setModal(false);
    // Showing the result must not take the keyboard from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, g_brushPanel);
    setPalette(pal);
    const QRect area = DluRect(0, 0, 187, 41);
    setFixedSize(area.size());

    m_pText = new CFontStatic(this);
    m_pText->setGeometry(area.adjusted(8, 8, -8, -8));
    m_pText->SetLabel(QString(), kTextHeight, Qt::black, CFontStatic::STYLE_CENTRE);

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
    g_transferBusy = false;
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
