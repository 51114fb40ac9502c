// One page of the program dialog: the slot list on the left, the device operations (load or
// store, the slot's name, Upload and Delete) and the PC actions on the right. The dialog builds it
// twice, for the user programs and for the effects; the page only shows, the dialog decides.
#pragma once

#include <QString>
#include <QWidget>

#include "core/model/Language.h"

class CListCtrlCl;
class CButtonRadio;
class CXPButton;
class CChEnEdit;
class CSxGroupBox;

class CProgramPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kModeCount = 2;     // load, store
    static constexpr int kPcActionCount = 4; // load one, save one, load all, save all
    static constexpr int kNameLimit = 12;    // characters that can be typed into a name

    // rows: the slots listed, numbered from 1. modes and pcActions: the radios' texts.
    CProgramPage(int rows, const BiText (&modes)[kModeCount], const BiText (&pcActions)[kPcActionCount],
                 QWidget* parent);

    // The radios' checks and Upload's store face.
    void ShowMode(int mode);
    void ShowPcAction(int action);
    // Selects a row without emitting rowSelected: the list only mirrors the dialog's choice.
    void MirrorSelection(int row);
    void SetRowName(int row, const QString& name);

    CListCtrlCl* List() const { return m_pList; }
    CChEnEdit* Name() const { return m_pName; }
    CXPButton* Upload() const { return m_pUpload; }
    CXPButton* Delete() const { return m_pDelete; }
    CXPButton* Ok() const { return m_pOk; }
    CButtonRadio* ModeRadio(int mode) const { return m_pModeRadio[mode == 1 ? 1 : 0]; }
    CButtonRadio* PcRadio(int action) const { return m_pPcRadio[action]; }

signals:
    void rowSelected(int row);
    void modeClicked(int mode);
    void pcActionClicked(int action);
    void uploadClicked();
    void deleteClicked();
    void okClicked();

private:
    // A column of radios in a group; a click emits `clicked` with the radio's index.
    template <int N>
    void AddRadioColumn(QWidget* group, CButtonRadio* (&radios)[N], void (CProgramPage::*clicked)(int));
    void ApplyLanguage();

    const BiText (&m_modeTexts)[kModeCount];
    const BiText (&m_pcTexts)[kPcActionCount];
    CListCtrlCl* m_pList = nullptr;
    CSxGroupBox* m_pDeviceGroup = nullptr;
    CSxGroupBox* m_pPcGroup = nullptr;
    CButtonRadio* m_pModeRadio[kModeCount] = {};
    CChEnEdit* m_pName = nullptr;
    CXPButton* m_pUpload = nullptr;
    CXPButton* m_pDelete = nullptr;
    CButtonRadio* m_pPcRadio[kPcActionCount] = {};
    CXPButton* m_pOk = nullptr;
};
