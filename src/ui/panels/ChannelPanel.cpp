/*
 * Builds the shared channel panel: the EQ list, the band editor and, when asked, one bypass box
 * per EQ band. It wires the editor's signals back to the list, the boxes and the graph callback.
 * Values come from the channel object given by TakeChannel into the list rows and the editor. User
 * edits go through the editor or the boxes into the filters, and the panel then rewrites the
 * changed cell or box and asks the graph to redraw. The editor's faders stay attached to the shown
 * band set, so the panel detaches them whenever the data changes and when it is destroyed.
 */
#include "ui/panels/ChannelPanel.h"

#include <QHeaderView>
#include <QPainter>

#include "core/channels/ChannelModel.h"
#include "core/channels/KTV_Data.h"
#include "core/response/Filter.h"
#include "ui/controls/ButtonRadio.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/SharedStyle.h"
#include "ui/panels/EqListView.h"
#include "ui/panels/PanelWidgets.h"

namespace {

// Gap in dialog units between the list and the boxes; it is also added to the x that PlaceEqList
// returns.
constexpr int kBoxGapDlu = 3;
constexpr int kBoxWidthDlu = 42;

} // namespace

CChannelPanel::CChannelPanel(const Options& options, QWidget* parent) : QWidget(parent) {
    m_pList = new CEqListView(options.editor.bandCount, this, options.listShelfSlope);
    m_pEditor = new CBandEditor(options.editor, this);
    if (options.bandBoxes) {
        for (int i = 0; i < options.editor.bandCount; ++i) {
            CButtonRadio* box = PanelWidgets::MakeCheck(this);
            // i is captured by value, so each box reports its own band index.
            connect(box, &QAbstractButton::clicked, this, [this, i](bool checked) { OnBandBox(i, checked); });
            m_BandBoxes.push_back(box);
        }
    }
    connect(m_pList, &CEqListView::rowPicked, this, &CChannelPanel::OnRowPicked);
    connect(m_pEditor, &CBandEditor::bandEdited, this, [this](int row, BandEdit what) { OnBandEdited(row, what); });
    connect(m_pEditor, &CBandEditor::cellChanged, this, [this](int row, int column) {
        // The cell is written only while the editor still edits this channel's EQ on that same
        // row, because Filter() reads the editor's current set and row.
        if (m_pChannel && m_pEditor->Bands() == &m_pChannel->EQ() && m_pEditor->Row() == row)
            m_pList->WriteCell(row, column, *m_pEditor->Filter());
    });
    connect(m_pEditor, &CBandEditor::graphRedraw, this, &CChannelPanel::RedrawGraph);
}

CChannelPanel::~CChannelPanel() {
    CNumEdit::DropTypedText(this);
    // The bands outlive the panel: they must not keep pointers to its faders.
    m_pEditor->SetBands(nullptr);
    // The derived panel is gone already; the children die after this body. A field that loses
    // the focus on the way (and commits its text then) must not call into what is left.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

void CChannelPanel::SetData(CKTV_Data* pData) {
    // Setting the same container again changes nothing and keeps the faders attached.
    if (pData == m_pData) return;
    // The faders are taken back from the old bands before the channel pointer is dropped.
    m_pEditor->SetBands(nullptr);
    m_pChannel = nullptr;
    m_pData = pData;
}

QAbstractButton* CChannelPanel::BandBox(int i) const {
    // Any index outside the boxes gives nullptr, which includes every index when there are no
    // boxes and both crossover rows, so ShowBandBox ignores those rows.
    return i >= 0 && i < static_cast<int>(m_BandBoxes.size()) ? m_BandBoxes[static_cast<std::size_t>(i)] : nullptr;
}

void CChannelPanel::RedrawGraph(int row) {
    if (m_fnRedraw) m_fnRedraw(row);
}

// ---------------------------------------------------------------------------------------------
// Operations of the main view

void CChannelPanel::LoadFromModel() {
    // Without data nothing is reloaded and the previous channel pointer is kept.
    if (!m_pData) return;
    m_pChannel = TakeChannel();
    LoadOwnControls();
    FillEqList();
}

void CChannelPanel::ApplyLanguage() {
    ApplyOwnLanguage();
    m_pEditor->ApplyLanguage();
    for (CButtonRadio* box : m_BandBoxes) box->setText(PanelText::Text(PanelText::kBandBox));
    m_pList->Rebuild();
    m_pList->ShowSelected(CurrentRow());
    FillEqList();
    update();
}

void CChannelPanel::FillEqList() {
    if (!m_pData) return;
    m_pChannel = TakeChannel();
    if (!m_pChannel) return;
    CKTVEQ& bands = m_pChannel->EQ();
    m_pEditor->SetBands(&bands);
    const int total = m_pEditor->RowTotal();
    for (int row = 0; row < total; ++row) {
        // The EQ bands come first, then the high-pass, then the low-pass; with 9 bands, row 9
        // reads HighPass() and row 10 reads LowPass().
        const CFilter& filter = m_pEditor->IsHighPassRow(row)  ? bands.HighPass()
                                : m_pEditor->IsLowPassRow(row) ? bands.LowPass()
                                                               : bands.GetBand(row);
        m_pList->WriteRow(row, filter);
    }
    for (int i = 0; i < static_cast<int>(m_BandBoxes.size()); ++i) ShowBandBox(i);
    m_pList->ShowSelected(CurrentRow());
    ShowRow();
}

void CChannelPanel::ShowRow() {
    // SetRow refuses a row outside the set, and then the editor keeps showing what it showed
    // before.
    if (!m_pEditor->SetRow(CurrentRow())) return;
    m_pEditor->ShowRow();
}

void CChannelPanel::SelectRow(int row) {
    if (!m_pEditor->SetRow(row)) return; // not a row of this channel
    SetCurrentRow(row);
    ShowBandBox(row);
    // The row is rewritten only when there is a channel, since Filter() reads the band set given
    // to the editor.
    if (CFilter* filter = m_pChannel ? m_pEditor->Filter() : nullptr) m_pList->WriteRow(row, *filter);
    ShowRow();
    m_pList->ShowSelected(row);
    // The graph highlights the band now edited, not the one picked in the list before.
    RedrawGraph(row);
}

// ---------------------------------------------------------------------------------------------
// List and boxes

void CChannelPanel::OnRowPicked(int row) {
    // Picks outside the rows are ignored. Unlike SelectRow, this path does not rewrite the list
    // row.
    if (row < 0 || row >= m_pEditor->RowTotal()) return;
    SetCurrentRow(row);
    RedrawGraph(row);
    ShowRow();
    m_pList->SetFocusFlag();
}

void CChannelPanel::OnBandEdited(int row, BandEdit) { ShowBandBox(row); }

void CChannelPanel::ShowBandBox(int band) {
    QAbstractButton* box = BandBox(band);
    // A checked box means the band is off.
    if (box && m_pChannel) box->setChecked(m_pChannel->Band(band).IsOff());
}

void CChannelPanel::OnBandBox(int band, bool checked) {
    // Without a channel there is no filter to change, so the click sets no band.
    if (!m_pChannel) {
        ShowBandBox(band);
        return;
    }
    CFilter& filter = m_pChannel->Band(band);
    filter.SetBandOff(checked);
    OnBandEdited(band, BandEdit::Off);
    // The list and, when the band is the one edited, the editor show the new state too.
    m_pList->WriteCell(band, CEqListView::COL_GAIN, filter);
    // The editor is moved to this band and its bypass state refreshed only when the band is the
    // current row.
    if (band == CurrentRow() && m_pEditor->SetRow(band)) m_pEditor->ShowOffState();
    RedrawGraph(band);
}

// ---------------------------------------------------------------------------------------------
// Layout and background

int CChannelPanel::PlaceEqList(int xDlu, int yDlu) {
    const QRect list(DluX(xDlu), DluY(yDlu), m_pList->FullWidth(), m_pList->FullHeight());
    m_pList->setGeometry(list);
    // Without boxes the area on the right begins after the list; a list ending at pixel 299 gives
    // 300 * 2 / 3 + 3 = 203.
    if (m_BandBoxes.empty()) return (list.right() + 1) * 2 / 3 + kBoxGapDlu;
    // The boxes sit beside the rows of their bands.
    const int firstRowTop = list.top() + m_pList->frameWidth() + m_pList->horizontalHeader()->sizeHint().height();
    const int boxLeft = list.right() + 1 + DluX(kBoxGapDlu);
    for (int i = 0; i < static_cast<int>(m_BandBoxes.size()); ++i)
        m_BandBoxes[static_cast<std::size_t>(i)]->setGeometry(boxLeft, firstRowTop + i * CEqListView::kRowHeight,
                                                              DluX(kBoxWidthDlu), CEqListView::kRowHeight);
    return (boxLeft + DluX(kBoxWidthDlu)) * 2 / 3 + kBoxGapDlu;
}

void CChannelPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), g_brushPanel);
}
