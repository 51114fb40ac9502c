// The system information page of the device settings: the two-line text the processor shows and
// its display backlight.
#pragma once

#include <QWidget>

#include <array>

#include "ui/panels/SystemHooks.h"

class CChEnEdit;
class CFontStatic;
class CKTV_Data;
class CSxGroupBox;
class CXPButton;
class QComboBox;

class CCurSYSDlg : public QWidget {
    Q_OBJECT
public:
    explicit CCurSYSDlg(QWidget* parent = nullptr);
    void SetHooks(SystemHooks hooks) { m_hooks = std::move(hooks); }
    void SetData(CKTV_Data* model) { m_pData = model; }
    CKTV_Data* Data() const { return m_pData; }

    // The backlight and both information lines from the system items.
    void LoadValues();
    void ApplyLanguage();
    void OnBacklight(int index);
    // "UpData": centres and stores both lines, sends them and says so.
    void OnUpdate();

    CChEnEdit* InfoLine(int line) const { return m_pInfo[line ? 1 : 0]; }
    CXPButton* UpdateButton() const { return m_pUpdate; }
    QComboBox* BacklightList() const { return m_pBacklight; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    SystemHooks m_hooks;
    CKTV_Data* m_pData = nullptr;
    CSxGroupBox* m_pGroup;
    std::array<CChEnEdit*, 2> m_pInfo{};
    CXPButton* m_pUpdate;
    CFontStatic* m_pBacklightLabel;
    QComboBox* m_pBacklight;
};
