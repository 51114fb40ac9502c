// The skinned push button of every dialog and of the main view. Its faces are painted (see
// PaintSkinButton); the lettering exists in both languages and follows the language flag.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <array>

class CXPButton : public QAbstractButton {
    Q_OBJECT
public:
    // Which face a redraw shows, chosen from the state alone.
    enum class Face { Normal, Hover, Pressed, Selected, Disabled, Cycle, CycleHover };
    struct FaceChoice {
        Face face = Face::Normal;
        bool on = false;
        int cycleState = 0;
        bool operator==(const FaceChoice&) const = default;
    };
    struct Lettering {
        QString zh;
        QString en;
    };

    explicit CXPButton(QWidget* parent = nullptr);
    CXPButton(const QString& zh, const QString& en, QWidget* parent = nullptr);

    // Lettering of the "off" faces and, when different, of the "on" faces (empty: the same).
    void SetLettering(const QString& zh, const QString& en);
    void SetOnLettering(const QString& zh, const QString& en);
    // false: the pressed faces equal the hover faces, so a press shows no change.
    void SetPressedLook(bool visible);
    void SetOnAccent(const QColor& accent);
    void SetOn(bool on);
    bool IsOn() const { return m_bOn; }
    // Redraws only on a change.
    void SetSelected(bool selected);
    bool IsSelected() const { return m_bSelected; }
    void SetCycleLetterings(const std::array<Lettering, 5>& faces);
    void SetCycleMode(bool on);
    bool IsCycleMode() const { return m_bCycleMode; }
    void SetCycleState(int state);
    int GetCycleState() const { return m_nCycleState; }
    void SetHandCursor(bool on);
    bool IsHovered() const { return m_bHovered; }
    bool IsPressedState() const { return m_bPressed; }

    FaceChoice CurrentFace() const;
    // The lettering the current face shows in the current language.
    QString CurrentText() const;
    // Re-reads the language flag.
    void ApplyLanguage() { update(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetHovered(bool hovered);

    Lettering m_off;
    Lettering m_on;
    std::array<Lettering, 5> m_cycle;
    QColor m_accent;
    bool m_bPressedLook = true;
    bool m_bHovered = false;
    bool m_bPressed = false;
    bool m_bOn = false;
    bool m_bSelected = false;
    bool m_bCycleMode = false;
    int m_nCycleState = 0;
    bool m_bHandCursor = true;
};
