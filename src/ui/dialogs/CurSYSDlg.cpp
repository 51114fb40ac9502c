#include "ui/dialogs/CurSYSDlg.h"

#include <QComboBox>
#include <QKeyEvent>

#include "core/channels/KTV_Data.h"
#include "core/model/DataDefine.h"
#include "core/model/DeviceInfo.h"
#include "core/model/Notifier.h"
#include "ui/controls/ChEnEdit.h"
#include "ui/controls/DialogKeys.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/SxGroupBox.h"
#include "ui/controls/XPButton.h"
#include "ui/panels/PanelWidgets.h"
#include "ui/panels/SystemText.h"

namespace {
constexpr BiText kBacklightLabel{"背景灯", "Backlight"};
} // namespace

CCurSYSDlg::CCurSYSDlg(QWidget* parent) : QWidget(parent) {
    SetPanelBackground(this);
    resize(DluRect(0, 0, 392, 107).size());

    m_pGroup = new CSxGroupBox(this);
    m_pGroup->setGeometry(DluRect(8, 8, 240, 66));
    for (int line = 0; line < 2; ++line) {
        m_pInfo[line] = new CChEnEdit(this);
        m_pInfo[line]->AllowDoubleByte(false);
        m_pInfo[line]->SetTypedLimit(DEVICE_INFO_LINE_CHARS);
        m_pInfo[line]->setFont(g_fontEdit);
        m_pInfo[line]->setGeometry(DluRect(16, 24 + line * 22, 150, 14));
    }
    m_pUpdate = new CXPButton(this);
    m_pUpdate->setGeometry(DluRect(178, 34, 60, 16));
    m_pBacklightLabel = PanelWidgets::MakeLabel(this);
    m_pBacklightLabel->setGeometry(DluRect(260, 26, 50, 10));
    m_pBacklight = PanelWidgets::MakeCombo(this);
    m_pBacklight->setGeometry(DluRect(312, 24, 70, 14));

    connect(m_pUpdate, &QAbstractButton::clicked, this, &CCurSYSDlg::OnUpdate);
    // activated: choosing the selected entry again is reported too (and then sends nothing).
    connect(m_pBacklight, &QComboBox::activated, this, &CCurSYSDlg::OnBacklight);
    ApplyLanguage();
}

void CCurSYSDlg::ApplyLanguage() {
    m_pGroup->SetText(SystemText::Text(SystemText::kInformation));
    m_pUpdate->SetLettering(QString::fromUtf8(SystemText::kUpData.zh), QString::fromUtf8(SystemText::kUpData.en));
    m_pBacklightLabel->SetText(SystemText::Text(kBacklightLabel));
    PanelWidgets::FillCombo(m_pBacklight, SystemText::kBacklightItems);
}

void CCurSYSDlg::LoadValues() {
    if (!m_pData) return; // nothing to show before SetData
    PanelWidgets::SelectIndex(m_pBacklight, m_pData->Image().system.backlight);
    for (int line = 0; line < 2; ++line)
        m_pInfo[line]->setText(QString::fromLatin1(DeviceInfoLine(m_pData->Image(), line)));
}

void CCurSYSDlg::OnBacklight(int index) {
    if (!m_pData || index < 0 || index == m_pData->Image().system.backlight) return;
    m_pData->Image().system.backlight = static_cast<std::uint8_t>(index);
    m_hooks.SendSystemItem(ESystemItem::Backlight, 0);
}

void CCurSYSDlg::OnUpdate() {
    // The edits refuse double-byte characters, so one character is one byte.
    if (!m_pData || !StoreDeviceInfo(m_pData->Image(), m_pInfo[0]->text().toLatin1().toStdString(),
                                     m_pInfo[1]->text().toLatin1().toStdString()))
        return;
    m_hooks.SendSystemItem(ESystemItem::DeviceInfo, 0);
    ShowMessage(SystemText::kUpdated);
}

void CCurSYSDlg::keyPressEvent(QKeyEvent* event) {
    if (!TakeEnterAndEscape(this, event)) QWidget::keyPressEvent(event);
}
