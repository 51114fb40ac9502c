#include "ui/view/MainFrame.h"

#include <QCloseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include "core/channels/KTV_Data.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/WindowFit.h"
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
    WindowFit::StyleScrollBars(*m_pScroll);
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
    // The title bar and borders the window system adds count, once they are known: some window
    // systems tell them only after the show, and the window is fitted again then.
    const QMargins frame = isVisible() ? WindowFit::FrameMargins(*this) : QMargins();
    m_fittedFrame = frame;
    const QSize room = available.size().shrunkBy(frame);
    // A bar in one direction takes room from the other, which may then need its own bar.
    const int bar = m_pScroll->verticalScrollBar()->sizeHint().width();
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
    // Later (shown again after a minimize, moved to another screen, the frame told) the window
    // stays where the user put it, moved only as far as it takes to lie in the free area.
    const QPoint inside = WindowFit::KeepInside(pos(), this->size().grownBy(frame), available);
    if (inside != pos()) move(inside);
}

bool CMainFrame::event(QEvent* event) {
    const bool done = QMainWindow::event(event);
    // The window system tells the frame with a move or a resize of the window it wraps.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible() &&
        WindowFit::FrameMargins(*this) != m_fittedFrame)
        FitToScreen();
    return done;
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
