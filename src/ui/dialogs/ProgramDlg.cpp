#include "ui/dialogs/ProgramDlg.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>

#include "core/device/LinkController.h"
#include "core/model/DataDefine.h"
#include "core/model/Notifier.h"
#include "core/presets/PresetFolders.h"
#include "ui/controls/ButtonRadio.h"
#include "ui/controls/ChEnEdit.h"
#include "ui/controls/DialogKeys.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/RecentFileList.h"

namespace {

constexpr int kEffectRows = LAST_EFFECT_NUMBER - FIRST_EFFECT_NUMBER + 1;

const BiText kTitle{"程序", "Program"};
const BiText kUserPage{"用户数据", "User Data"};
const BiText kEffectPage{"效果数据", "Effect Data"};
const BiText kProgramMode[CProgramPage::kModeCount] = {{"从设备调用一组用户数据", "Load program"},
                                                       {"存储一组用户数据到设备", "Store program"}};
const BiText kEffectMode[CProgramPage::kModeCount] = {{"从设备调用一组效果数据", "Load effect"},
                                                      {"存储一组效果数据到设备", "Store effect"}};
const BiText kProgramPc[CProgramPage::kPcActionCount] = {{"从PC读出一组用户数据", "Load program from PC"},
                                                         {"存储一组用户数据到PC", "Store program to PC"},
                                                         {"从PC调用所有组用户数据", "Load all program from PC"},
                                                         {"存储所有组用户数据到PC", "Store all program to PC"}};
const BiText kEffectPc[CProgramPage::kPcActionCount] = {{"从PC读出一组效果数据", "Load effect from PC"},
                                                        {"存储一组效果数据到PC", "Store effect to PC"},
                                                        {"从PC调用所有组效果数据", "Load all effect from PC"},
                                                        {"存储所有组效果数据到PC", "Store all effect to PC"}};

const BiText kNotAPreset{"文件名不是 .DataFile、.ALLDataFile、.EffFile 或 .ALLEffFile 的预设文件：",
                         "The name is not that of a .DataFile, .ALLDataFile, .EffFile or .ALLEffFile preset: "};

// Program 10 is always listed under this name; its name edit shows it with a leading space.
const char* const kDefaultRow = "Default";
const char* const kDefaultEdit = " Default";

QString U(const BiText& text) { return QString::fromUtf8(text.Pick()); }
QString FromStd(const std::string& text) { return QString::fromStdString(text); }

struct FileDialogSpec {
    const char* filter;
    const char* defaultSuffix; // empty: the controller appends the extension itself
};

FileDialogSpec SpecOf(PresetKind kind, bool save) {
    switch (kind) {
    case PresetKind::Program: return {"*.DataFile (*.DataFile)", ""};
    case PresetKind::AllPrograms: return {"*.ALLDataFile (*.ALLDataFile)", save ? "ALLDataFile" : ""};
    case PresetKind::Effect:
        return {save ? "*.EffFile (*.EffFile)" : Tr("所有文件 (*.EffFile)", "All files (*.EffFile)"), ""};
    case PresetKind::AllEffects: return {"*.ALLEffFile (*.ALLEffFile)", save ? "ALLEffFile" : ""};
    }
    return {"", ""};
}

} // namespace

CProgramDlg::CProgramDlg(CLinkController& controller, CControllerView* view, const CPresetFolders& folders,
                         QWidget* parent)
    : QDialog(parent), m_controller(controller), m_pView(view), m_folders(folders), m_slots(controller),
      m_bLinked(controller.IsConnected()) {
    SetPanelBackground(this);
    setFixedSize(DluRect(0, 0, 352, 230).size());
    setWindowTitle(U(kTitle));

    m_pUserPageRadio = new CButtonRadio(this);
    m_pUserPageRadio->setGeometry(DluRect(10, 6, 90, 12));
    m_pEffectPageRadio = new CButtonRadio(this);
    m_pEffectPageRadio->setGeometry(DluRect(110, 6, 90, 12));
    m_pUserPageRadio->setText(U(kUserPage));
    m_pEffectPageRadio->setText(U(kEffectPage));
    for (CButtonRadio* radio : {m_pUserPageRadio, m_pEffectPageRadio})
        radio->setFont(g_bChinese ? QFont(g_fontSong) : QFont(g_fontEdit));
    connect(m_pUserPageRadio, &QAbstractButton::clicked, this, [this] { SetPage(PAGE_USER); });
    connect(m_pEffectPageRadio, &QAbstractButton::clicked, this, [this] { SetPage(PAGE_EFFECT); });

    m_pPrograms = new CProgramPage(STORED_PROGRAM_COUNT, kProgramMode, kProgramPc, this);
    m_pEffects = new CProgramPage(kEffectRows, kEffectMode, kEffectPc, this);
    ConnectPage(m_pPrograms,
                {&CProgramDlg::SelectProgramRow, &CProgramDlg::SetProgramMode, &CProgramDlg::SetProgramPcAction,
                 &CProgramDlg::OnProgramUpload, &CProgramDlg::OnProgramDelete, &CProgramDlg::OnProgramOk});
    ConnectPage(m_pEffects,
                {&CProgramDlg::SelectEffectRow, &CProgramDlg::SetEffectMode, &CProgramDlg::SetEffectPcAction,
                 &CProgramDlg::OnEffectUpload, &CProgramDlg::OnEffectDelete, &CProgramDlg::OnEffectOk});
    for (int n = 1; n <= STORED_PROGRAM_COUNT; ++n) ShowProgramRow(n);
    for (int n = FIRST_EFFECT_NUMBER; n <= LAST_EFFECT_NUMBER; ++n) ShowEffectRow(n);

    SetProgramMode(MODE_LOAD);
    SetEffectMode(MODE_LOAD);
    SetProgramPcAction(PC_LOAD_ONE);
    SetEffectPcAction(PC_LOAD_ONE);
    m_pPrograms->MirrorSelection(0);
    m_pEffects->MirrorSelection(0);
    SetPage(PAGE_USER);
}

CProgramDlg::~CProgramDlg() = default;

void CProgramDlg::ConnectPage(CProgramPage* page, const PageOps& ops) {
    connect(page, &CProgramPage::rowSelected, this, ops.selectRow);
    connect(page, &CProgramPage::modeClicked, this, ops.setMode);
    connect(page, &CProgramPage::pcActionClicked, this, ops.setPcAction);
    connect(page, &CProgramPage::uploadClicked, this, ops.upload);
    connect(page, &CProgramPage::deleteClicked, this, ops.del);
    connect(page, &CProgramPage::okClicked, this, ops.ok);
}

void CProgramDlg::ShowProgramRow(int n) {
    m_pPrograms->SetRowName(n - 1, n == kDefaultProgram ? QString::fromLatin1(kDefaultRow)
                                                        : FromStd(CProgramSlots::ProgramName(n, m_controller.Image())));
}

void CProgramDlg::ShowEffectRow(int n) {
    m_pEffects->SetRowName(n - FIRST_EFFECT_NUMBER, FromStd(CProgramSlots::EffectName(n, m_controller.Image())));
}

void CProgramDlg::keyPressEvent(QKeyEvent* event) {
    if (!TakeEnterAndEscape(this, event)) QDialog::keyPressEvent(event);
}

// --- Pages, rows, modes ------------------------------------------------------------------------

void CProgramDlg::SetPage(int page) {
    m_nPage = page == PAGE_EFFECT ? PAGE_EFFECT : PAGE_USER;
    m_pUserPageRadio->setChecked(m_nPage == PAGE_USER);
    m_pEffectPageRadio->setChecked(m_nPage == PAGE_EFFECT);
    m_pPrograms->setVisible(m_nPage == PAGE_USER);
    m_pEffects->setVisible(m_nPage == PAGE_EFFECT);
}

void CProgramDlg::SelectProgramRow(int row) {
    if (row < 0 || row >= STORED_PROGRAM_COUNT) return;
    m_nSelectedProgram = row + 1;
    m_pPrograms->MirrorSelection(row);
    CChEnEdit* name = m_pPrograms->Name();
    if (m_nSelectedProgram == kDefaultProgram) {
        name->setReadOnly(true);
    } else {
        if (m_nProgramMode == MODE_STORE) {
            name->setReadOnly(false);
            name->setFocus();
        }
        m_pPrograms->Delete()->setEnabled(true);
    }
    name->setText(m_nSelectedProgram == kDefaultProgram
                      ? QString::fromLatin1(kDefaultEdit)
                      : FromStd(CProgramSlots::ProgramName(m_nSelectedProgram, m_controller.Image())));
}

void CProgramDlg::SelectEffectRow(int row) {
    if (row < 0 || row >= kEffectRows) return;
    m_nSelectedEffect = row + FIRST_EFFECT_NUMBER;
    m_pEffects->MirrorSelection(row);
    ApplyEffectRule();
    m_pEffects->Name()->setText(FromStd(CProgramSlots::EffectName(m_nSelectedEffect, m_controller.Image())));
}

void CProgramDlg::ApplyEffectRule() {
    const bool user = CProgramSlots::IsUserEffect(m_nSelectedEffect);
    CChEnEdit* name = m_pEffects->Name();
    if (m_nEffectMode == MODE_STORE) {
        m_pEffects->Upload()->setEnabled(user);
        m_pEffects->Delete()->setEnabled(user);
        name->setReadOnly(!user);
        if (user) name->setFocus();
    } else {
        m_pEffects->Delete()->setEnabled(user);
        name->setReadOnly(true);
        m_pEffects->Upload()->setEnabled(true);
    }
}

void CProgramDlg::SetProgramMode(int mode) {
    m_nProgramMode = mode == MODE_STORE ? MODE_STORE : MODE_LOAD;
    m_pPrograms->ShowMode(m_nProgramMode);
    CChEnEdit* name = m_pPrograms->Name();
    if (m_nProgramMode == MODE_LOAD) {
        name->setReadOnly(true);
        name->setVisible(false);
    } else {
        // The selected program can be named at once; program 10 keeps its fixed name.
        name->setReadOnly(m_nSelectedProgram == kDefaultProgram);
        name->setVisible(true);
    }
}

void CProgramDlg::SetEffectMode(int mode) {
    m_nEffectMode = mode == MODE_STORE ? MODE_STORE : MODE_LOAD;
    m_pEffects->ShowMode(m_nEffectMode);
    m_pEffects->Name()->setVisible(m_nEffectMode == MODE_STORE);
    ApplyEffectRule();
}

void CProgramDlg::SetProgramPcAction(int action) {
    m_nProgramPcAction = ClampAction(action);
    m_pPrograms->ShowPcAction(m_nProgramPcAction);
}

void CProgramDlg::SetEffectPcAction(int action) {
    m_nEffectPcAction = ClampAction(action);
    m_pEffects->ShowPcAction(m_nEffectPcAction);
}

// --- Device operations: the slots' rules are the core's, the dialog shows what changed ---------

void CProgramDlg::OnProgramUpload() {
    const int n = m_nSelectedProgram;
    if (m_nProgramMode == MODE_STORE) {
        if (m_slots.StoreProgram(n, m_pPrograms->Name()->text().toStdString()) != CProgramSlots::Result::Done) return;
        if (n != kDefaultProgram) ShowProgramRow(n);
    } else {
        m_slots.RecallProgram(n);
    }
    accept();
}

void CProgramDlg::OnProgramDelete() {
    const int n = m_nSelectedProgram;
    if (!m_slots.ClearProgram(n, m_bLinked) || n == kDefaultProgram) return;
    ShowProgramRow(n);
    m_pPrograms->Name()->clear();
}

void CProgramDlg::OnEffectUpload() {
    const int n = m_nSelectedEffect;
    if (m_nEffectMode == MODE_STORE) {
        const std::string name = m_pEffects->Name()->text().toStdString();
        if (m_slots.StoreEffect(n, name, m_bLinked) != CProgramSlots::Result::Done) return;
        ShowEffectRow(n);
        if (m_pView) m_pView->SetNameField(CProgramSlots::LiveEffectName(m_controller.Image()));
    } else if (m_slots.RecallEffect(n, m_bLinked) != CProgramSlots::Result::Done) {
        return;
    }
    accept();
}

void CProgramDlg::OnEffectDelete() {
    const int n = m_nSelectedEffect;
    if (!m_slots.ClearEffect(n, m_bLinked)) return;
    ShowEffectRow(n);
    m_pEffects->Name()->clear();
}

// --- PC actions ------------------------------------------------------------------------------------

std::unique_ptr<QFileDialog> CProgramDlg::MakeFileDialog(const CPresetFolders& folders, PresetKind kind, bool save,
                                                         QWidget* parent, const QString& startFolder) {
    const FileDialogSpec spec = SpecOf(kind, save);
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Overwriting asks first (the dialog's default, kept on purpose).
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->setNameFilter(QString::fromUtf8(spec.filter));
    if (*spec.defaultSuffix) dialog->setDefaultSuffix(QString::fromLatin1(spec.defaultSuffix));
    // The initial name's folder is where the dialog opens; its wildcard is the list's filter.
    const QFileInfo initial(QString::fromStdString(folders.InitialFileName(kind)));
    dialog->setDirectory(startFolder.isEmpty() ? initial.absolutePath() : startFolder);
    return dialog;
}

QString CProgramDlg::StartFolder(const CPresetFolders& folders, PresetKind kind) {
    const QString last = CRecentFileList().LastFolder(kind);
    return last.isEmpty() ? QFileInfo(QString::fromStdString(folders.InitialFileName(kind))).absolutePath() : last;
}

QString CProgramDlg::ChooseFile(PresetKind kind, bool save) {
    QString path;
    if (m_chooser) {
        path = m_chooser(kind, save);
    } else {
        std::unique_ptr<QFileDialog> dialog = MakeFileDialog(m_folders, kind, save, this, StartFolder(m_folders, kind));
        if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            path = dialog->selectedFiles().first();
    }
    // The next dialog of this kind opens where the user went this time.
    if (!path.isEmpty()) CRecentFileList().NoteFolder(kind, path);
    return path;
}

bool CProgramDlg::ClosesAfter(PresetKind kind, bool save, const OperationResult& result) {
    switch (result.outcome) {
    case Outcome::Done:
    case Outcome::NotLinked:
    case Outcome::PortFailed:
    case Outcome::Refused: return true;
    case Outcome::Cancelled: return false;
    case Outcome::Failed: break;
    }
    // A failed write has been reported; there is nothing left to choose.
    if (save) return true;
    // A file of the wrong length is refused whole and leaves the dialog open; of the other refused
    // files only a single effect file closes it.
    return result.preset != PresetResult::TooShort && result.preset != PresetResult::WrongLength &&
           kind == PresetKind::Effect;
}

bool CProgramDlg::RunPcAction(bool effects, int action) {
    const int clamped = ClampAction(action);
    const bool whole = clamped == PC_LOAD_ALL || clamped == PC_SAVE_ALL;
    const PresetKind kind = effects ? (whole ? PresetKind::AllEffects : PresetKind::Effect)
                                    : (whole ? PresetKind::AllPrograms : PresetKind::Program);
    const bool save = clamped == PC_SAVE_ONE || clamped == PC_SAVE_ALL;
    if (clamped == PC_SAVE_ALL) {
        // Unlinked, the controller says so and the dialog closes: no file is asked for first.
        const QString path = m_controller.IsConnected() ? ChooseFile(kind, true) : QString();
        // The backup is written only when its reads are in.
        return ClosesAfter(kind, save, m_controller.SavePresetFile(kind, path.toStdString()));
    }
    return ClosesAfter(kind, save, UseFile(kind, save, ChooseFile(kind, save)));
}

OperationResult CProgramDlg::UseFile(PresetKind kind, bool save, const QString& path) {
    const OperationResult result = save ? m_controller.SavePresetFile(kind, path.toStdString())
                                        : m_controller.LoadPresetFile(kind, path.toStdString());
    if (ClosesAfter(kind, save, result)) NoteRecentFile(kind, save, path);
    if (result.outcome == Outcome::Done && !path.isEmpty())
        emit presetFileDone(save ? QString::fromStdString(FixPresetExtension(path.toStdString(), kind)) : path, save,
                            static_cast<int>(kind));
    return result;
}

bool CProgramDlg::SaveEditedProgram() {
    return UseFile(PresetKind::Program, true, ChooseFile(PresetKind::Program, true)).Ok();
}

bool CProgramDlg::LoadFile(const QString& path) {
    PresetKind kind = PresetKind::Program;
    if (!PresetKindFromName(path.toStdString(), &kind)) {
        ShowMessage(kNotAPreset.Pick() + path.toStdString());
        return false;
    }
    return UseFile(kind, false, path).Ok();
}

void CProgramDlg::NoteRecentFile(PresetKind kind, bool save, const QString& path) {
    if (path.isEmpty()) return;
    // A success is reported for some failures as well: only a file that is there now counts.
    const std::string used = save ? FixPresetExtension(path.toStdString(), kind) : path.toStdString();
    if (!save && !HasPresetExtension(used, kind)) return;
    const QFileInfo info(QString::fromStdString(used));
    if (info.isFile()) emit presetFileUsed(info.absoluteFilePath());
}

void CProgramDlg::OnProgramOk() {
    if (RunPcAction(false, m_nProgramPcAction)) accept();
}

void CProgramDlg::OnEffectOk() {
    if (RunPcAction(true, m_nEffectPcAction)) accept();
}
