#include "ui/view/MessageBoxNotifier.h"

#include <QMessageBox>

#include "ui/dialogs/DialogText.h"

void CMessageBoxNotifier::ShowMessage(const std::string& text) {
    QMessageBox::information(m_pParent.data(), QString::fromUtf8(APP_TITLE), QString::fromStdString(text));
}
