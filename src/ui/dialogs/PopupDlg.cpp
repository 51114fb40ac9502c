#include "ui/dialogs/PopupDlg.h"

#include "ui/controls/FontStatic.h"
#include "ui/controls/SharedStyle.h"
#include "ui/dialogs/DialogText.h"

namespace {
constexpr int kTextHeight = 20;
} // namespace

CPopupDlg::CPopupDlg(QWidget* mainView, const QColor& textColour, unsigned styleBits)
    : QDialog(mainView, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_pMainView(mainView) {
    setWindowTitle(QString::fromUtf8(APP_TITLE));
    setModal(false);
    SetPanelBackground(this);
    const QRect area = DluRect(0, 0, 187, 41);
    setFixedSize(area.size());

    m_pText = new CFontStatic(this);
    m_pText->setGeometry(area.adjusted(8, 8, -8, -8));
    m_pText->SetLabel(QString(), kTextHeight, textColour, styleBits);
}
