// The echo and reverb quick list of the main view: the nine effect parameters with their values,
// and a fader and a field that edit the selected one.
#pragma once

#include <QObject>
#include <QString>

#include "core/model/EditorViewState.h"

class CEffect_Data;
struct EditorViewState;
class CListCtrlCl;
class CFontStatic;
class CNumEdit;
class CBitmapSlider;
class QWidget;

class CEffectQuickList : public QObject {
    Q_OBJECT
public:
    static constexpr int ROW_COUNT = 9;
    static constexpr int ROW_ECHO_SPACE = 2; // shown as text; its field cannot be typed into
    static constexpr int FIRST_REVERB_ROW = 5;

    // The controls are created as children of parent at their places in the main view.
    // The chosen row is `viewState`'s effectRow.
    CEffectQuickList(QWidget* parent, CEffect_Data& effect, EditorViewState& viewState);

    // The value column from the effect object, then SelectEffectRow.
    void RefreshEffectList();
    // Field and fader take the selected row's format, range and value; the label its name.
    void SelectEffectRow();
    // Sets the selected row's parameter and rewrites its value column.
    void ApplyEffectRowValue(int value);
    // Rebuilds columns and rows in the current language.
    void ApplyLanguage();
    // A click on row `row` of the list.
    void ClickRow(int row);

    // The stored value of a row's parameter, and its name in the current language.
    int RowValue(int row) const;
    static QString RowName(int row);

    CListCtrlCl* List() const { return m_pList; }
    CFontStatic* Label() const { return m_pLabel; }
    CNumEdit* Field() const { return m_pField; }
    CBitmapSlider* Fader() const { return m_pFader; }

private:
    // The chosen row; anything outside the table is taken as the nearest row.
    int CurrentRow() const;
    void OnFaderMoved(int pos);
    void OnFieldEntered();
    void WriteValueColumn(int row);

    CEffect_Data& m_effect;
    EditorViewState& m_viewState;
    CListCtrlCl* m_pList;
    CFontStatic* m_pLabel;
    CNumEdit* m_pField;
    CBitmapSlider* m_pFader;
};
