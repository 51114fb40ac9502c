// Beside the link button while a processor is linked: the round trip measured on the link's
// frames and the frames the line damaged or discarded, refreshed twice a second. The tooltip
// breaks the dropped frames down by reason.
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

    // `linked` says whether a processor is linked now; the label shows only then.
    CLineHealthLabel(const CKTVCommand& link, std::function<bool()> linked, QWidget* parent = nullptr);

    // Shows or hides the label and takes the link's figures now (also in the language chosen now).
    void Refresh();
    const LineHealth& Shown() const { return m_shown; }

private:
    const CKTVCommand& m_link;
    std::function<bool()> m_linked;
    QTimer m_timer;
    LineHealth m_shown;
};
