// The music panel: delay, noise gate, polarity, the nine EQ bands and the high-pass/low-pass pair
// of the music channel. Unlike the microphone panel it has no feedback suppression and no
// per-band "ByPass" boxes: the editor's "Bypass" is the only band-off control.
#pragma once

#include "ui/panels/InputChannelPanel.h"

class CMusic_InData;

class CMusicDlg : public CInputChannelPanel {
    Q_OBJECT
public:
    // Ids of the panel's controls.
    enum {
        IDC_NOISEGATE_EDIT = 1329,
        IDC_NOISEGATE_SPIN = 1290,
        IDC_NOISEGATE_FADER = 1815,
        IDC_DELAY_EDIT = 1330,
        IDC_DELAY_SPIN = 1291,
        IDC_DELAY_FADER = 1816,
    };
    static constexpr int kBandCount = 9;
    // Size of the panel host in dialog units.
    static constexpr int kWidthDlu = 458;
    static constexpr int kHeightDlu = 142;
    // Typing this into the delay edit shows kGreeting; it changes nothing.
    static constexpr const char* kGreetingKey = "13.579";
    static constexpr BiText kGreeting{"Music panel ready. v1.00", "Music panel ready. v1.00"};

    explicit CMusicDlg(QWidget* parent = nullptr);

    // The music channel shown (always the first); nullptr before the first LoadFromModel.
    CMusic_InData* Music() const { return m_pMusic; }

protected:
    CInputChannel* TakeInput() override;

private:
    void OnDelayText(const QString& text);

    CMusic_InData* m_pMusic = nullptr;
};
