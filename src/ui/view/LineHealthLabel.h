// Beside the link button while a processor is linked: the round trip measured on the link's
// frames and the frames the line damaged or discarded, refreshed twice a second. The tooltip
// breaks the dropped frames down by reason. It is as wide as its text, in either language and with
// counts of many digits; where the room beside it is short, the lettering gets smaller rather
// than cut.
#pragma once

#include <QTimer>

#include <functional>

#include "core/link/LineHealth.h"
#include "ui/controls/FontStatic.h"

class CKTVCommand;

class CLineHealthLabel : public CFontStatic {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 500;
    static constexpr int kFontHeight = 12;
    static constexpr int kSmallestFontHeight = 9;

    // `linked` says whether a processor is linked now; the label shows only then.
    CLineHealthLabel(const CKTVCommand& link, std::function<bool()> linked, QWidget* parent = nullptr);

    // Where the label must end, in its parent's coordinates (the next control to its right);
    // without it the label is as wide as its text.
    void SetRightLimit(std::function<int()> right) { m_right = std::move(right); }

    // Shows or hides the label and takes the link's figures now (also in the language chosen now).
    void Refresh();
    const LineHealth& Shown() const { return m_shown; }

private:
    void FitToText();

    const CKTVCommand& m_link;
    std::function<bool()> m_linked;
    std::function<int()> m_right;
    QTimer m_timer;
    LineHealth m_shown;
};
