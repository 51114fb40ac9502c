#include "view/MainFrame.h"

#include <QPainter>

#include "channels/KTV_Data.h"
#include "controls/SharedStyle.h"
#include "dialogs/DialogText.h"
#include "session/EditorSession.h"
#include "view/VexaView.h"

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
      m_pSession(std::make_unique<EditorSession>()) {
    setWindowTitle(QString::fromUtf8(APP_TITLE));
    auto* backdrop = new CBackdrop(this);
    setCentralWidget(backdrop);
    m_pView = new CVexaView(*m_pSession, backdrop);
    const QSize view = m_pView->size();
    m_pView->move((kWidth - view.width()) / 2, (kHeight - view.height()) / 2);
    setFixedSize(kWidth, kHeight);
    move(0, 0);
}

CKTV_Data& CMainFrame::Data() { return m_pSession->Data(); }

CMainFrame::~CMainFrame() {
    // The view and its link go before the container they point into.
    delete m_pView;
}
