#include "ui/view/EffectQuickList.h"

#include "core/model/EditorViewState.h"

#include <algorithm>

#include "core/channels/Effect_Data.h"
#include "core/model/FieldTable.h"
#include "core/model/Language.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/HeaderCtrlCl.h"
#include "ui/controls/ListCtrlCl.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/SharedStyle.h"

namespace {

// The list walks the effect's quick-list rows of the field table: name, scale and text; an edit
// reaches the model through the row's field.
const Field& RowField(int row) {
    const auto rows = EffectListRows();
    return *rows[static_cast<std::size_t>(std::clamp(row, 0, static_cast<int>(rows.size()) - 1))];
}

// The effect's values as its block holds them.
struct EffectValues {
    explicit EffectValues(const CEffect_Data& effect) { effect.WriteValues(block); }
    int Code(const Field& f) const { return ReadField(block, f); }
    std::uint8_t block[EFFECT_BLOCK_SIZE] = {};
};

const BiText kParamHeader{"参数", "Param"};
const BiText kValueHeader{"值", "Value"};
constexpr QColor kReverbRowText(170, 200, 0);
// Wide enough for "R_100%" in the list font.
constexpr int kValueWidth = 58;
constexpr int kRowHeight = 18;
constexpr int kHeaderHeight = 17;
constexpr int kFieldChars = 8;

} // namespace

int CEffectQuickList::CurrentRow() const { return std::clamp(m_viewState.effectRow, 0, ROW_COUNT - 1); }

CEffectQuickList::CEffectQuickList(QWidget* parent, CEffect_Data& effect, EditorViewState& viewState)
    : QObject(parent), m_effect(effect), m_viewState(viewState) {
    m_pList = new CListCtrlCl(parent);
    // Wide and tall enough for both columns and all nine rows, so no scroll bar hides a value.
    m_pList->setGeometry(DluRect(487, 247, 128, 110));
    m_pList->setFrameShape(QFrame::NoFrame);
    m_pList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pList->SetBkColor(SkinColour::kListBack);
    m_pList->SetTextColor(SkinColour::kListText);
    m_pList->SetGridLines(true);
    m_pList->SetRowHeight(kRowHeight);
    m_pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pList->Header()->setFixedHeight(kHeaderHeight);

    m_pLabel = new CFontStatic(parent);
    m_pLabel->setGeometry(DluRect(487, 358, 86, 11));
    m_pLabel->SetWeight(400);
    m_pLabel->SetLeftAlign(true);

    m_pField = new CNumEdit(parent, 1003);
    m_pField->setGeometry(DluRect(576, 358, 39, 11));
    m_pField->SetLimitText(kFieldChars);
    // The shared edit face is a line taller than the framed field holds, which clipped the
    // underscore of "L_68%": the field is drawn without the frame.
    m_pField->setFrame(false);

    m_pFader = new CBitmapSlider(parent, 1803);
    m_pFader->setGeometry(DluRect(485, 370, 132, 13));
    m_pFader->SetVertical(false);
    m_pFader->SetMargin(2, 1, 1, 2);

    connect(m_pList, &QTableWidget::cellClicked, this, [this](int row, int) { ClickRow(row); });
    // The fader's position now, not the one posted with the notification: the row may have
    // changed in between.
    connect(m_pFader, &CBitmapSlider::faderMoving, this, [this] { OnFaderMoved(m_pFader->GetPos()); });
    connect(m_pFader, &CBitmapSlider::faderMoved, this, [this] { OnFaderMoved(m_pFader->GetPos()); });
    connect(m_pField, &CNumEdit::clicked, this, [this](int) { OnFieldEntered(); });

    ApplyLanguage();
}

QString CEffectQuickList::RowName(int row) { return QString::fromUtf8(RowField(row).listLabel.Pick()); }

int CEffectQuickList::RowValue(int row) const { return EffectValues(m_effect).Code(RowField(row)); }

void CEffectQuickList::WriteValueColumn(int row) {
    const ::Field& f = RowField(row);
    m_pList->SetItemText(row, 1, QString::fromStdString(f.text(f, EffectValues(m_effect).block)));
}

void CEffectQuickList::RefreshEffectList() {
    for (int row = 0; row < ROW_COUNT; ++row) WriteValueColumn(row);
    SelectEffectRow();
}

void CEffectQuickList::SelectEffectRow() {
    const int row = CurrentRow();
    const ValueScale& scale = *RowField(row).value.scale;
    const int value = RowValue(row);
    m_pField->SetScale(scale);
    m_pField->SetPos(std::clamp(value, scale.min, scale.max));
    m_pField->setReadOnly(row == ROW_ECHO_SPACE);
    m_pFader->SetRange(scale.min, scale.max);
    m_pFader->SetPos(value);
    m_pLabel->SetText(RowName(row));
}

void CEffectQuickList::ApplyEffectRowValue(int value) {
    const int row = CurrentRow();
    m_effect.SetField(RowField(row).offset, value);
    WriteValueColumn(row);
}

void CEffectQuickList::ApplyLanguage() {
    m_pList->DeleteAllItems();
    while (m_pList->GetColumnCount() > 0) m_pList->DeleteColumn(0);
    m_pList->ClearColumnTitles();
    // The names take what the values leave: the longest English one needs more than 100 pixels.
    m_pList->InsertColumn(0, QString::fromUtf8(kParamHeader.Pick()), CListCtrlCl::LVCFMT_LEFT,
                          m_pList->width() - kValueWidth);
    m_pList->InsertColumn(1, QString::fromUtf8(kValueHeader.Pick()), CListCtrlCl::LVCFMT_CENTER, kValueWidth);
    for (int row = 0; row < ROW_COUNT; ++row) m_pList->InsertItem(row, RowName(row));
    for (int row = FIRST_REVERB_ROW; row < ROW_COUNT; ++row) m_pList->SetRowTextColor(row, kReverbRowText);
    // The values are not language-bound, but a rebuilt list must not stand there without them.
    RefreshEffectList();
    m_pList->SelectRow(CurrentRow());
    m_pList->scrollToItem(m_pList->item(CurrentRow(), 0));
}

void CEffectQuickList::ClickRow(int row) {
    if (row < 0 || row >= m_pList->GetItemCount()) return;
    m_viewState.effectRow = row;
    SelectEffectRow();
    m_pList->viewport()->update();
    m_pFader->setFocus(Qt::OtherFocusReason);
}

void CEffectQuickList::OnFaderMoved(int pos) {
    m_pField->SetPos(pos);
    ApplyEffectRowValue(pos);
}

void CEffectQuickList::OnFieldEntered() {
    if (CurrentRow() == ROW_ECHO_SPACE) {
        // Shown as text only: a wheel step on the field must not leave a value that was not set.
        m_pField->SetPos(RowValue(ROW_ECHO_SPACE));
        return;
    }
    const int value = m_pField->GetPos();
    m_pFader->SetPos(value);
    ApplyEffectRowValue(value);
}
