// The transfer result popup: says for one second that a batch which read from the processor
// ("Up") or wrote to it ("Down") has finished. It never blocks the window.
#pragma once

struct LinkState;

#include "ui/dialogs/PopupDlg.h"
#include <QTimer>

class CDisplayDlg : public CPopupDlg {
    Q_OBJECT
public:
    static constexpr int kShowMs = 1000;

    // Showing a result ends `link`'s busy transfer.
    CDisplayDlg(QWidget* mainView, LinkState& link);

    // down = 1: a batch that wrote to the processor, 0: one that read from it.
    void ShowTransferResult(int down);
    QString Text() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    LinkState& m_link;
    QTimer m_hideTimer;
};
