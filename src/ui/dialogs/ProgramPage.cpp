#include "ui/dialogs/ProgramPage.h"

#include "ui/controls/ButtonRadio.h"
#include "ui/controls/ChEnEdit.h"
#include "ui/controls/ListCtrlCl.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/SxGroupBox.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/DialogText.h"

namespace {

const BiText kColumnProgram{"程序", "Program"};
const BiText kColumnName{"名称", "Name"};
const BiText kDeviceGroup{"设备操作", "Device Operation"};
const BiText kPcGroup{"PC操作", "PC Operation"};
const BiText kUpload{"加载", "Upload"};
const BiText kStoreFace{"存储", "Store"};
const BiText kDelete{"删除", "Delete"};

QString U(const BiText& text) { return QString::fromUtf8(text.Pick()); }

void SetLettering(CXPButton* button, const BiText& text) {
    button->SetLettering(QString::fromUtf8(text.zh), QString::fromUtf8(text.en));
}

} // namespace

CProgramPage::CProgramPage(int rows, const BiText (&modes)[kModeCount], const BiText (&pcActions)[kPcActionCount],
                           QWidget* parent)
    : QWidget(parent), m_modeTexts(modes), m_pcTexts(pcActions) {
    setGeometry(DluRect(0, 22, 352, 208));

    m_pList = new CListCtrlCl(this);
    m_pList->setGeometry(DluRect(7, 0, 190, 200));
    connect(m_pList, &QTableWidget::itemSelectionChanged, this, [this] {
        const int row = m_pList->GetSelectedRow();
        if (row >= 0) emit rowSelected(row);
    });

    m_pDeviceGroup = new CSxGroupBox(this);
    m_pDeviceGroup->setGeometry(DluRect(205, 0, 140, 94));
    AddRadioColumn(m_pDeviceGroup, m_pModeRadio, &CProgramPage::modeClicked);
    m_pName = new CChEnEdit(m_pDeviceGroup);
    m_pName->setGeometry(DluRect(8, 44, 110, 14));
    m_pUpload = new CXPButton(m_pDeviceGroup);
    m_pUpload->setGeometry(DluRect(8, 68, 55, 17));
    m_pDelete = new CXPButton(m_pDeviceGroup);
    m_pDelete->setGeometry(DluRect(73, 68, 55, 17));
    connect(m_pUpload, &QAbstractButton::clicked, this, &CProgramPage::uploadClicked);
    connect(m_pDelete, &QAbstractButton::clicked, this, &CProgramPage::deleteClicked);

    m_pPcGroup = new CSxGroupBox(this);
    m_pPcGroup->setGeometry(DluRect(205, 100, 140, 100));
    AddRadioColumn(m_pPcGroup, m_pPcRadio, &CProgramPage::pcActionClicked);
    m_pOk = new CXPButton(m_pPcGroup);
    m_pOk->setGeometry(DluRect(42, 74, 55, 17));
    connect(m_pOk, &QAbstractButton::clicked, this, &CProgramPage::okClicked);

    ApplyLanguage();
    // The columns take the list's font, so they come after it.
    m_pList->SetBkColor(SkinColour::kListBack);
    m_pList->SetTextColor(SkinColour::kListText);
    m_pList->SetGridLines(true);
    m_pList->SetRowHeight(18);
    m_pList->InsertColumn(0, U(kColumnProgram), CListCtrlCl::LVCFMT_CENTER, 65);
    m_pList->InsertColumn(1, U(kColumnName), CListCtrlCl::LVCFMT_CENTER, 200);
    for (int r = 0; r < rows; ++r) m_pList->InsertItem(r, QString::number(r + 1));
}

template <int N>
void CProgramPage::AddRadioColumn(QWidget* group, CButtonRadio* (&radios)[N], void (CProgramPage::*clicked)(int)) {
    for (int i = 0; i < N; ++i) {
        radios[i] = new CButtonRadio(group);
        radios[i]->setGeometry(DluRect(8, 12 + 14 * i, 128, 12));
        connect(radios[i], &QAbstractButton::clicked, this, [this, clicked, i] { emit(this->*clicked)(i); });
    }
}

void CProgramPage::ApplyLanguage() {
    const QFont font = g_bChinese ? QFont(g_fontSong) : QFont(g_fontEdit);
    for (CSxGroupBox* group : {m_pDeviceGroup, m_pPcGroup}) group->setFont(font);
    m_pDeviceGroup->SetText(U(kDeviceGroup));
    m_pPcGroup->SetText(U(kPcGroup));
    for (int m = 0; m < kModeCount; ++m) {
        m_pModeRadio[m]->setText(U(m_modeTexts[m]));
        m_pModeRadio[m]->setFont(font);
    }
    for (int a = 0; a < kPcActionCount; ++a) {
        m_pPcRadio[a]->setText(U(m_pcTexts[a]));
        m_pPcRadio[a]->setFont(font);
    }
    m_pName->setFont(font);
    m_pName->SetTypedLimit(kNameLimit);
    m_pName->AllowDoubleByte(false);
    m_pName->setReadOnly(true);
    SetLettering(m_pUpload, kUpload);
    m_pUpload->SetOnLettering(QString::fromUtf8(kStoreFace.zh), QString::fromUtf8(kStoreFace.en));
    SetLettering(m_pDelete, kDelete);
    SetLettering(m_pOk, DialogText::Ok);
    m_pList->setFont(g_bChinese ? QFont(g_fontSong) : QFont(g_fontList));
}

void CProgramPage::ShowMode(int mode) {
    for (int m = 0; m < kModeCount; ++m) m_pModeRadio[m]->setChecked(m == mode);
    m_pUpload->SetOn(mode == 1);
}

void CProgramPage::ShowPcAction(int action) {
    for (int a = 0; a < kPcActionCount; ++a) m_pPcRadio[a]->setChecked(a == action);
}

void CProgramPage::MirrorSelection(int row) {
    const bool blocked = m_pList->blockSignals(true);
    m_pList->SelectRow(row);
    m_pList->blockSignals(blocked);
}

void CProgramPage::SetRowName(int row, const QString& name) { m_pList->SetItemText(row, 1, name); }
