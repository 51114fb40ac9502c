// What the two transfer popups share: a small modeless window with the application's title on the
// panel colour, holding one centred line of large text.
#pragma once

#include <QColor>
#include <QDialog>

class CFontStatic;

class CPopupDlg : public QDialog {
    Q_OBJECT
protected:
    CPopupDlg(QWidget* mainView, const QColor& textColour, unsigned styleBits);

    QWidget* m_pMainView;
    CFontStatic* m_pText;
};
