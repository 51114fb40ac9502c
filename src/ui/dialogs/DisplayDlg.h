// The transfer result popup: says for one second that a batch which read from the processor
// ("Up") or wrote to it ("Down") has finished. It never blocks the window.
#pragma once

#include <QDialog>
#include <QTimer>

class CFontStatic;

class CDisplayDlg : public QDialog {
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
    QWidget* m_pMainView;
    CFontStatic* m_pText;
    QTimer m_hideTimer;
};
