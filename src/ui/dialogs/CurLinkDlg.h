// The output link page of the device settings: one list per output ML, MR, SL, SR choosing the
// link group the output belongs to.
#pragma once

#include <QWidget>

#include <array>

#include "ui/panels/SystemHooks.h"

class CKTV_Data;

class CFontStatic;
class CSxGroupBox;
class QComboBox;

class CCurLinkDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOutputs = 4; // outputs 0..3

    // The lists show `model`'s link groups.
    explicit CCurLinkDlg(const CKTV_Data& model, QWidget* parent = nullptr);
    void SetHooks(SystemHooks hooks) { m_hooks = std::move(hooks); }

    // Each list selects its output's current link group.
    void LoadValues();
    void ApplyLanguage();
    // A list's choice: output joins group.
    void OnLinkChanged(int output, int group);

    QComboBox* LinkList(int output) const { return m_pList[output < 0 ? 0 : output % kOutputs]; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const CKTV_Data& m_data;
    SystemHooks m_hooks;
    CSxGroupBox* m_pGroup;
    std::array<CFontStatic*, kOutputs> m_pLabel{};
    std::array<QComboBox*, kOutputs> m_pList{};
};
