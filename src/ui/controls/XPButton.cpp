#include "ui/controls/XPButton.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "core/model/Language.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/SkinPainter.h"

CXPButton::CXPButton(QWidget* parent) : QAbstractButton(parent), m_accent(SkinColour::kLampAmber) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
    setCursor(Qt::PointingHandCursor);
    setFont(MakeSansFont(13, 400));
}

CXPButton::CXPButton(const QString& zh, const QString& en, QWidget* parent) : CXPButton(parent) {
    SetLettering(zh, en);
}

void CXPButton::SetLettering(const QString& zh, const QString& en) {
    m_off = {zh, en};
    update();
}

void CXPButton::SetOnLettering(const QString& zh, const QString& en) {
    m_on = {zh, en};
    update();
}

void CXPButton::SetPressedLook(bool visible) {
    m_bPressedLook = visible;
    update();
}

void CXPButton::SetOnAccent(const QColor& accent) {
    m_accent = accent;
    update();
}

void CXPButton::SetOn(bool on) {
    m_bOn = on;
    update();
}

void CXPButton::SetSelected(bool selected) {
    if (selected == m_bSelected) return;
    m_bSelected = selected;
    update();
}

void CXPButton::SetCycleLetterings(const std::array<Lettering, 5>& faces) {
    m_cycle = faces;
    update();
}

void CXPButton::SetCycleMode(bool on) {
    m_bCycleMode = on;
    update();
}

void CXPButton::SetCycleState(int state) {
    // Foreign callers may pass anything; the faces exist for 0..4 only.
    m_nCycleState = state >= 0 && state <= 4 ? state : 0;
    update();
}

void CXPButton::SetHandCursor(bool on) {
    m_bHandCursor = on;
    if (on) setCursor(Qt::PointingHandCursor);
    else setCursor(Qt::ArrowCursor);
}

CXPButton::FaceChoice CXPButton::CurrentFace() const {
    FaceChoice choice;
    choice.on = m_bOn;
    if (m_bCycleMode) {
        choice.face = m_bHovered ? Face::CycleHover : Face::Cycle;
        choice.cycleState = m_nCycleState;
    } else if (!isEnabled()) {
        choice.face = Face::Disabled;
    } else if (m_bSelected) {
        choice.face = Face::Selected;
    } else if (!m_bHovered) {
        choice.face = Face::Normal;
    } else if (!m_bPressed) {
        choice.face = Face::Hover;
    } else {
        // A skin without a press look shows its hover face while pressed.
        choice.face = m_bPressedLook ? Face::Pressed : Face::Hover;
    }
    return choice;
}

QString CXPButton::CurrentText() const {
    const FaceChoice choice = CurrentFace();
    const Lettering* lettering = &m_off;
    if (choice.face == Face::Cycle || choice.face == Face::CycleHover)
        lettering = &m_cycle[static_cast<std::size_t>(choice.cycleState)];
    else if (m_bOn && !(m_on.zh.isEmpty() && m_on.en.isEmpty())) lettering = &m_on;
    return g_bChinese ? lettering->zh : lettering->en;
}

QSize CXPButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const QString text = CurrentText();
    return QSize(std::max(40, metrics.horizontalAdvance(text) + 16), std::max(22, metrics.height() + 8));
}

void CXPButton::paintEvent(QPaintEvent*) {
    const FaceChoice choice = CurrentFace();
    SkinFaceStyle style;
    style.on = choice.on;
    style.accent = m_accent;
    switch (choice.face) {
    case Face::Normal:
    case Face::Cycle: style.look = SkinLook::Normal; break;
    case Face::Hover:
    case Face::CycleHover: style.look = SkinLook::Hover; break;
    case Face::Pressed:
    case Face::Selected: style.look = SkinLook::Pressed; break;
    case Face::Disabled: style.look = SkinLook::Disabled; break;
    }
    QPainter painter(this);
    PaintSkinButton(painter, QRectF(rect()), CurrentText(), font(), style);
}

void CXPButton::SetHovered(bool hovered) {
    if (hovered == m_bHovered) return;
    m_bHovered = hovered;
    update();
}

void CXPButton::enterEvent(QEnterEvent* event) {
    SetHovered(true);
    QAbstractButton::enterEvent(event);
}

void CXPButton::leaveEvent(QEvent* event) {
    SetHovered(false);
    QAbstractButton::leaveEvent(event);
}

void CXPButton::mouseMoveEvent(QMouseEvent* event) {
    // The pointer counts as over the button only inside it (a held button may be dragged off).
    SetHovered(rect().contains(event->position().toPoint()));
    QAbstractButton::mouseMoveEvent(event);
}

void CXPButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isEnabled()) {
        m_bPressed = true;
        SetHovered(true);
        if (m_bCycleMode) m_nCycleState = (m_nCycleState + 1) % 5;
        update();
    }
    QAbstractButton::mousePressEvent(event);
}

void CXPButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_bPressed = false;
        update();
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void CXPButton::changeEvent(QEvent* event) {
    // A disabled button gets no release, so a press in progress ends here.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_bPressed = false;
        m_bHovered = false;
    }
    QAbstractButton::changeEvent(event);
}
