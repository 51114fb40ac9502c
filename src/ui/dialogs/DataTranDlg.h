// The transfer display: a small modeless window that blinks "Transmitting Data!" while a transfer
// batch runs and keeps the main view disabled meanwhile. Its close box, Enter and Esc do nothing.
//
// The reads after a connect have no overall time-out: a processor that acknowledges but never
// delivers would leave an editor that looks linked and is not. So a display that opens for a read
// of the live program watches it: if the program has not arrived a few seconds later while the
// link is still open, the display comes back saying so, with a button that disconnects.
#pragma once

#include "ui/dialogs/PopupDlg.h"
#include <QColor>
#include <QTimer>

class CLinkController;
struct LinkState;
class CXPButton;

class CDataTranDlg : public CPopupDlg {
    Q_OBJECT
public:
    static constexpr int kBlinkMs = 200;
    static constexpr QColor kNavy{0, 0, 128};
    static constexpr QColor kRed{255, 0, 0};

    static constexpr int kStallMs = 4000;

    // mainView: the window disabled while a batch runs (also the dialog's parent). controller:
    // the link to watch for a live program that does not arrive (none: no watch).
    // Blinks while `link`'s transferBusy holds.
    CDataTranDlg(QWidget* mainView, LinkState& link, CLinkController* controller = nullptr);

    // TRANSFER_DISPLAY_OPEN shows and blinks, TRANSFER_DISPLAY_CLOSE hides; any other mode only
    // refreshes the text (the language may have changed).
    void ShowTransferDisplay(int mode);
    // One tick of the blink timer: blink while the transfer is busy, else give the view back and hide.
    void BlinkTick();
    // The watch's time is up: still connected without the live program, the display says so.
    void CheckStall();
    bool IsWatching() const { return m_stallTimer.isActive(); }
    bool IsStalled() const { return m_bStalled; }
    CXPButton* DisconnectButton() const { return m_pDisconnect; }

    QString Text() const;
    QColor TextColour() const;
    bool IsBlinking() const { return m_timer.isActive(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}

private:
    void Release();
    void LeaveStall();
    QString CurrentText() const;

    LinkState& m_link;
    CLinkController* m_pController;
    CXPButton* m_pDisconnect;
    QTimer m_timer;
    QTimer m_stallTimer;
    QSize m_normalSize;
    bool m_bBlink = true;
    bool m_bStalled = false;
};
