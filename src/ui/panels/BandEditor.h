// The band editor of a channel panel: type or crossover family, frequency edit and fader, gain
// edit and fader, bandwidth (Q) edit and fader, slope combos, "Bypass" and "Reset". It edits one
// row of a band set at a time (the EQ bands, then the high-pass and the low-pass) and changes the
// filters through their own setters; the panel hears of every change through the signals, so it
// can rewrite its list, redraw the graph and copy the change elsewhere.
//
// The editor is not a widget itself: its controls are children of the panel, which places them.
#pragma once

#include <QColor>
#include <QObject>
#include <functional>

#include "core/model/Language.h"
#include "core/response/BandEdit.h"
#include "core/response/FrequencyLimits.h"
#include "ui/panels/PanelTexts.h"

class CBandFader;
class CButtonRadio;
class CFilter;
class CFontStatic;
class CKTVEQ;
class CNumEdit;
class QAbstractButton;
class QComboBox;
class QWidget;

class CBandEditor : public QObject {
    Q_OBJECT
public:
    struct Options {
        int bandCount = 9;            // EQ bands before the crossover pair
        bool fullSlopeSet = false;    // crossover slopes 12/18/24/48 instead of 12/24 dB/Oct
        bool shelfTypes = false;      // the type combo offers the shelves, which get a slope combo
        bool familyShown = true;      // the crossover family combo is shown on crossover rows
        bool crossoverOrder = true;   // a high-pass is never set above the low-pass (and back)
        bool attachCrossovers = true; // the crossovers move the frequency fader themselves
        BiText resetText = PanelText::kReset;
        QColor checkTextColour = Qt::black;
        // The frequencies a row may take; the fader gets the positions that reach them.
        // Empty: 20..20000 Hz for every row.
        std::function<FrequencyLimits(int row, const CFilter& filter)> limits;
    };

    // The controls are created as children of panel.
    CBandEditor(const Options& options, QWidget* panel);
    ~CBandEditor() override;

    const Options& GetOptions() const { return m_options; }
    int RowTotal() const { return m_options.bandCount + 2; }
    bool IsBandRow(int row) const { return row >= 0 && row < m_options.bandCount; }
    bool IsHighPassRow(int row) const { return row == m_options.bandCount; }
    bool IsLowPassRow(int row) const { return row == m_options.bandCount + 1; }
    bool IsCrossoverRow(int row) const { return IsHighPassRow(row) || IsLowPassRow(row); }

    // The band set edited. Its filters get the editor's faders; the faders are taken back from
    // the set edited before (and from every filter when the editor goes), so no filter keeps a
    // pointer to a fader that no longer shows it.
    void SetBands(CKTVEQ* bands);
    CKTVEQ* Bands() const { return m_pBands; }
    // Rows outside the set are refused (returns false).
    bool SetRow(int row);
    int Row() const { return m_nRow; }
    // The filter of the current row; nullptr without a band set.
    CFilter* Filter() const;

    // Shows the current row: its values, and the controls of its kind only.
    void ShowRow();
    // "Bypass" and the gain controls from the current band's off state.
    void ShowOffState();
    void ApplyLanguage();
    // A default column layout: everything stacked in a column of the given dialog-unit width.
    void PlaceColumn(int xDlu, int yDlu, int widthDlu);

    CFontStatic* Caption() const { return m_pCaption; }
    CFontStatic* TypeLabel() const { return m_pTypeLabel; }
    QComboBox* TypeCombo() const { return m_pTypeCombo; }
    QComboBox* FamilyCombo() const { return m_pFamilyCombo; }
    CFontStatic* FrequencyLabel() const { return m_pFreqLabel; }
    CNumEdit* FrequencyEdit() const { return m_pFreqEdit; }
    CBandFader* FrequencyFader() const { return m_pFreqFader; }
    CFontStatic* GainLabel() const { return m_pGainLabel; }
    CNumEdit* GainEdit() const { return m_pGainEdit; }
    CBandFader* GainFader() const { return m_pGainFader; }
    CFontStatic* QLabel() const { return m_pQLabel; }
    CNumEdit* QEdit() const { return m_pQEdit; }
    CBandFader* QFader() const { return m_pQFader; }
    QComboBox* SlopeCombo() const { return m_pSlopeCombo; }
    QComboBox* ShelfSlopeCombo() const { return m_pShelfSlopeCombo; }
    QAbstractButton* BypassButton() const;
    QAbstractButton* ResetButton() const;

signals:
    // Sent right after a filter of `row` was changed by the user through this editor.
    void bandEdited(int row, BandEdit what);
    // A column of the list row now shows an outdated text.
    void cellChanged(int row, int column);
    // The graph should show `row` highlighted and redraw.
    void graphRedraw(int row);

private:
    void OnFrequency(bool fromFader);
    void OnGain(int index, bool fromFader);
    void OnBandwidth(int index, bool fromFader);
    void OnType(int index);
    void OnShelfSlope(int index);
    void OnFamily(int index);
    void OnSlope(int index);
    void OnBypass(bool checked);
    void OnReset(bool checked);

    // Sets the frequency edit's and fader's range for a row; typeChanged: just after a type change.
    void ApplyLimits(int row, const CFilter& filter, bool typeChanged);
    void ShowBandwidthOrShelf(const CFilter& band);
    void AttachFaders(CKTVEQ* bands, bool attach);
    void Finish(int row, int column);

    Options m_options;
    CKTVEQ* m_pBands = nullptr;
    int m_nRow = 0;

    CFontStatic* m_pCaption;
    CFontStatic* m_pTypeLabel;
    QComboBox* m_pTypeCombo;
    QComboBox* m_pFamilyCombo;
    CFontStatic* m_pFreqLabel;
    CNumEdit* m_pFreqEdit;
    CBandFader* m_pFreqFader;
    CFontStatic* m_pGainLabel;
    CNumEdit* m_pGainEdit;
    CBandFader* m_pGainFader;
    CFontStatic* m_pQLabel;
    CNumEdit* m_pQEdit;
    CBandFader* m_pQFader;
    QComboBox* m_pSlopeCombo;
    QComboBox* m_pShelfSlopeCombo;
    CButtonRadio* m_pBypass;
    CButtonRadio* m_pReset;
};
