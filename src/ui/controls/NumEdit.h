// The one-line field beside a fader: it holds an integer position, shows it in engineering units
// by its display mode, and turns typed text back into a position.
#pragma once

#include <QLineEdit>
#include <QString>
#include <cstdint>

#include "core/model/ValueScale.h"

class CNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CNumEdit(QWidget* parent = nullptr, int controlId = 0);

    void SetControlId(int id) { m_nControlId = id; }
    int GetControlId() const { return m_nControlId; }

    void SetRange(int min, int max);
    int GetRangeMin() const { return m_nMin; }
    int GetRangeMax() const { return m_nMax; }
    void SetStep(double step);
    double GetStep() const { return m_dStep; }
    void SetOffset(double offset);
    double GetOffset() const { return m_dOffset; }
    void SetMode(ENumFormat mode, const QString& unit = QString());
    ENumFormat GetMode() const { return m_mode; }
    QString GetUnit() const { return m_strUnit; }
    // Range, step, offset, mode and unit of a scale of the core's table in one go.
    void SetScale(const ValueScale& scale);
    // Ignored when p lies outside the range.
    void SetPos(int p);
    // Converts pending typed text first (silently; an out-of-range value is ignored).
    int GetPos();
    bool IsModified() const { return m_bModified; }
    void SetModified(bool modified) { m_bModified = modified; }
    // Forgets the typed text no edit below owner has committed yet. Owners call it from their
    // destructor: destroying a shown window takes the focus away, and the commit that follows
    // would reach an owner whose own part is already destroyed.
    static void DropTypedText(const QWidget* owner);
    // At most n characters may be typed (0 = no limit). Unlike QLineEdit's own limit it never
    // cuts a value the edit shows itself, such as "-119.0dBu".
    void SetLimitText(int n) { m_nTypedLimit = n; }

    // The text the current mode shows for position p.
    QString FormatPos(int p) const;
    // The value position p stands for.
    double ValueAt(int p) const;
    // Shows pos again in the current language (the "OFF" texts follow the language flag).
    void Redisplay();

signals:
    // Sent synchronously after a committed entry, a wheel step or a spin step of the attached spin.
    void clicked(int controlId);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int m_nTypedLimit = 0;
    friend class CNumSpin;
    void Commit();
    // Converts text by the mode's rule. clamp: out-of-range results are clamped; otherwise they
    // make the conversion fail. Returns false when the mode has no rule or the text is not taken.
    bool Convert(const QString& text, bool clamp, int* p) const;
    void Notify() { emit clicked(m_nControlId); }

    int m_nControlId;
    int m_nPos = 0;
    ENumFormat m_mode = ENumFormat::DelayMs;
    int m_nMin = 0;
    int m_nMax = 0;
    bool m_bModified = false;
    double m_dStep = 0.0;
    double m_dOffset = 0.0;
    QString m_strUnit;
    std::int16_t m_nWheelAccumulator = 0;
};
