#include "ui/view/MainFrame.h"

#include <QCloseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

#include <algorithm>

#include "core/channels/KTV_Data.h"
#include "ui/controls/SharedStyle.h"
#include "ui/dialogs/DialogText.h"
#include "ui/session/EditorSession.h"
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
      m_pSession(std::make_unique<EditorSession>()) {
    setWindowTitle(QString::fromUtf8(APP_TITLE));
    // No frame of its own: where the whole view fits, the scroll area is exactly as large as the
    // backdrop and shows no bar. It never takes the focus, so arrow keys stay with the controls.
    m_pScroll = new QScrollArea(this);
    m_pScroll->setFrameShape(QFrame::NoFrame);
    m_pScroll->setFocusPolicy(Qt::NoFocus);
    m_pScroll->setWidgetResizable(false);
    m_pBackdrop = new CBackdrop;
    m_pView = new CVexaView(*m_pSession, m_pBackdrop);
    m_pScroll->setWidget(m_pBackdrop);
    setCentralWidget(m_pScroll);
    FitToScreen();
}

CKTV_Data& CMainFrame::Data() { return m_pSession->Data(); }

CMainFrame::~CMainFrame() {
    // The view and its link go before the container they point into.
    delete m_pView;
}

void CMainFrame::FitToScreen() {
    const QScreen* screen = this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, kWidth, kHeight);
    // The title bar and borders the window system adds, once they are known (after the show).
    const QRect outer = frameGeometry(), inner = geometry();
    const QMargins frame = isVisible() ? QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                                  outer.right() - inner.right(), outer.bottom() - inner.bottom())
                                       : QMargins();
    const QSize room = available.size().shrunkBy(frame);
    // A bar in one direction takes room from the other, which may then need its own bar.
    const int bar = m_pScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pScroll);
    const QSize view = m_pView->size();
    const QSize content = QSize(kWidth, kHeight).boundedTo(room).expandedTo(view);
    m_pBackdrop->setFixedSize(content);
    m_pView->move((content.width() - view.width()) / 2, (content.height() - view.height()) / 2);
    QSize size = content;
    bool tall = content.height() > room.height();
    const bool wide = content.width() + (tall ? bar : 0) > room.width();
    if (wide) size.rheight() += bar;
    tall = size.height() > room.height();
    if (tall) size.rwidth() += bar;
    setFixedSize(size.boundedTo(room).expandedTo(QSize(1, 1)));
    if (!screen) return;
    if (!m_bPlaced) {
        move(available.topLeft());
        m_bPlaced = true;
        return;
    }
    // Later (shown again after a minimize, moved to another screen) the window stays where the
    // user put it, moved only as far as it takes to lie in the free area.
    const QSize whole = this->size().grownBy(frame);
    const QPoint at = pos();
    const QPoint inside(
        std::clamp(at.x(), available.left(), std::max(available.left(), available.right() + 1 - whole.width())),
        std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() + 1 - whole.height())));
    if (inside != at) move(inside);
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_bFollowsScreen && windowHandle()) {
        m_bFollowsScreen = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this] { FitToScreen(); });
    }
    FitToScreen();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!m_pView->ConfirmClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
