// The microphone panel: delay, noise gate, feedback suppression, polarity, the nine EQ bands with
// a "ByPass" box each, and the high-pass/low-pass pair of the microphone channel.
#pragma once

#include "ui/panels/InputChannelPanel.h"

class CMIC_InData;

class CMICDlg : public CInputChannelPanel {
    Q_OBJECT
public:
    // Ids of the panel's controls.
    enum {
        IDC_NOISEGATE_EDIT = 1310,
        IDC_NOISEGATE_SPIN = 1311,
        IDC_NOISEGATE_FADER = 1806,
        IDC_DELAY_EDIT = 1314,
        IDC_DELAY_SPIN = 1315,
        IDC_DELAY_FADER = 1807,
    };
    static constexpr int kBandCount = 9;
    // Size of the panel host in dialog units.
    static constexpr int kWidthDlu = 458;
    static constexpr int kHeightDlu = 142;

    explicit CMICDlg(QWidget* parent = nullptr);

    QComboBox* FeedbackCombo() const { return m_pFeedbackCombo; }
    // The microphone shown (always the first); nullptr before the first LoadFromModel.
    CMIC_InData* Mic() const { return m_pMic; }

protected:
    CInputChannel* TakeInput() override;
    void LoadOwnControls() override;
    void ApplyOwnLanguage() override;

private:
    void OnFeedback(int index);

    CMIC_InData* m_pMic = nullptr;
    CFontStatic* m_pFeedbackLabel;
    QComboBox* m_pFeedbackCombo;
};
