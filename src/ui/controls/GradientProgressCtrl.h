// A progress bar filled with colour bands from a start colour to an end colour.
#pragma once

#include <QColor>
#include <QWidget>

class CGradientProgressCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CGradientProgressCtrl(QWidget* parent = nullptr);

    // Also moves the position to lower.
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    void SetPos(int pos);
    int GetPos() const { return m_nPos; }
    void SetStep(int step) { m_nStep = step; }
    void StepIt();
    void SetStartColor(const QColor& colour);
    void SetEndColor(const QColor& colour);
    void SetBkColor(const QColor& colour);
    void SetTextColor(const QColor& colour);
    void ShowPercent(bool show);
    void SetVertical(bool vertical);

    // Length in pixels the current position fills (0 when the bar shows empty).
    int FilledLength() const;
    QString PercentText() const;

    QSize sizeHint() const override { return QSize(125, 22); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool ShowsEmpty() const { return !(m_nPos > m_nLower) || m_nPos > m_nUpper; }

    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    int m_nStep = 10;
    QColor m_start{255, 0, 0};
    QColor m_end{0, 0, 255};
    QColor m_back; // invalid: the button-face colour of the palette
    QColor m_text{255, 255, 255};
    bool m_bPercent = false;
    bool m_bVertical = false;
};
