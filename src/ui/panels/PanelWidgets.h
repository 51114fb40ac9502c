// Small helpers every channel panel uses to make and fill its controls the same way.
#pragma once

#include <QFont>
#include <QString>
#include <cstddef>

#include "core/model/FieldTable.h"
#include "core/model/Language.h"

class CBandFader;
class CButtonRadio;
class CFontStatic;
class CNumEdit;
class QComboBox;
class QWidget;

namespace PanelWidgets {

// Font of combos, check boxes and buttons on a panel.
QFont ControlFont();
// A label on the panel grey, normal weight.
CFontStatic* MakeLabel(QWidget* parent, bool leftAligned = true);
QComboBox* MakeCombo(QWidget* parent);
CButtonRadio* MakeCheck(QWidget* parent);
// A horizontal fader of the panels.
CBandFader* MakeFader(QWidget* parent, int controlId, int min, int max);

// Refills the combo with the texts in the current language and keeps its selection.
void FillCombo(QComboBox* combo, const BiText* texts, std::size_t count);
template <std::size_t N>
void FillCombo(QComboBox* combo, const BiText (&texts)[N]) {
    FillCombo(combo, texts, N);
}
// The same from the texts of a choice list.
void FillCombo(QComboBox* combo, ChoiceList choices);
// Selects entry `index`, or none when the value has no entry (foreign data can hold anything).
void SelectIndex(QComboBox* combo, int index);
// Shows a value in a numeric edit, held to the edit's range (the edit ignores values outside it).
void ShowInEdit(CNumEdit* edit, int value);

} // namespace PanelWidgets
