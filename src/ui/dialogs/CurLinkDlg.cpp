#include "ui/dialogs/CurLinkDlg.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>

#include "core/channels/KTV_Data.h"
#include "core/channels/KTV_OutData.h"
#include "ui/controls/DialogKeys.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/SxGroupBox.h"
#include "ui/panels/PanelWidgets.h"
#include "ui/panels/SystemText.h"

CCurLinkDlg::CCurLinkDlg(const CKTV_Data& model, QWidget* parent) : QWidget(parent), m_data(model) {
    SetPanelBackground(this);
    resize(DluRect(0, 0, 357, 102).size());

    m_pGroup = new CSxGroupBox(this);
    m_pGroup->setGeometry(DluRect(8, 8, 341, 42));
    for (int output = 0; output < kOutputs; ++output) {
        const int x = 16 + output * 83;
        m_pLabel[output] = PanelWidgets::MakeLabel(this, false);
        m_pLabel[output]->setGeometry(DluRect(x, 26, 24, 10));
        m_pList[output] = PanelWidgets::MakeCombo(this);
        m_pList[output]->setGeometry(DluRect(x + 26, 24, 50, 14));
        connect(m_pList[output], &QComboBox::activated, this,
                [this, output](int group) { OnLinkChanged(output, group); });
    }
    ApplyLanguage();
}

void CCurLinkDlg::ApplyLanguage() {
    m_pGroup->SetText(SystemText::Text(SystemText::kMode));
    for (int output = 0; output < kOutputs; ++output) {
        m_pLabel[output]->SetText(SystemText::Text(SystemText::kLinkOutputs[output]));
        PanelWidgets::FillCombo(m_pList[output], SystemText::kLinkOutputs);
    }
}

void CCurLinkDlg::LoadValues() {
    for (int output = 0; output < kOutputs; ++output)
        PanelWidgets::SelectIndex(m_pList[output], m_data.OutputLinkGroup()[static_cast<std::size_t>(output)]);
}

void CCurLinkDlg::OnLinkChanged(int output, int group) {
    if (output < 0 || output >= kOutputs || group < 0 || group >= kOutputs) return;
    m_hooks.SetOutputLink(group, output);
}

void CCurLinkDlg::keyPressEvent(QKeyEvent* event) {
    if (!TakeEnterAndEscape(this, event)) QWidget::keyPressEvent(event);
}

void CCurLinkDlg::mousePressEvent(QMouseEvent* event) {
    // A click on the background takes the focus away from an open list.
    if (event->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}
