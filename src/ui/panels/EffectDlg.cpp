#include "ui/panels/EffectDlg.h"

#include "core/channels/Effect_Data.h"
#include "core/channels/KTV_Data.h"
#include "core/response/Filter.h"
#include "ui/controls/SharedStyle.h"

namespace {

// Layout in dialog units.
constexpr int kListX = 8;
constexpr int kTopY = 3;
constexpr int kEditorWidth = 180;
constexpr int kRightMargin = 8;

CChannelPanel::Options EffectOptions() {
    CChannelPanel::Options options;
    options.editor.bandCount = CEffectDlg::kBandCount;
    options.editor.familyShown = false;
    // The rows' ranges keep the high-pass below the low-pass already.
    options.editor.crossoverOrder = false;
    // Its bands are always peaking bands and take the whole axis.
    options.editor.limits = [](int row, const CFilter&) {
        if (row == CEffectDlg::kHighPassRow || row == CEffectDlg::kLowPassRow)
            return CrossoverFrequencyLimits(CHANNEL_EFFECT, row == CEffectDlg::kHighPassRow);
        return FrequencyLimits{};
    };
    return options;
}

} // namespace

CEffectDlg::CEffectDlg(QWidget* parent) : CChannelPanel(EffectOptions(), parent) {
    // The texts first: the list's header and rows must exist before it is measured.
    ApplyLanguage();
    setFixedSize(DluX(kWidthDlu), DluY(kHeightDlu));
    PlaceEqList(kListX, kTopY);
    Editor()->PlaceColumn(kWidthDlu - kRightMargin - kEditorWidth, kTopY, kEditorWidth);
}

CChannelModel* CEffectDlg::TakeChannel() {
    m_pEffect = Data() ? &Data()->Effect() : nullptr;
    return m_pEffect;
}
