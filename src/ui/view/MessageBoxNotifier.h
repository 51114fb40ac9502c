// Shows the core's messages as message boxes over the main window.
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/model/Notifier.h"

class CMessageBoxNotifier : public CNotifier {
public:
    explicit CMessageBoxNotifier(QWidget* parent = nullptr) : m_pParent(parent) {}
    void SetParent(QWidget* parent) { m_pParent = parent; }
    void ShowMessage(const std::string& text) override;
    // Yes and No, with No the default: Enter never lets a doubtful file through.
    bool Ask(const std::string& question) override;

private:
    QPointer<QWidget> m_pParent;
};
