#include "ui/view/MessageBoxNotifier.h"

#include <QMessageBox>

#include "ui/dialogs/DialogText.h"

void CMessageBoxNotifier::ShowMessage(const std::string& text) {
    QMessageBox::information(m_pParent.data(), QString::fromUtf8(APP_TITLE), QString::fromStdString(text));
}

bool CMessageBoxNotifier::Ask(const std::string& question) {
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(APP_TITLE), QString::fromStdString(question),
                    QMessageBox::Yes | QMessageBox::No, m_pParent.data());
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
