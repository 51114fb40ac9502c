// Up/down arrows that step a numeric edit (its buddy) or, without one, a position of their own.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "core/model/ValueScale.h"

class CNumEdit;

class CNumSpin : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRepeatPeriodMs = 400; // notifications while an arrow is held
    static constexpr int kAutoRepeatDelayMs = 500;
    static constexpr int kAutoRepeatIntervalMs = 100;

    explicit CNumSpin(QWidget* parent = nullptr, int controlId = 0);

    void SetControlId(int id) { m_nControlId = id; }
    int GetControlId() const { return m_nControlId; }

    virtual void SetBuddy(CNumEdit* buddy);
    virtual CNumEdit* GetBuddy() const;
    virtual void GetRange32(int& min, int& max) const;
    // Also gives the buddy this range and takes over its display mode.
    virtual void SetRange(int min, int max);
    // The buddy's position (the spin's own without a buddy).
    virtual int GetPos() const;
    // Outside the range: "Set Pos Error!" and nothing changes.
    virtual void SetPos(int p);
    virtual bool IsBuddyModified() const;

    // One arrow step: +1 up, -1 down (frequency edits step along the frequency grid).
    void Step(int delta);
    bool IsPressed() const { return m_bPressed; }

    QSize sizeHint() const override { return QSize(16, 22); }

signals:
    // Sent synchronously, like the buddy's own notification.
    void clicked(int controlId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void OnRepeatTimer();
    void OnAutoRepeat();
    int HalfAt(const QPointF& point) const { return point.y() < height() / 2.0 ? 1 : -1; }

    int m_nControlId;
    QPointer<CNumEdit> m_pBuddy;
    int m_nPos = 0;
    int m_nMin = 0;
    int m_nMax = 100;
    ENumFormat m_buddyMode = ENumFormat::DelayMs;
    bool m_bPressed = false;
    bool m_bChanged = false;
    int m_nHeldDelta = 0; // arrow held by the mouse: +1 / -1, 0 when none
    int m_nHoverHalf = 0; // arrow under the pointer: +1 / -1, 0 when none
    QTimer m_repeat;      // notifications while held
    QTimer m_autoRepeat;  // steps while held
};
