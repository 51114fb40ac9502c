/*
 * Edits a position between a minimum and a maximum as text on a value scale. The position is shown
 * through ScaleText, and Convert turns typed text back into a position using rules that depend on
 * the format mode. Text the user types sets a modified flag. Enter and leaving the field commit
 * that text with clamping and call Notify, while GetPos accepts it only when it lies inside the
 * range. Keystrokes are filtered to digits, minus, point and control characters, and the wheel
 * moves the position one step per notch.
 */
#include "ui/controls/NumEdit.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/model/Language.h"
#include "core/model/Scales.h"
#include "ui/controls/SharedStyle.h"

namespace {

bool IsOffText(const QString& text) {
    const QString t = text.trimmed();
    // True when the trimmed text equals the English or the Chinese off word.
    return t == QLatin1String(OFF_TEXT.en) || t == QString::fromUtf8(OFF_TEXT.zh);
}

// Leading number of the text, 0 when there is none (the rules of atof, independent of the locale).
double ReadDouble(const QString& text) {
    std::string s = text.trimmed().toStdString();
    // from_chars does not accept a leading plus, so it is removed; parsing stops at the first
    // character that cannot continue the number, so 12.5 dB reads as 12.5.
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    double value = 0.0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return s[0] == '-' ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    if (result.ec != std::errc() || std::isnan(value)) return 0.0;
    // An infinity parsed from the text is clamped to the largest finite double.
    return std::clamp(value, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}

// Leading integer of the text, 0 when there is none; far too large numbers saturate.
long long ReadInteger(const QString& text) {
    std::string s = text.trimmed().toStdString();
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    long long value = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return s[0] == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    // A decimal point ends the number: 12.7 reads as 12.
    return result.ec == std::errc() ? value : 0;
}

// Truncation of a value computed from typed decimals. The tiny nudge keeps a binary rounding error
// (29.8 * 10 = 297.99999...) from costing a whole step; it never changes a genuine fraction.
int TruncTyped(double v) {
    v += v >= 0 ? 1e-6 : -1e-6;
    // Values beyond the int range saturate instead of overflowing the cast.
    if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int ClampInt(long long v, int lo, int hi) {
    // The upper bound is applied first, then the lower one, so if lo exceeds hi the result is lo.
    if (v > hi) v = hi;
    if (v < lo) v = lo;
    return static_cast<int>(v);
}

bool IsDbMode(ENumFormat mode) {
    switch (mode) {
    case ENumFormat::DbPlain:
    case ENumFormat::DbuGate:
    case ENumFormat::Dbu:
    case ENumFormat::Db:
    case ENumFormat::DbWhole:
    case ENumFormat::DbOffAtMax: return true;
    default: return false;
    }
}

} // namespace

CNumEdit::CNumEdit(QWidget* parent, int controlId) : QLineEdit(parent), m_nControlId(controlId) {
    // Typed text is filtered key by key; an input method would bypass that filter.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // textEdited fires only for user edits, so the setText in Redisplay never marks the field
    // modified.
    connect(this, &QLineEdit::textEdited, this, [this] { m_bModified = true; });
    Redisplay();
}

void CNumEdit::SetRange(int min, int max) {
    m_nMin = min;
    m_nMax = max;
    // A new range resets the position to the minimum.
    m_nPos = min;
    setFont(g_fontEdit);
    Redisplay();
}

void CNumEdit::SetStep(double step) {
    m_dStep = step;
    Redisplay();
}

void CNumEdit::SetOffset(double offset) {
    m_dOffset = offset;
    Redisplay();
}

void CNumEdit::SetMode(ENumFormat mode, const QString& unit) {
    m_mode = mode;
    m_strUnit = unit;
    Redisplay();
}

void CNumEdit::SetScale(const ValueScale& scale) {
    m_mode = scale.format;
    m_strUnit = QString::fromUtf8(scale.unit);
    m_dStep = scale.step;
    m_dOffset = scale.offset;
    // SetRange redisplays once, after the whole scale is in place.
    SetRange(scale.min, scale.max);
}

void CNumEdit::SetPos(int p) {
    // An out-of-range position is ignored and the text stays unchanged.
    if (p < m_nMin || p > m_nMax) return;
    m_nPos = p;
    Redisplay();
}

int CNumEdit::GetPos() {
    if (m_bModified) {
        int p = m_nPos;
        // Typed text is taken without clamping. Unreadable or out-of-range text keeps the old
        // position, and the flag is cleared either way without redisplaying.
        if (Convert(text(), false, &p)) m_nPos = p;
        m_bModified = false;
    }
    return m_nPos;
}

void CNumEdit::DropTypedText(const QWidget* owner) {
    // findChildren searches all descendants, so every edit under the owner forgets its pending
    // typing; later GetPos and Commit calls then keep the stored position.
    for (CNumEdit* edit : owner->findChildren<CNumEdit*>()) edit->m_bModified = false;
}

void CNumEdit::Redisplay() { setText(FormatPos(m_nPos)); }

QString CNumEdit::FormatPos(int p) const {
    // The unit is held in a local std::string so that its c_str pointer stays valid during
    // ScaleText.
    const std::string unit = m_strUnit.toStdString();
    return QString::fromStdString(ScaleText({m_nMin, m_nMax, m_dStep, m_dOffset, m_mode, unit.c_str()}, p));
}

double CNumEdit::ValueAt(int p) const { return ScaleValue({m_nMin, m_nMax, m_dStep, m_dOffset, m_mode}, p); }

bool CNumEdit::Convert(const QString& text, bool clamp, int* p) const {
    auto finish = [this, clamp, p](long long v) {
        // Without clamping, an out-of-range value is rejected and *p is left untouched; with
        // clamping, the value is pulled into the range.
        if (!clamp && (v < m_nMin || v > m_nMax)) return false;
        *p = ClampInt(v, m_nMin, m_nMax);
        return true;
    };

    if (m_mode == ENumFormat::DelayMs) {
        const PiecewiseTime& time = DELAY_TIME;
        const double limit = ValueAt(m_nMax);
        const double x = ReadDouble(text);
        if (x < 0) return finish(m_nMin);
        if (x > limit) return finish(m_nMax);
        // The fine scale is in tenths of a millisecond, rounded to the nearest: 2.34 gives 23.4 +
        // 0.5 = 23.9, which truncates to 23 before fineFrom is subtracted.
        if (x <= time.coarseMs) return finish(TruncTyped(x / 0.1 + 0.5) - time.fineFrom);
        // Above coarseMs there is one position per whole millisecond, counted on from coarse.
        return finish(TruncTyped(x - time.coarseMs + time.coarse));
    }
    if (m_mode == ENumFormat::Integer) {
        if (IsOffText(text)) return false;
        return finish(ReadInteger(text));
    }
    if (m_mode == ENumFormat::Attack) {
        const PiecewiseTime& time = ATTACK_TIME;
        const double fineLow = time.fineFrom / 10.0, fineHigh = (time.fineFrom + time.coarse - 1) / 10.0;
        const int shift = time.coarse - time.coarseMs; // position = whole ms + shift
        double x = ReadDouble(text);
        if (x < fineLow) x = fineLow;
        if (x + shift > m_nMax) x = m_nMax - shift;
        // On the fine scale, the position counts tenths above fineLow.
        if (x >= fineLow && x <= fineHigh) return finish(TruncTyped((x - fineLow) / 0.1));
        // On the coarse scale, the position is the whole milliseconds, with the fraction dropped,
        // plus shift.
        if (x >= time.coarseMs && x <= ValueAt(m_nMax)) return finish(static_cast<long long>(x) + shift);
        return finish(m_nPos); // between the two scales: unchanged
    }
    if (m_mode == ENumFormat::Octave) {
        if (m_dStep == 0.0) return false;
        const double low = ValueAt(m_nMin);
        double x = ReadDouble(text);
        if (x > ValueAt(m_nMax)) x = ValueAt(m_nMax);
        if (x < low) x = low;
        // The small nudge keeps a value typed exactly on a step from truncating to the step below.
        return finish(static_cast<long long>((x - low + 0.0000011) / m_dStep) + m_nMin);
    }
    if (IsDbMode(m_mode)) {
        if (m_dStep == 0.0) return false;
        const double low = m_nMin * m_dStep - m_dOffset;
        const double high = m_nMax * m_dStep - m_dOffset;
        double x;
        if (IsOffText(text)) {
            // Off text maps to a level that depends on the mode. In the other dB modes it becomes
            // the lowest double, which fails when not clamping and is otherwise pulled to the
            // bottom of the range.
            x = m_mode == ENumFormat::DbuGate      ? -120.0
                : m_mode == ENumFormat::Dbu        ? 20.0
                : m_mode == ENumFormat::DbOffAtMax ? 0.0
                                                   : -std::numeric_limits<double>::max();
        } else {
            x = ReadDouble(text);
        }
        if (!clamp && (x < low || x > high)) return false;
        x = std::clamp(x, std::min(low, high), std::max(low, high));
        // Example: step 0.5, offset 60 and a typed -12 dB give (-12 + 60) * 10 / 5 = 96.
        return finish(TruncTyped((x + m_dOffset) * 10 / (m_dStep * 10)));
    }
    if (m_mode == ENumFormat::Percent || m_mode == ENumFormat::IntegerUnit || m_mode == ENumFormat::TenthsUnit) {
        if (m_dStep == 0.0) return false;
        const double low = ValueAt(m_nMin), high = ValueAt(m_nMax);
        double x = ReadDouble(text);
        if (!clamp && (x < low || x > high)) return false;
        x = std::clamp(x, std::min(low, high), std::max(low, high));
        // The position is (value + offset) / step, truncated: step 0.5 with offset 0 turns 3.2
        // into 6.4, then 6.
        return finish(TruncTyped((x + m_dOffset) / m_dStep));
    }
    if (m_mode == ENumFormat::DoubleUnit) {
        if (m_dStep == 0.0) return false;
        // No offset applies here: the typed value is divided by the step, then truncated toward
        // zero.
        double x = ReadDouble(text) / m_dStep;
        if (!clamp && (x < m_nMin || x > m_nMax)) return false;
        x = std::clamp(x, static_cast<double>(std::min(m_nMin, m_nMax)), static_cast<double>(std::max(m_nMin, m_nMax)));
        return finish(static_cast<long long>(x));
    }
    return false; // display-only and unknown modes
}

void CNumEdit::Commit() {
    int p = m_nPos;
    // A failed conversion leaves both the text and the flag as they are.
    if (!Convert(text(), true, &p)) return;
    // Without typed input nothing is stored and Notify is not called.
    if (m_bModified) {
        m_nPos = p;
        m_bModified = false;
        Redisplay();
        Notify();
    }
}

void CNumEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter commits like leaving the field, and the caret goes back to the start.
        Commit();
        setCursorPosition(0);
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Keys that produce no text, or are pressed with Ctrl, Alt or Meta, reach QLineEdit without
    // filtering.
    if (!typed.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const QChar c = typed.at(0);
        // Control characters such as backspace pass both the filter and the length limit.
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7F;
        const bool allowed =
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('.');
        if (!control && !allowed) {
            event->accept(); // dropped
            return;
        }
        // This counts the characters that remain after the selection is replaced; once that count
        // reaches the limit, new characters are refused.
        const int kept = static_cast<int>(text().size() - selectedText().size());
        if (!control && m_nTypedLimit > 0 && kept >= m_nTypedLimit) {
            event->accept(); // the field is full
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void CNumEdit::focusOutEvent(QFocusEvent* event) {
    // The commit runs before the base class handles the focus change.
    Commit();
    QLineEdit::focusOutEvent(event);
}

void CNumEdit::wheelEvent(QWheelEvent* event) {
    event->accept();
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    // Deltas accumulate and are clamped at one notch (120), so small high-resolution deltas add
    // up: three deltas of 40 make one step.
    m_nWheelAccumulator = static_cast<std::int16_t>(std::clamp(m_nWheelAccumulator + delta, -120, 120));
    if (m_nWheelAccumulator == -120 || m_nWheelAccumulator == 120) {
        // SetPos ignores a step past either end, so the position stays at the limit.
        SetPos(m_nWheelAccumulator < 0 ? m_nPos - 1 : m_nPos + 1);
        m_nWheelAccumulator = 0;
    }
    // Notify runs on every wheel event, whether or not the position stepped.
    Notify();
}
