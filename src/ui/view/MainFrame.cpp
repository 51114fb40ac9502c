#include "ui/view/MainFrame.h"

#include <QPainter>

#include "core/channels/KTV_Data.h"
#include "ui/controls/SharedStyle.h"
#include "ui/dialogs/DialogText.h"
#include "ui/view/VexaView.h"

namespace {

// The area around the main view.
class CBackdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), SkinColour::kPanel.darker(112));
    }
};

} // namespace

CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_pData(std::make_unique<CKTV_Data>()) {
    setWindowTitle(QString::fromUtf8(APP_TITLE));
    auto* backdrop = new CBackdrop(this);
    setCentralWidget(backdrop);
    m_pView = new CVexaView(*m_pData, backdrop);
    const QSize view = m_pView->size();
    m_pView->move((kWidth - view.width()) / 2, (kHeight - view.height()) / 2);
    setFixedSize(kWidth, kHeight);
    move(0, 0);
}

CMainFrame::~CMainFrame() {
    // The view and its link go before the container they point into.
    delete m_pView;
}
