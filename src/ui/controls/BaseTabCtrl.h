// A framed background area (a tab control that never shows a tab): filled with its background
// colour and edged with a three-dimensional border.
#pragma once

#include <QColor>
#include <QWidget>

class CBaseTabCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CBaseTabCtrl(QWidget* parent = nullptr);

    void SetBackgroundColor(const QColor& colour);
    QColor GetBackgroundColor() const;
    // 0 platform look, 1 owner-drawn tabs, 2 fully owner-drawn.
    void SetDrawMode(int mode);
    int GetDrawMode() const { return m_nDrawMode; }

    // The colour the border is derived from.
    virtual QColor TabColor() const;
    QColor LightEdge() const;
    QColor DarkEdge() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_back; // invalid: the palette's button face
    int m_nDrawMode = 0;
};
