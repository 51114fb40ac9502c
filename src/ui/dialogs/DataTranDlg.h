// The transfer display: a small modeless window that blinks "Transmitting Data!" while a transfer
// batch runs and keeps the main view disabled meanwhile. Its close box, Enter and Esc do nothing.
#pragma once

#include <QColor>
#include "dialogs/PopupDlg.h"
#include <QTimer>

class CDataTranDlg : public CPopupDlg {
    Q_OBJECT
public:
    static constexpr int kBlinkMs = 200;
    static constexpr QColor kNavy{0, 0, 128};
    static constexpr QColor kRed{255, 0, 0};

    // mainView: the window disabled while a batch runs (also the dialog's parent).
    explicit CDataTranDlg(QWidget* mainView);

    // TRANSFER_DISPLAY_OPEN shows and blinks, TRANSFER_DISPLAY_CLOSE hides; any other mode only
    // refreshes the text (the language may have changed).
    void ShowTransferDisplay(int mode);
    // One tick of the blink timer: blink while g_transferBusy, else give the view back and hide.
    void BlinkTick();

    QString Text() const;
    QColor TextColour() const;
    bool BlinkState() const { return m_bBlink; }
    bool IsBlinking() const { return m_timer.isActive(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}

private:
    void Release();

    QTimer m_timer;
    bool m_bBlink = true;
};
