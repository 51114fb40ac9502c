/*
 * Edits device-wide settings: three maximum volumes, the subwoofer's microphone reduction and
 * threshold, the backlight, music source and feedback lists, two lines of device information, and
 * the link group of four outputs. SetObjects must come before LoadValues, which copies the model
 * image, the subwoofer and the microphone into m_pending and into the controls. After that, each
 * fader and its edit keep each other and m_pending in step. The two subwoofer rows are written
 * through at once, while the maximum volumes wait in m_pending until OK writes the changed ones to
 * the image and sends them through m_hooks.
 */
#include "ui/panels/SystemDlg.h"

#include <QComboBox>
#include <QKeyEvent>

#include "core/channels/KTV_Data.h"
#include "core/channels/KTV_OutData.h"
#include "core/channels/MIC_InData.h"
#include "core/model/DataDefine.h"
#include "core/model/DeviceInfo.h"
#include "core/model/Notifier.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/ChEnEdit.h"
#include "ui/controls/DialogKeys.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/SxGroupBox.h"
#include "ui/controls/XPButton.h"
#include "ui/panels/BandFader.h"
#include "ui/panels/PanelWidgets.h"
#include "ui/panels/SystemText.h"

using namespace PanelWidgets;

namespace {

// Longest text each row's numeric edit accepts.
constexpr int kEditMaxChars = 6;

// Each row edits a field of the field table: its block kind and JSON key.
struct RowSpec {
    int faderId;
    int editId;
    FieldBlock block;
    const char* key;
    BiText label;
};

// Indexed by row number, so the order must match the Row values used in kMaxItems and OnFader and
// the y positions in Layout: the three maximum volumes come first, then the two subwoofer rows.
constexpr RowSpec kRows[CSystemDlg::ROW_COUNT] = {
    {CSystemDlg::IDC_MAX_MIC_FADER, CSystemDlg::IDC_MAX_MIC_EDIT, FieldBlock::System, "max_mic_volume_db",
     SystemText::kMaxMic},
    {CSystemDlg::IDC_MAX_MUSIC_FADER, CSystemDlg::IDC_MAX_MUSIC_EDIT, FieldBlock::System, "max_music_volume_db",
     SystemText::kMaxMusic},
    {CSystemDlg::IDC_MAX_EFFECT_FADER, CSystemDlg::IDC_MAX_EFFECT_EDIT, FieldBlock::System, "max_effect_volume_pct",
     SystemText::kMaxEffect},
    {CSystemDlg::IDC_MIC_REDUCE_FADER, CSystemDlg::IDC_MIC_REDUCE_EDIT, FieldBlock::Output, "mic_reduce_db",
     SystemText::kMicReduce},
    {CSystemDlg::IDC_THRESHOLD_FADER, CSystemDlg::IDC_THRESHOLD_EDIT, FieldBlock::Output, "reduce_threshold_db",
     SystemText::kThreshold},
};

// The system item and its byte for each maximum-volume row, in the order OK applies them.
struct MaxItem {
    CSystemDlg::Row row;
    ESystemItem item;
    // Pointer to a SystemItems byte, read and written as system.*field in LoadValues and
    // OnApplyMaxVolumes.
    std::uint8_t SystemItems::*field;
};
constexpr MaxItem kMaxItems[] = {
    {CSystemDlg::ROW_MAX_MIC, ESystemItem::MaxMicVolume, &SystemItems::maxMicVolume},
    {CSystemDlg::ROW_MAX_MUSIC, ESystemItem::MaxMusicVolume, &SystemItems::maxMusicVolume},
    {CSystemDlg::ROW_MAX_EFFECT, ESystemItem::MaxEffectVolume, &SystemItems::maxEffectVolume},
};

constexpr BiText kBacklightLabel{"背景灯", "Backlight:"};
// One label per link list, in output order 0..3.
constexpr BiText kLinkLabels[CSystemDlg::kLinkLists] = {
    {"主左", "ML :"}, {"主右", "MR :"}, {"辅左", "SL :"}, {"辅右", "SR :"}};

} // namespace

CSystemDlg::CSystemDlg(QWidget* parent) : QWidget(parent) {
    SetPanelBackground(this);

    m_pMaxGroup = new CSxGroupBox(this);
    m_pReduceGroup = new CSxGroupBox(this);
    m_pSystemGroup = new CSxGroupBox(this);
    m_pInfoGroup = new CSxGroupBox(this);
    m_pLinkGroup = new CSxGroupBox(this);

    // A row's fader and edit share the scale of its field, so a value moved on one can be shown in
    // the other without conversion.
    for (int row = 0; row < ROW_COUNT; ++row) {
        const RowSpec& spec = kRows[row];
        m_pLabel[row] = MakeLabel(this);
        const ValueScale& scale = ScaleOf(spec.block, spec.key);
        m_pFader[row] = MakeFader(this, spec.faderId, scale.min, scale.max);
        auto* edit = new CNumEdit(this, spec.editId);
        edit->SetScale(scale);
        edit->SetLimitText(kEditMaxChars);
        edit->setFont(g_fontEdit);
        m_pEdit[row] = edit;
        // Moving and end-of-move notifications are handled alike.
        for (auto signal : {&CBitmapSlider::faderMoving, &CBitmapSlider::faderMoved})
            connect(m_pFader[row], signal, this, [this](int id, int pos) { OnFader(id, pos); });
        // The edit's clicked signal is handled as a commit; it carries the control id, which is
        // looked up the same way as a fader's id.
        connect(edit, &CNumEdit::clicked, this, [this](int id) { OnEditCommitted(id); });
    }
    m_pMaxOk = new CXPButton(this);
    connect(m_pMaxOk, &QAbstractButton::clicked, this, &CSystemDlg::OnApplyMaxVolumes);

    m_pBacklightLabel = MakeLabel(this);
    m_pMusicSourceLabel = MakeLabel(this);
    m_pFeedbackLabel = MakeLabel(this);
    m_pBacklight = MakeCombo(this);
    m_pMusicSource = MakeCombo(this);
    m_pFeedback = MakeCombo(this);
    // activated: choosing the entry already selected is reported too.
    connect(m_pBacklight, &QComboBox::activated, this, &CSystemDlg::OnBacklight);
    connect(m_pMusicSource, &QComboBox::activated, this, &CSystemDlg::OnMusicSource);
    connect(m_pFeedback, &QComboBox::activated, this, &CSystemDlg::OnFeedback);

    for (CChEnEdit*& line : m_pInfo) {
        line = new CChEnEdit(this);
        line->AllowDoubleByte(false);
        // With double-byte characters refused, this typed limit is also the number of bytes
        // toLatin1 yields for the line in OnInformation.
        line->SetTypedLimit(DEVICE_INFO_LINE_CHARS);
        line->setFont(g_fontEdit);
    }
    m_pInfoOk = new CXPButton(this);
    connect(m_pInfoOk, &QAbstractButton::clicked, this, &CSystemDlg::OnInformation);

    for (int output = 0; output < kLinkLists; ++output) {
        m_pLinkLabel[output] = MakeLabel(this, false);
        m_pLinkList[output] = MakeCombo(this);
        // The lambda captures the output index, so OnOutputLink learns which list changed as well
        // as the group chosen.
        connect(m_pLinkList[output], &QComboBox::activated, this,
                [this, output](int group) { OnOutputLink(output, group); });
    }

    // ApplyLanguage gives the combos their first entries, so a LoadValues call made after
    // construction has entries to select.
    Layout();
    ApplyLanguage();
}

// Runs while the child edits still exist, because the QWidget base deletes the children only after
// this body returns.
CSystemDlg::~CSystemDlg() { CNumEdit::DropTypedText(this); }

void CSystemDlg::Layout() {
    // All geometry is in dialog units converted by DluRect; the panel is 400 by 188.
    resize(DluRect(0, 0, 400, 188).size());
    // Left: the fader rows in two groups.
    m_pMaxGroup->setGeometry(DluRect(6, 4, 222, 84));
    m_pReduceGroup->setGeometry(DluRect(6, 92, 222, 52));
    // Rows 0..2 sit in the maximum-volume group and rows 3..4 in the reduction group below it, 16
    // units apart within each group.
    const int rowY[ROW_COUNT] = {18, 34, 50, 106, 122};
    for (int row = 0; row < ROW_COUNT; ++row) {
        const int y = rowY[row];
        m_pLabel[row]->setGeometry(DluRect(12, y + 1, 110, 10));
        m_pFader[row]->setGeometry(DluRect(124, y, 56, 12));
        m_pEdit[row]->setGeometry(DluRect(184, y, 38, 12));
    }
    // OK sits under the third maximum-volume row, inside the same group.
    m_pMaxOk->setGeometry(DluRect(97, 67, 40, 15));

    // Right: system lists and the information text.
    m_pSystemGroup->setGeometry(DluRect(232, 4, 162, 64));
    const std::array<std::pair<CFontStatic*, QComboBox*>, 3> lists{
        {{m_pBacklightLabel, m_pBacklight}, {m_pMusicSourceLabel, m_pMusicSource}, {m_pFeedbackLabel, m_pFeedback}}};
    for (int i = 0; i < 3; ++i) {
        // Each list is 16 units below the one before: y is 16, 32 and 48.
        const int y = 16 + i * 16;
        lists[i].first->setGeometry(DluRect(240, y + 2, 58, 10));
        lists[i].second->setGeometry(DluRect(300, y, 88, 14));
    }
    m_pInfoGroup->setGeometry(DluRect(232, 72, 162, 72));
    m_pInfo[0]->setGeometry(DluRect(240, 86, 100, 14));
    m_pInfo[1]->setGeometry(DluRect(240, 106, 100, 14));
    m_pInfoOk->setGeometry(DluRect(346, 95, 40, 15));

    // Bottom: the link lists of outputs 0..3 side by side.
    m_pLinkGroup->setGeometry(DluRect(6, 148, 388, 36));
    for (int output = 0; output < kLinkLists; ++output) {
        // The columns are 96 units wide and start at x 12, 108, 204 and 300; each has a 26-wide
        // label and then a 60-wide list, so the last one ends at 388, inside the group.
        const int x = 12 + output * 96;
        m_pLinkLabel[output]->setGeometry(DluRect(x, 164, 26, 10));
        m_pLinkList[output]->setGeometry(DluRect(x + 28, 162, 60, 14));
    }
}

void CSystemDlg::ApplyLanguage() {
    using SystemText::Text;
    m_pMaxGroup->SetText(Text(SystemText::kMaxVolume));
    m_pReduceGroup->SetText(Text(SystemText::kSwReduce));
    m_pSystemGroup->SetText(Text(SystemText::kSystem));
    m_pInfoGroup->SetText(Text(SystemText::kInformation));
    m_pLinkGroup->SetText(Text(SystemText::kLink));
    for (int row = 0; row < ROW_COUNT; ++row) {
        m_pLabel[row]->SetText(Text(kRows[row].label));
        m_pEdit[row]->Redisplay(); // "OFF" follows the language
    }
    // The OK buttons receive both languages at once rather than the text picked by the language
    // flag.
    for (CXPButton* ok : {m_pMaxOk, m_pInfoOk})
        ok->SetLettering(QString::fromUtf8(SystemText::kOk.zh), QString::fromUtf8(SystemText::kOk.en));
    m_pBacklightLabel->SetText(Text(kBacklightLabel));
    m_pMusicSourceLabel->SetText(Text(SystemText::kMusicSource));
    m_pFeedbackLabel->SetText(Text(SystemText::kFeedback));
    // FillCombo keeps the selected index, so switching language does not lose the loaded choices.
    FillCombo(m_pBacklight, SystemText::kBacklightItems);
    FillCombo(m_pMusicSource, SystemText::kMusicSources);
    FillCombo(m_pFeedback, SystemText::kFeedbackLevels);
    for (int output = 0; output < kLinkLists; ++output) {
        m_pLinkLabel[output]->SetText(Text(kLinkLabels[output]));
        // All four link lists offer the same entries; the index chosen is the group passed to
        // OnOutputLink.
        FillCombo(m_pLinkList[output], SystemText::kLinkOutputs);
    }
}

// Only stores the pointers; LoadValues must follow to show the values. Any of them may be null,
// and each handler then skips the part that needs it.
void CSystemDlg::SetObjects(CKTV_Data* model, CKTV_OutData* subwoofer, CMIC_InData* mic) {
    m_pData = model;
    m_pSubwoofer = subwoofer;
    m_pMic = mic;
}

// The edit gets the value held to its own range and the fader gets it unchanged; updating
// m_pending is left to the caller.
void CSystemDlg::ShowRow(int row, int value) {
    ShowInEdit(m_pEdit[row], value);
    m_pFader[row]->SetPos(value);
}

void CSystemDlg::LoadValues() {
    if (!m_pData) return; // nothing to show before SetObjects
    for (const MaxItem& max : kMaxItems) {
        // m_pending starts equal to the image, so OK later sends only the rows moved since this
        // load.
        m_pending[max.row] = m_pData->Image().system.*max.field;
        ShowRow(max.row, m_pending[max.row]);
    }
    if (m_pSubwoofer) {
        m_pending[ROW_MIC_REDUCE] = m_pSubwoofer->GetMicReduce();
        m_pending[ROW_THRESHOLD] = m_pSubwoofer->GetReduceThreshold();
        ShowRow(ROW_MIC_REDUCE, m_pending[ROW_MIC_REDUCE]);
        ShowRow(ROW_THRESHOLD, m_pending[ROW_THRESHOLD]);
    }
    // Stored values from the processor may name no entry: the list then shows none.
    SelectIndex(m_pBacklight, m_pData->Image().system.backlight);
    if (m_pMic) SelectIndex(m_pFeedback, m_pMic->GetFeedback());
    // musicSource is stored counting from 1: a stored 1 selects entry 0, while a stored 0 gives -1
    // and shows no entry.
    SelectIndex(m_pMusicSource, m_pData->Image().system.musicSource - 1);
    for (int line = 0; line < 2; ++line)
        m_pInfo[line]->setText(QString::fromLatin1(DeviceInfoLine(m_pData->Image(), line)));
    for (int output = 0; output < kLinkLists; ++output)
        SelectIndex(m_pLinkList[output], m_pData->OutputLinkGroup()[static_cast<std::size_t>(output)]);
}

int CSystemDlg::RowOfControl(int controlId) const {
    for (int row = 0; row < ROW_COUNT; ++row)
        if (kRows[row].faderId == controlId || kRows[row].editId == controlId) return row;
    return -1;
}

void CSystemDlg::OnFader(int controlId, int) {
    const int row = RowOfControl(controlId);
    if (row < 0) return;
    // The position is read from the fader itself rather than from the signal's argument, so moving
    // and moved both use the fader's current value.
    const int pos = m_pFader[row]->GetPos();
    m_pending[row] = pos;
    // The edit shows the value held to its own range, while m_pending keeps the fader's value.
    ShowInEdit(m_pEdit[row], pos);
    // The subwoofer values go out with the send timer; the maximum volumes wait for OK.
    if (m_pSubwoofer && row == ROW_MIC_REDUCE) m_pSubwoofer->SetMicReduce(pos);
    else if (m_pSubwoofer && row == ROW_THRESHOLD) m_pSubwoofer->SetReduceThreshold(pos);
}

void CSystemDlg::OnEditCommitted(int controlId) {
    const int row = RowOfControl(controlId);
    if (row < 0) return;
    // Takes the committed edit value and mirrors it to the fader, the reverse direction of
    // OnFader; the subwoofer rows are written through the same way.
    const int pos = m_pEdit[row]->GetPos();
    m_pending[row] = pos;
    m_pFader[row]->SetPos(pos);
    if (m_pSubwoofer && row == ROW_MIC_REDUCE) m_pSubwoofer->SetMicReduce(pos);
    else if (m_pSubwoofer && row == ROW_THRESHOLD) m_pSubwoofer->SetReduceThreshold(pos);
}

void CSystemDlg::OnApplyMaxVolumes() {
    if (!m_pData) return;
    for (const MaxItem& max : kMaxItems) {
        const int pending = m_pending[max.row];
        // Rows unchanged since the load, or already applied by an earlier OK, are skipped and not
        // sent.
        if (pending == m_pData->Image().system.*max.field) continue;
        m_pData->Image().system.*max.field = static_cast<std::uint8_t>(pending);
        // Each changed maximum is written to the image before ClampVolumeToMaximum and
        // SendSystemItem are called for its item, one item at a time in kMaxItems order.
        m_hooks.ClampVolumeToMaximum(max.item);
        m_hooks.SendSystemItem(max.item, 0);
    }
    // Shown even when nothing changed and nothing was sent.
    ShowMessage(SystemText::kUpdated);
}

void CSystemDlg::OnBacklight(int index) {
    // An index below 0 means no entry is selected; choosing the current backlight again sends
    // nothing, unlike the music source.
    if (!m_pData || index < 0 || index == m_pData->Image().system.backlight) return;
    m_pData->Image().system.backlight = static_cast<std::uint8_t>(index);
    m_hooks.SendSystemItem(ESystemItem::Backlight, 0);
}

void CSystemDlg::OnMusicSource(int index) {
    if (!m_pData || index < 0) return;
    // Sent even when unchanged: choosing the source again re-selects it on the processor.
    m_pData->Image().system.musicSource = static_cast<std::uint8_t>(index + 1);
    m_hooks.SendSystemItem(ESystemItem::MusicSource, 0);
}

void CSystemDlg::OnFeedback(int index) {
    // The feedback level goes to the microphone object, not through m_hooks; with no microphone
    // set, the choice is dropped.
    if (index >= 0 && m_pMic) m_pMic->SetFeedback(index);
}

void CSystemDlg::OnOutputLink(int output, int group) {
    // Both output and group must lie in 0..kLinkLists-1; SetOutputLink takes the group first and
    // the output second.
    if (output < 0 || output >= kLinkLists || group < 0 || group >= kLinkLists) return;
    m_hooks.SetOutputLink(group, output);
}

void CSystemDlg::OnInformation() {
    // The edits refuse double-byte characters, so one character is one byte.
    if (!m_pData || !StoreDeviceInfo(m_pData->Image(), m_pInfo[0]->text().toLatin1().toStdString(),
                                     m_pInfo[1]->text().toLatin1().toStdString()))
        return;
    m_hooks.SendSystemItem(ESystemItem::DeviceInfo, 0);
    // Done with the panel; the device settings show it again from its page button.
    hide();
}

void CSystemDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape go to TakeEnterAndEscape; any key it does not take goes to the base QWidget
    // handling.
    if (!TakeEnterAndEscape(this, event)) QWidget::keyPressEvent(event);
}
