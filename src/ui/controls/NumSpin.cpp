#include "ui/controls/NumSpin.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "core/model/Notifier.h"
#include "core/model/Scales.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/SkinPainter.h"

namespace {

const BiText kSetPosError{"设定Pos错误!", "Set Pos Error!"};

} // namespace

CNumSpin::CNumSpin(QWidget* parent, int controlId) : QWidget(parent), m_nControlId(controlId) {
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    m_repeat.setInterval(kRepeatPeriodMs);
    connect(&m_repeat, &QTimer::timeout, this, &CNumSpin::OnRepeatTimer);
    m_autoRepeat.setInterval(kAutoRepeatIntervalMs);
    connect(&m_autoRepeat, &QTimer::timeout, this, &CNumSpin::OnAutoRepeat);
}

void CNumSpin::SetBuddy(CNumEdit* buddy) { m_pBuddy = buddy; }
CNumEdit* CNumSpin::GetBuddy() const { return m_pBuddy.data(); }

void CNumSpin::GetRange32(int& min, int& max) const {
    min = m_nMin;
    max = m_nMax;
}

void CNumSpin::SetRange(int min, int max) {
    m_nMin = min;
    m_nMax = max;
    if (m_pBuddy) {
        m_pBuddy->SetRange(min, max);
        m_buddyMode = m_pBuddy->GetMode();
    }
}

int CNumSpin::GetPos() const { return m_pBuddy ? m_pBuddy->GetPos() : m_nPos; }

void CNumSpin::SetPos(int p) {
    if (p < m_nMin || p > m_nMax) {
        ShowMessage(kSetPosError);
        return;
    }
    m_nPos = p;
    if (m_pBuddy) m_pBuddy->SetPos(p);
}

bool CNumSpin::IsBuddyModified() const { return m_pBuddy && m_pBuddy->IsModified(); }

void CNumSpin::Step(int delta) {
    // Step from what the field shows: it may have taken a typed value since the last step.
    if (m_pBuddy) m_nPos = m_pBuddy->GetPos();
    int next;
    if (m_buddyMode == ENumFormat::Integer) next = NextGridHz(m_nPos, delta);
    else next = m_nPos + (delta > 0 ? 1 : -1);
    next = std::clamp(next, std::min(m_nMin, m_nMax), std::max(m_nMin, m_nMax));
    if (next != m_nPos) {
        m_nPos = next;
        m_bChanged = true;
    }
    if (m_pBuddy) m_pBuddy->SetPos(m_nPos);
    if (!m_bPressed) {
        // Keyboard steps are reported at once.
        m_bChanged = false;
        emit clicked(m_nControlId);
    }
}

void CNumSpin::OnRepeatTimer() {
    if (m_bChanged) {
        m_bChanged = false;
        emit clicked(m_nControlId);
    }
}

void CNumSpin::OnAutoRepeat() {
    if (!m_bPressed || m_nHeldDelta == 0) return;
    m_autoRepeat.setInterval(kAutoRepeatIntervalMs);
    Step(m_nHeldDelta);
}

void CNumSpin::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    m_bPressed = true;
    m_nHeldDelta = HalfAt(event->position());
    m_repeat.start();
    Step(m_nHeldDelta);
    m_autoRepeat.start(kAutoRepeatDelayMs);
    update();
}

void CNumSpin::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (!m_bPressed) return;
    m_bPressed = false;
    m_nHeldDelta = 0;
    m_repeat.stop();
    m_autoRepeat.stop();
    update();
    if (m_bChanged) {
        m_bChanged = false;
        emit clicked(m_nControlId);
    }
}

void CNumSpin::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        event->accept();
        if (!m_bPressed) Step(event->key() == Qt::Key_Up ? 1 : -1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CNumSpin::enterEvent(QEnterEvent* event) {
    m_nHoverHalf = HalfAt(event->position());
    update();
    QWidget::enterEvent(event);
}

void CNumSpin::leaveEvent(QEvent* event) {
    m_nHoverHalf = 0;
    update();
    QWidget::leaveEvent(event);
}

void CNumSpin::mouseMoveEvent(QMouseEvent* event) {
    const int half = HalfAt(event->position());
    if (half != m_nHoverHalf) {
        m_nHoverHalf = half;
        update();
    }
}

void CNumSpin::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal half = height() / 2.0;
    const QRectF halves[2] = {QRectF(0, 0, width(), half), QRectF(0, half, width(), height() - half)};
    for (int k = 0; k < 2; ++k) {
        const int delta = k == 0 ? 1 : -1;
        SkinFaceStyle style;
        if (!isEnabled()) style.look = SkinLook::Disabled;
        else if (m_bPressed && m_nHeldDelta == delta) style.look = SkinLook::Pressed;
        else if (m_nHoverHalf == delta) style.look = SkinLook::Hover;
        PaintSkinButton(painter, halves[k], QString(), QFont(), style);

        // Arrow glyph, a small filled triangle centred on the half.
        const QPointF c = halves[k].center() + SkinContentShift(style.look);
        const qreal w = std::max<qreal>(2.0, std::min(halves[k].width(), halves[k].height() * 1.6) * 0.22);
        QPainterPath arrow;
        if (delta > 0) {
            arrow.moveTo(c.x() - w, c.y() + w / 2);
            arrow.lineTo(c.x() + w, c.y() + w / 2);
            arrow.lineTo(c.x(), c.y() - w / 2);
        } else {
            arrow.moveTo(c.x() - w, c.y() - w / 2);
            arrow.lineTo(c.x() + w, c.y() - w / 2);
            arrow.lineTo(c.x(), c.y() + w / 2);
        }
        arrow.closeSubpath();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(arrow, SkinLetteringColour(style.look));
    }
}
