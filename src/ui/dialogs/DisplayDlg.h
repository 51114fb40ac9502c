// The transfer result popup: says for one second that a batch which read from the processor
// ("Up") or wrote to it ("Down") has finished. It never blocks the window.
#pragma once

#include "ui/dialogs/PopupDlg.h"
#include <QTimer>

class CDisplayDlg : public CPopupDlg {
    Q_OBJECT
public:
    static constexpr int kShowMs = 1000;

    explicit CDisplayDlg(QWidget* mainView);

    // down = 1: a batch that wrote to the processor, 0: one that read from it.
    void ShowTransferResult(int down);
    QString Text() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTimer m_hideTimer;
};
