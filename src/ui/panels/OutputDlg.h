// The output panel: one panel for all six outputs. It always shows the output
// view state's panelChannel: level, delay, polarity, the microphone, music and effect mix
// levels, the limiter, the seven EQ bands and the high-pass/low-pass pair. The
// subwoofer (output 5) has no effect mix and carries the music reduction while
// the microphone is used instead.
//
// Every output remembers the EQ row last edited on it (the view state's outputEqRow). Band and
// crossover edits are copied to the outputs linked with the shown one; the
// output objects copy their other values themselves.
#pragma once

#include "core/model/DataDefine.h"
#include "core/model/EditorViewState.h"
#include "ui/panels/ChannelPanel.h"

class CBandFader;
class CButtonRadio;
class CFontStatic;
class CKTV_OutData;
class CNumEdit;
class CNumSpin;
class CXPButton;
class QComboBox;

class COutputDlg : public CChannelPanel {
    Q_OBJECT
public:
    // Ids of the panel's own controls.
    enum {
        IDC_LEVEL_EDIT = 1625,
        IDC_LEVEL_FADER = 1722,
        IDC_DELAY_EDIT = 1006,
        IDC_DELAY_FADER = 1838,
        IDC_MIC_MIX_EDIT = 6720,
        IDC_MUSIC_MIX_EDIT = 6721,
        IDC_EFFECT_MIX_EDIT = 6723,
        IDC_LIMIT_THRESHOLD_EDIT = 1010,
        IDC_LIMIT_ATTACK_EDIT = 1609,
        IDC_REDUCE_EDIT = 1694,
        IDC_REDUCE_SPIN = 1767,
        IDC_REDUCE_THRESHOLD_EDIT = 1770,
        IDC_REDUCE_THRESHOLD_SPIN = 1771,
    };
    static constexpr int kBandCount = 7;
    static constexpr int kHighPassRow = kBandCount;
    static constexpr int kLowPassRow = kBandCount + 1;
    // Size of the panel host in dialog units.
    static constexpr int kWidthDlu = 458;
    static constexpr int kHeightDlu = 142;

    // The output shown and the row remembered per output are `viewState`'s.
    explicit COutputDlg(EditorViewState& viewState, QWidget* parent = nullptr);

    // The output shown: the view state's panelChannel held to 0..5.
    int ShownOutput() const;

    // The row remembered for the shown output.
    int CurrentRow() const override;
    // A band of the shown output was dragged on the graph: passes the change on
    // to the linked outputs, then makes it the current row.
    void SelectRow(int row) override;

    // The output shown; nullptr before the first LoadFromModel.
    CKTV_OutData* Output() const { return m_pOutput; }

    CNumEdit* LevelEdit() const { return m_pLevelEdit; }
    CBandFader* LevelFader() const { return m_pLevelFader; }
    CNumEdit* DelayEdit() const { return m_pDelayEdit; }
    CBandFader* DelayFader() const { return m_pDelayFader; }
    CNumEdit* MixEdit(int path) const; // 0 microphone, 1 music, 2 effect
    CFontStatic* MixLabel(int path) const;
    QAbstractButton* MixSwitch(int path) const;
    QComboBox* PolarityCombo() const { return m_pPolarityCombo; }
    CXPButton* PolarityButton() const { return m_pPolarityButton; }
    CNumEdit* LimitThresholdEdit() const { return m_pThresholdEdit; }
    CNumEdit* LimitAttackEdit() const { return m_pAttackEdit; }
    QComboBox* LimitReleaseCombo() const { return m_pReleaseCombo; }
    CNumEdit* ReduceEdit() const { return m_pReduceEdit; }
    CNumSpin* ReduceSpin() const { return m_pReduceSpin; }
    CNumEdit* ReduceThresholdEdit() const { return m_pReduceThresholdEdit; }
    CNumSpin* ReduceThresholdSpin() const { return m_pReduceThresholdSpin; }

protected:
    CChannelModel* TakeChannel() override;
    void LoadOwnControls() override;
    void ApplyOwnLanguage() override;
    void SetCurrentRow(int row) override;
    void OnBandEdited(int row, BandEdit what) override;

private:
    EditorViewState& m_viewState;
    static constexpr int kMixPaths = 3;

    // Calls copy for every output linked with the shown one (the shown one
    // skipped). Crossover values stay among outputs 0..4: the subwoofer neither
    // gives nor receives them.
    void CopyToLinked(int row, BandEdit what);

    void OnLevel(int code, bool fromFader);
    void OnDelay(int code, bool fromFader);
    void OnPolarityCombo(int index);
    void OnPolarityButton();
    void ShowPolarity();
    void OnMix(int path);
    void OnMixSwitch(int path, bool on);
    void ShowMixSwitch(int path, bool on);
    void OnReduce();
    void OnReduceThreshold();
    void PlaceControls();

    CKTV_OutData* m_pOutput = nullptr;

    CFontStatic* m_pLevelLabel;
    CNumEdit* m_pLevelEdit;
    CBandFader* m_pLevelFader;
    CFontStatic* m_pDelayLabel;
    CNumEdit* m_pDelayEdit;
    CBandFader* m_pDelayFader;
    CFontStatic* m_pMixerLabel;
    CFontStatic* m_pMixLabel[kMixPaths];
    CNumEdit* m_pMixEdit[kMixPaths];
    CButtonRadio* m_pMixSwitch[kMixPaths];
    CFontStatic* m_pPolarityLabel;
    QComboBox* m_pPolarityCombo;
    CXPButton* m_pPolarityButton;
    CFontStatic* m_pLimiterLabel;
    CFontStatic* m_pThresholdLabel;
    CNumEdit* m_pThresholdEdit;
    CFontStatic* m_pAttackLabel;
    CNumEdit* m_pAttackEdit;
    CFontStatic* m_pReleaseLabel;
    QComboBox* m_pReleaseCombo;
    CFontStatic* m_pReduceLabel;
    CNumEdit* m_pReduceEdit;
    CNumSpin* m_pReduceSpin;
    CFontStatic* m_pReduceThresholdLabel;
    CNumEdit* m_pReduceThresholdEdit;
    CNumSpin* m_pReduceThresholdSpin;
};
