// The part the microphone and music panels share beyond the EQ: noise gate and delay (each an
// edit with spin arrows and a fader) and the polarity combo and button.
#pragma once

#include "ui/panels/ChannelPanel.h"

class CBitmapSlider;
class CFontStatic;
class CInputChannel;
class CNumEdit;
class CNumSpin;
class CXPButton;
class QComboBox;

class CInputChannelPanel : public CChannelPanel {
    Q_OBJECT
public:
    // Control ids of the shared controls, as each panel numbers them.
    struct ControlIds {
        int noiseGateEdit, noiseGateSpin, noiseGateFader;
        int delayEdit, delaySpin, delayFader;
    };

    CNumEdit* NoiseGateEdit() const { return m_pGateEdit; }
    CNumSpin* NoiseGateSpin() const { return m_pGateSpin; }
    CBitmapSlider* NoiseGateFader() const { return m_pGateFader; }
    CNumEdit* DelayEdit() const { return m_pDelayEdit; }
    CNumSpin* DelaySpin() const { return m_pDelaySpin; }
    CBitmapSlider* DelayFader() const { return m_pDelayFader; }
    QComboBox* PolarityCombo() const { return m_pPolarityCombo; }
    CXPButton* PolarityButton() const { return m_pPolarityButton; }

protected:
    CInputChannelPanel(const Options& options, const ControlIds& ids, QWidget* parent);

    // The input channel shown (microphone or music object).
    virtual CInputChannel* TakeInput() = 0;
    CChannelModel* TakeChannel() override;
    void LoadOwnControls() override;
    void ApplyOwnLanguage() override;
    // Places the shared controls in a strip of the given width at the panel's left edge, leaving
    // `extraRowsDlu` dialog units free between the delay and the polarity for the panel's own
    // controls; returns the y in dialog units where that free space begins.
    int PlaceInputStrip(int xDlu, int widthDlu, int extraRowsDlu);

    CInputChannel* Input() const { return m_pInput; }

private:
    void OnNoiseGate(int value, bool fromFader);
    void OnDelay(int value, bool fromFader);
    void OnPolarityCombo(int index);
    void OnPolarityButton();
    void ShowPolarity();

    CInputChannel* m_pInput = nullptr;
    CFontStatic* m_pGateLabel;
    CNumEdit* m_pGateEdit;
    CNumSpin* m_pGateSpin;
    CBitmapSlider* m_pGateFader;
    CFontStatic* m_pDelayLabel;
    CNumEdit* m_pDelayEdit;
    CNumSpin* m_pDelaySpin;
    CBitmapSlider* m_pDelayFader;
    CFontStatic* m_pPolarityLabel;
    QComboBox* m_pPolarityCombo;
    CXPButton* m_pPolarityButton;
};
