// The system panel: settings of the processor as a whole. Maximum volumes (applied together with
// OK), the subwoofer's microphone reduction and threshold, backlight, music source, feedback
// suppression, the two-line information text and the output link groups. It is the first page of
// the device settings and is reloaded each time that page is shown.
#pragma once

#include <QWidget>

#include <array>

#include "ui/panels/SystemHooks.h"

class CBitmapSlider;
class CChEnEdit;
class CFontStatic;
class CKTV_Data;
class CKTV_OutData;
class CMIC_InData;
class CNumEdit;
class CSxGroupBox;
class CXPButton;
class QComboBox;

class CSystemDlg : public QWidget {
    Q_OBJECT
public:
    // Control ids: the faders and their edits report these.
    enum {
        IDC_MAX_MIC_EDIT = 1004,
        IDC_MAX_MUSIC_EDIT = 1495,
        IDC_MAX_EFFECT_EDIT = 1006,
        IDC_MIC_REDUCE_EDIT = 1851,
        IDC_THRESHOLD_EDIT = 1003,
        IDC_MAX_MIC_FADER = 1852,
        IDC_MAX_MUSIC_FADER = 1853,
        IDC_MAX_EFFECT_FADER = 1854,
        IDC_MIC_REDUCE_FADER = 1855,
        IDC_THRESHOLD_FADER = 1856,
    };
    // The fader rows, top to bottom.
    enum Row { ROW_MAX_MIC, ROW_MAX_MUSIC, ROW_MAX_EFFECT, ROW_MIC_REDUCE, ROW_THRESHOLD, ROW_COUNT };
    static constexpr int kLinkLists = 4; // outputs 0..3

    explicit CSystemDlg(QWidget* parent = nullptr);
    ~CSystemDlg() override;

    // The objects the panel edits; LoadValues needs them (nullptr: those controls stay as they are).
    void SetObjects(CKTV_Data* model, CKTV_OutData* subwoofer, CMIC_InData* mic);
    void SetHooks(SystemHooks hooks) { m_hooks = std::move(hooks); }
    // Every control and pending value from the model and the system items.
    void LoadValues();
    void ApplyLanguage();

    // Handlers, also for the tests.
    void OnFader(int controlId, int pos);
    void OnEditCommitted(int controlId);
    void OnApplyMaxVolumes(); // button 1514
    void OnBacklight(int index);
    void OnMusicSource(int index);
    void OnFeedback(int index);
    void OnOutputLink(int output, int group);
    void OnInformation(); // button 1531

    int Pending(Row row) const { return m_pending[Index(row)]; }
    CBitmapSlider* Fader(Row row) const { return m_pFader[Index(row)]; }
    CNumEdit* Edit(Row row) const { return m_pEdit[Index(row)]; }
    CFontStatic* Label(Row row) const { return m_pLabel[Index(row)]; }
    CXPButton* MaxVolumeOk() const { return m_pMaxOk; }
    CXPButton* InformationOk() const { return m_pInfoOk; }
    QComboBox* BacklightList() const { return m_pBacklight; }
    QComboBox* MusicSourceList() const { return m_pMusicSource; }
    QComboBox* FeedbackList() const { return m_pFeedback; }
    QComboBox* LinkList(int output) const { return m_pLinkList[output < 0 ? 0 : output % kLinkLists]; }
    CChEnEdit* InfoLine(int line) const { return m_pInfo[line ? 1 : 0]; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    static int Index(int row) { return row < 0 ? 0 : row >= ROW_COUNT ? ROW_COUNT - 1 : row; }
    int RowOfControl(int controlId) const;
    void ShowRow(int row, int value);
    void Layout();

    CKTV_Data* m_pData = nullptr;
    CKTV_OutData* m_pSubwoofer = nullptr;
    CMIC_InData* m_pMic = nullptr;
    SystemHooks m_hooks;

    std::array<int, ROW_COUNT> m_pending{};
    std::array<CFontStatic*, ROW_COUNT> m_pLabel{};
    std::array<CBitmapSlider*, ROW_COUNT> m_pFader{};
    std::array<CNumEdit*, ROW_COUNT> m_pEdit{};
    CSxGroupBox* m_pMaxGroup = nullptr;
    CSxGroupBox* m_pReduceGroup = nullptr;
    CSxGroupBox* m_pSystemGroup = nullptr;
    CSxGroupBox* m_pInfoGroup = nullptr;
    CSxGroupBox* m_pLinkGroup = nullptr;
    CXPButton* m_pMaxOk = nullptr;
    CXPButton* m_pInfoOk = nullptr;
    CFontStatic* m_pBacklightLabel = nullptr;
    CFontStatic* m_pMusicSourceLabel = nullptr;
    CFontStatic* m_pFeedbackLabel = nullptr;
    QComboBox* m_pBacklight = nullptr;
    QComboBox* m_pMusicSource = nullptr;
    QComboBox* m_pFeedback = nullptr;
    std::array<CChEnEdit*, 2> m_pInfo{};
    std::array<CFontStatic*, kLinkLists> m_pLinkLabel{};
    std::array<QComboBox*, kLinkLists> m_pLinkList{};
};
