// A name field that can refuse double-byte (non-ASCII) characters: names are stored as single bytes.
#pragma once

#include <QLineEdit>

class CChEnEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CChEnEdit(QWidget* parent = nullptr);

    void AllowDoubleByte(bool allow);
    bool IsDoubleByteAllowed() const { return m_bAllowDoubleByte; }
    // At most n characters may be typed or pasted (0 = no limit). Unlike QLineEdit's own limit it
    // never cuts a text the program shows, such as a longer name the processor holds: such a text
    // can be shortened by the user but not lengthened.
    void SetTypedLimit(int n) { m_nTypedLimit = n; }
    int TypedLimit() const { return m_nTypedLimit; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void StripRefused();
    void EnforceTypedLimit(int lengthBefore);

    bool m_bAllowDoubleByte = true;
    int m_nTypedLimit = 0;
    QString m_lastText;      // the text shown now
    int m_nLengthBefore = 0; // the length before its last change
};
