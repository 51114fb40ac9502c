#include "ui/view/LineHealthLabel.h"

#include "core/link/KTVCommand.h"
#include "core/model/Language.h"
#include "ui/controls/SharedStyle.h"

namespace {

const QColor kColour(40, 40, 40);

} // namespace

CLineHealthLabel::CLineHealthLabel(const CKTVCommand& link, std::function<bool()> linked, QWidget* parent)
    : CFontStatic(parent), m_link(link), m_linked(std::move(linked)) {
    SetLabel(QString(), kFontHeight, kColour, CFontStatic::STYLE_LEFT);
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &CLineHealthLabel::Refresh);
    hide();
}

void CLineHealthLabel::Refresh() {
    const bool linked = m_linked && m_linked();
    if (!linked) {
        m_timer.stop();
        hide();
        return;
    }
    if (!m_timer.isActive()) m_timer.start();
    const ReceiveDiscards& d = m_link.Discards();
    m_shown = MeasureLineHealth(m_link.RoundTrip(), d);
    SetText(QString::fromStdString(LineHealthText(m_shown, true)));
    FitToText();
    const QString details =
        QString::fromUtf8(Tr("丢弃的帧：结束标志 %1，校验和 %2，超长 %3，地址 %4，不对应 %5，其他 %6",
                             "Frames dropped: end mark %1, checksum %2, over-long %3, address "
                             "%4, unmatched %5, other %6"))
            .arg(d.badEnd)
            .arg(d.badChecksum)
            .arg(d.overLong)
            .arg(d.wrongAddress)
            .arg(d.unmatched)
            .arg(d.unknown);
    setToolTip(QString::fromStdString(LineHealthText(m_shown)) + QLatin1Char('\n') + details);
    show();
}

void CLineHealthLabel::FitToText() {
    const int room = m_right ? m_right() - x() : QWIDGETSIZE_MAX;
    int height = kFontHeight;
    SetLabel(GetText(), height, kColour, CFontStatic::STYLE_LEFT);
    while (height > kSmallestFontHeight && sizeHint().width() > room)
        SetLabel(GetText(), --height, kColour, CFontStatic::STYLE_LEFT);
    resize(sizeHint().width(), this->height());
}
