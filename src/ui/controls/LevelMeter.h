// An eight-segment level meter, segment 0 at the bottom, the top segment in yellow.
#pragma once

#include <QWidget>
#include <array>

class CLevelMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSegments = 8;

    explicit CLevelMeter(QWidget* parent = nullptr);

    // Divides the height into eight equal segments.
    void SetupGeometry();
    // Lights segments by the meter code; codes without a meaning leave the meter as it was.
    void SetLevel(int value);
    bool IsLit(int segment) const;
    int SegmentHeight() const { return m_nSegmentHeight; }
    QRect SegmentRect(int segment) const;

    QSize sizeHint() const override { return QSize(34, 50); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<bool, kSegments> m_lit{};
    int m_nSegmentHeight = 0;
};
