// A name field that can refuse double-byte (non-ASCII) characters: names are stored as single bytes.
#pragma once

#include <QLineEdit>

class CChEnEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CChEnEdit(QWidget* parent = nullptr);

    void AllowDoubleByte(bool allow);
    bool IsDoubleByteAllowed() const { return m_bAllowDoubleByte; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void StripRefused();

    bool m_bAllowDoubleByte = true;
};
