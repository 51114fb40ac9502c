#include "dialogs/ProgramDlg.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>

#include <cstring>

#include "controls/DialogKeys.h"
#include "controls/ButtonRadio.h"
#include "controls/ChEnEdit.h"
#include "controls/ListCtrlCl.h"
#include "controls/SharedStyle.h"
#include "controls/SxGroupBox.h"
#include "controls/XPButton.h"
#include "device/LinkController.h"
#include "dialogs/DialogText.h"
#include "model/DataDefine.h"
#include "model/Notifier.h"
#include "model/Scales.h"
#include "presets/PresetFolders.h"

namespace {

constexpr int kNameBytes = 16;
constexpr int kEffectRows = LAST_EFFECT_NUMBER - FIRST_EFFECT_NUMBER + 1;

const BiText kTitle{"程序", "Program"};
const BiText kUserPage{"用户数据", "User Data"};
const BiText kEffectPage{"效果数据", "Effect Data"};
const BiText kColumnProgram{"程序", "Program"};
const BiText kColumnName{"名称", "Name"};
const BiText kDeviceGroup{"设备操作", "Device Operation"};
const BiText kPcGroup{"PC操作", "PC Operation"};
const BiText kProgramMode[2] = {{"从设备调用一组用户数据", "Load program"}, {"存储一组用户数据到设备", "Store program"}};
const BiText kEffectMode[2] = {{"从设备调用一组效果数据", "Load effect"}, {"存储一组效果数据到设备", "Store effect"}};
const BiText kProgramPc[CProgramDlg::PC_ACTION_COUNT] = {
    {"从PC读出一组用户数据", "Load program from PC"},
    {"存储一组用户数据到PC", "Store program to PC"},
    {"从PC调用所有组用户数据", "Load all program from PC"},
    {"存储所有组用户数据到PC", "Store all program to PC"}};
const BiText kEffectPc[CProgramDlg::PC_ACTION_COUNT] = {
    {"从PC读出一组效果数据", "Load effect from PC"},
    {"存储一组效果数据到PC", "Store effect to PC"},
    {"从PC调用所有组效果数据", "Load all effect from PC"},
    {"存储所有组效果数据到PC", "Store all effect to PC"}};
const BiText kUpload{"加载", "Upload"};
const BiText kStoreFace{"存储", "Store"};
const BiText kDelete{"删除", "Delete"};
const BiText kProgramNameEmpty{"程序名不空!", "Program Name is empty!"};
const BiText kEffectNameEmpty{"效果名为空!", "Effect Name is empty!"};

// Program 10 is always listed under this name; its name edit shows it with a leading space.
const char* const kDefaultRow = "Default";
const char* const kDefaultEdit = " Default";
// What an empty name stores for program 10.
const char* const kDefaultEmpty = "Def";

QString U(const BiText& text) { return QString::fromUtf8(text.Pick()); }
QString NameOf(const std::uint8_t* field) { return QString::fromStdString(GetNameField(field, kNameBytes)); }

QFont DialogFont() { return g_bChinese ? QFont(g_fontSong) : QFont(g_fontEdit); }

bool IsUserEffect(int n) { return n >= FIRST_EFFECT_NUMBER && n <= CProgramDlg::kLastUserEffect; }

void SetupList(CListCtrlCl* list, int rows) {
    list->SetBkColor(SkinColour::kListBack);
    list->SetTextColor(SkinColour::kListText);
    list->SetGridLines(true);
    list->SetRowHeight(18);
    list->InsertColumn(0, U(kColumnProgram), CListCtrlCl::LVCFMT_CENTER, 65);
    list->InsertColumn(1, U(kColumnName), CListCtrlCl::LVCFMT_CENTER, 200);
    for (int r = 0; r < rows; ++r) list->InsertItem(r, QString::number(r + 1));
}

// Selects a row without running the row handler: the list only mirrors the dialog's choice.
void MirrorSelection(CListCtrlCl* list, int row) {
    const bool blocked = list->blockSignals(true);
    list->SelectRow(row);
    list->blockSignals(blocked);
}

struct FileDialogSpec {
    const char* filter;
    const char* defaultSuffix;   // empty: the controller appends the extension itself
};

FileDialogSpec SpecOf(PresetKind kind, bool save) {
    switch (kind) {
    case PresetKind::Program: return {"*.DataFile (*.DataFile)", ""};
    case PresetKind::AllPrograms: return {"*.ALLDataFile (*.ALLDataFile)", save ? "ALLDataFile" : ""};
    case PresetKind::Effect: return {save ? "*.EffFile (*.EffFile)" : "All files (*.EffFile)", ""};
    case PresetKind::AllEffects: return {"*.ALLEffFile (*.ALLEffFile)", save ? "ALLEffFile" : ""};
    }
    return {"", ""};
}

}  // namespace

CProgramDlg::CProgramDlg(CLinkController& controller, CControllerView* view, QWidget* parent)
    : QDialog(parent), m_controller(controller), m_pView(view), m_bLinked(controller.IsConnected()) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, g_brushPanel);
    setPalette(pal);
    setFixedSize(DluRect(0, 0, 352, 230).size());

    m_pUserPageRadio = new CButtonRadio(this);
    m_pUserPageRadio->setGeometry(DluRect(10, 6, 90, 12));
    m_pEffectPageRadio = new CButtonRadio(this);
    m_pEffectPageRadio->setGeometry(DluRect(110, 6, 90, 12));
    connect(m_pUserPageRadio, &QAbstractButton::clicked, this, [this] { SetPage(PAGE_USER); });
    connect(m_pEffectPageRadio, &QAbstractButton::clicked, this, [this] { SetPage(PAGE_EFFECT); });

    BuildUserPage();
    BuildEffectPage();
    ApplyLanguage();
    FillLists();

    SetProgramMode(MODE_LOAD);
    SetEffectMode(MODE_LOAD);
    SetProgramPcAction(PC_LOAD_ONE);
    SetEffectPcAction(PC_LOAD_ONE);
    MirrorSelection(m_pProgramList, 0);
    MirrorSelection(m_pEffectList, 0);
    SetPage(PAGE_USER);
}

CProgramDlg::~CProgramDlg() = default;

void CProgramDlg::BuildUserPage() {
    m_pUserPage = new QWidget(this);
    m_pUserPage->setGeometry(DluRect(0, 22, 352, 208));

    m_pProgramList = new CListCtrlCl(m_pUserPage);
    m_pProgramList->setGeometry(DluRect(7, 0, 190, 200));
    connect(m_pProgramList, &QTableWidget::itemSelectionChanged, this, [this] {
        const int row = m_pProgramList->GetSelectedRow();
        if (row >= 0) SelectProgramRow(row);
    });

    m_pProgramDeviceGroup = new CSxGroupBox(m_pUserPage);
    m_pProgramDeviceGroup->setGeometry(DluRect(205, 0, 140, 94));
    for (int m = 0; m < 2; ++m) {
        m_pProgramModeRadio[m] = new CButtonRadio(m_pProgramDeviceGroup);
        m_pProgramModeRadio[m]->setGeometry(DluRect(8, 12 + 14 * m, 128, 12));
        connect(m_pProgramModeRadio[m], &QAbstractButton::clicked, this, [this, m] { SetProgramMode(m); });
    }
    m_pProgramName = new CChEnEdit(m_pProgramDeviceGroup);
    m_pProgramName->setGeometry(DluRect(8, 44, 110, 14));
    m_pProgramUpload = new CXPButton(m_pProgramDeviceGroup);
    m_pProgramUpload->setGeometry(DluRect(8, 68, 55, 17));
    m_pProgramDelete = new CXPButton(m_pProgramDeviceGroup);
    m_pProgramDelete->setGeometry(DluRect(73, 68, 55, 17));
    connect(m_pProgramUpload, &QAbstractButton::clicked, this, &CProgramDlg::OnProgramUpload);
    connect(m_pProgramDelete, &QAbstractButton::clicked, this, &CProgramDlg::OnProgramDelete);

    m_pProgramPcGroup = new CSxGroupBox(m_pUserPage);
    m_pProgramPcGroup->setGeometry(DluRect(205, 100, 140, 100));
    for (int a = 0; a < PC_ACTION_COUNT; ++a) {
        m_pProgramPcRadio[a] = new CButtonRadio(m_pProgramPcGroup);
        m_pProgramPcRadio[a]->setGeometry(DluRect(8, 12 + 14 * a, 128, 12));
        connect(m_pProgramPcRadio[a], &QAbstractButton::clicked, this, [this, a] { SetProgramPcAction(a); });
    }
    m_pProgramOk = new CXPButton(m_pProgramPcGroup);
    m_pProgramOk->setGeometry(DluRect(42, 74, 55, 17));
    connect(m_pProgramOk, &QAbstractButton::clicked, this, &CProgramDlg::OnProgramOk);
}

void CProgramDlg::BuildEffectPage() {
    m_pEffectPage = new QWidget(this);
    m_pEffectPage->setGeometry(DluRect(0, 22, 352, 208));

    m_pEffectList = new CListCtrlCl(m_pEffectPage);
    m_pEffectList->setGeometry(DluRect(7, 0, 190, 200));
    connect(m_pEffectList, &QTableWidget::itemSelectionChanged, this, [this] {
        const int row = m_pEffectList->GetSelectedRow();
        if (row >= 0) SelectEffectRow(row);
    });

    m_pEffectDeviceGroup = new CSxGroupBox(m_pEffectPage);
    m_pEffectDeviceGroup->setGeometry(DluRect(205, 0, 140, 94));
    for (int m = 0; m < 2; ++m) {
        m_pEffectModeRadio[m] = new CButtonRadio(m_pEffectDeviceGroup);
        m_pEffectModeRadio[m]->setGeometry(DluRect(8, 12 + 14 * m, 128, 12));
        connect(m_pEffectModeRadio[m], &QAbstractButton::clicked, this, [this, m] { SetEffectMode(m); });
    }
    m_pEffectName = new CChEnEdit(m_pEffectDeviceGroup);
    m_pEffectName->setGeometry(DluRect(8, 44, 110, 14));
    m_pEffectUpload = new CXPButton(m_pEffectDeviceGroup);
    m_pEffectUpload->setGeometry(DluRect(8, 68, 55, 17));
    m_pEffectDelete = new CXPButton(m_pEffectDeviceGroup);
    m_pEffectDelete->setGeometry(DluRect(73, 68, 55, 17));
    connect(m_pEffectUpload, &QAbstractButton::clicked, this, &CProgramDlg::OnEffectUpload);
    connect(m_pEffectDelete, &QAbstractButton::clicked, this, &CProgramDlg::OnEffectDelete);

    m_pEffectPcGroup = new CSxGroupBox(m_pEffectPage);
    m_pEffectPcGroup->setGeometry(DluRect(205, 100, 140, 100));
    for (int a = 0; a < PC_ACTION_COUNT; ++a) {
        m_pEffectPcRadio[a] = new CButtonRadio(m_pEffectPcGroup);
        m_pEffectPcRadio[a]->setGeometry(DluRect(8, 12 + 14 * a, 128, 12));
        connect(m_pEffectPcRadio[a], &QAbstractButton::clicked, this, [this, a] { SetEffectPcAction(a); });
    }
    m_pEffectOk = new CXPButton(m_pEffectPcGroup);
    m_pEffectOk->setGeometry(DluRect(42, 74, 55, 17));
    connect(m_pEffectOk, &QAbstractButton::clicked, this, &CProgramDlg::OnEffectOk);
}

void CProgramDlg::ApplyLanguage() {
    setWindowTitle(U(kTitle));
    const QFont font = DialogFont();
    m_pUserPageRadio->setText(U(kUserPage));
    m_pEffectPageRadio->setText(U(kEffectPage));
    for (CButtonRadio* radio : {m_pUserPageRadio, m_pEffectPageRadio}) radio->setFont(font);
    for (CSxGroupBox* group : {m_pProgramDeviceGroup, m_pEffectDeviceGroup}) {
        group->setFont(font);
        group->SetText(U(kDeviceGroup));
    }
    for (CSxGroupBox* group : {m_pProgramPcGroup, m_pEffectPcGroup}) {
        group->setFont(font);
        group->SetText(U(kPcGroup));
    }
    for (int m = 0; m < 2; ++m) {
        m_pProgramModeRadio[m]->setText(U(kProgramMode[m]));
        m_pEffectModeRadio[m]->setText(U(kEffectMode[m]));
        m_pProgramModeRadio[m]->setFont(font);
        m_pEffectModeRadio[m]->setFont(font);
    }
    for (int a = 0; a < PC_ACTION_COUNT; ++a) {
        m_pProgramPcRadio[a]->setText(U(kProgramPc[a]));
        m_pEffectPcRadio[a]->setText(U(kEffectPc[a]));
        m_pProgramPcRadio[a]->setFont(font);
        m_pEffectPcRadio[a]->setFont(font);
    }
    for (CChEnEdit* edit : {m_pProgramName, m_pEffectName}) {
        edit->setFont(font);
        edit->SetTypedLimit(kNameLimit);
        edit->AllowDoubleByte(false);
        edit->setReadOnly(true);
    }
    for (CXPButton* upload : {m_pProgramUpload, m_pEffectUpload}) {
        upload->SetLettering(QString::fromUtf8(kUpload.zh), QString::fromUtf8(kUpload.en));
        upload->SetOnLettering(QString::fromUtf8(kStoreFace.zh), QString::fromUtf8(kStoreFace.en));
    }
    for (CXPButton* button : {m_pProgramDelete, m_pEffectDelete})
        button->SetLettering(QString::fromUtf8(kDelete.zh), QString::fromUtf8(kDelete.en));
    for (CXPButton* button : {m_pProgramOk, m_pEffectOk})
        button->SetLettering(QString::fromUtf8(DialogText::Ok.zh), QString::fromUtf8(DialogText::Ok.en));
    for (CListCtrlCl* list : {m_pProgramList, m_pEffectList}) list->setFont(g_bChinese ? QFont(g_fontSong) : QFont(g_fontList));
}

void CProgramDlg::FillLists() {
    SetupList(m_pProgramList, STORED_PROGRAM_COUNT);
    SetupList(m_pEffectList, kEffectRows);
    for (int n = 1; n <= STORED_PROGRAM_COUNT; ++n) {
        const QString name = n == kDefaultProgram ? QString::fromLatin1(kDefaultRow) : NameOf(g_Programs[n - 1].name);
        m_pProgramList->SetItemText(n - 1, 1, name);
    }
    for (int r = 0; r < kEffectRows; ++r) m_pEffectList->SetItemText(r, 1, NameOf(g_EffectLibrary[r].name));
}

void CProgramDlg::keyPressEvent(QKeyEvent* event) {
    if (!TakeEnterAndEscape(this, event)) QDialog::keyPressEvent(event);
}

// --- Pages, rows, modes ------------------------------------------------------------------------

void CProgramDlg::SetPage(int page) {
    m_nPage = page == PAGE_EFFECT ? PAGE_EFFECT : PAGE_USER;
    m_pUserPageRadio->setChecked(m_nPage == PAGE_USER);
    m_pEffectPageRadio->setChecked(m_nPage == PAGE_EFFECT);
    m_pUserPage->setVisible(m_nPage == PAGE_USER);
    m_pEffectPage->setVisible(m_nPage == PAGE_EFFECT);
}

void CProgramDlg::SelectProgramRow(int row) {
    if (row < 0 || row >= STORED_PROGRAM_COUNT) return;
    m_nSelectedProgram = row + 1;
    MirrorSelection(m_pProgramList, row);
    if (m_nSelectedProgram == kDefaultProgram) {
        m_pProgramName->setReadOnly(true);
    } else {
        if (m_nProgramMode == MODE_STORE) {
            m_pProgramName->setReadOnly(false);
            m_pProgramName->setFocus();
        }
        m_pProgramDelete->setEnabled(true);
    }
    m_pProgramName->setText(m_nSelectedProgram == kDefaultProgram ? QString::fromLatin1(kDefaultEdit)
                                                                   : NameOf(g_Programs[row].name));
}

void CProgramDlg::SelectEffectRow(int row) {
    if (row < 0 || row >= kEffectRows) return;
    m_nSelectedEffect = row + FIRST_EFFECT_NUMBER;
    MirrorSelection(m_pEffectList, row);
    ApplyEffectRule();
    m_pEffectName->setText(NameOf(g_EffectLibrary[row].name));
}

void CProgramDlg::ApplyEffectRule() {
    const bool user = IsUserEffect(m_nSelectedEffect);
    if (m_nEffectMode == MODE_STORE) {
        m_pEffectUpload->setEnabled(user);
        m_pEffectDelete->setEnabled(user);
        m_pEffectName->setReadOnly(!user);
        if (user) m_pEffectName->setFocus();
    } else {
        m_pEffectDelete->setEnabled(user);
        m_pEffectName->setReadOnly(true);
        m_pEffectUpload->setEnabled(true);
    }
}

void CProgramDlg::ShowUploadFace(CXPButton* button, int mode) { button->SetOn(mode == MODE_STORE); }

void CProgramDlg::SetProgramMode(int mode) {
    m_nProgramMode = mode == MODE_STORE ? MODE_STORE : MODE_LOAD;
    m_pProgramModeRadio[0]->setChecked(m_nProgramMode == MODE_LOAD);
    m_pProgramModeRadio[1]->setChecked(m_nProgramMode == MODE_STORE);
    ShowUploadFace(m_pProgramUpload, m_nProgramMode);
    if (m_nProgramMode == MODE_LOAD) {
        m_pProgramName->setReadOnly(true);
        m_pProgramName->setVisible(false);
    } else {
        // The selected program can be named at once; program 10 keeps its fixed name.
        m_pProgramName->setReadOnly(m_nSelectedProgram == kDefaultProgram);
        m_pProgramName->setVisible(true);
    }
}

void CProgramDlg::SetEffectMode(int mode) {
    m_nEffectMode = mode == MODE_STORE ? MODE_STORE : MODE_LOAD;
    m_pEffectModeRadio[0]->setChecked(m_nEffectMode == MODE_LOAD);
    m_pEffectModeRadio[1]->setChecked(m_nEffectMode == MODE_STORE);
    ShowUploadFace(m_pEffectUpload, m_nEffectMode);
    m_pEffectName->setVisible(m_nEffectMode == MODE_STORE);
    ApplyEffectRule();
}

void CProgramDlg::SetProgramPcAction(int action) {
    m_nProgramPcAction = ClampAction(action);
    for (int a = 0; a < PC_ACTION_COUNT; ++a) m_pProgramPcRadio[a]->setChecked(a == m_nProgramPcAction);
}

void CProgramDlg::SetEffectPcAction(int action) {
    m_nEffectPcAction = ClampAction(action);
    for (int a = 0; a < PC_ACTION_COUNT; ++a) m_pEffectPcRadio[a]->setChecked(a == m_nEffectPcAction);
}

// --- Device operations -------------------------------------------------------------------------

void CProgramDlg::OnProgramUpload() {
    const int n = m_nSelectedProgram;
    ProgramRecord& slot = g_Programs[n - 1];
    // Names change in memory only when the operation can reach the processor: otherwise the
    // editor would hold a name the processor's slot does not have.
    const bool connected = m_controller.IsConnected();
    if (m_nProgramMode == MODE_STORE) {
        std::string name = m_pProgramName->text().toStdString();
        if (name.empty()) {
            if (n != kDefaultProgram) {
                ShowMessage(kProgramNameEmpty);
                return;
            }
            name = kDefaultEmpty;
        }
        if (connected) {
            if (!PutNameField(slot.name, kNameBytes, name)) return;
            if (n != kDefaultProgram) m_pProgramList->SetItemText(n - 1, 1, QString::fromStdString(name));
            std::memcpy(g_LiveProgram.name, slot.name, kNameBytes);
        }
        m_controller.StoreProgramToDevice(n, true);
    } else {
        if (connected) std::memcpy(g_LiveProgram.name, slot.name, kNameBytes);
        m_controller.LoadProgramFromDevice(n);
    }
    accept();
}

void CProgramDlg::OnProgramDelete() {
    const int n = m_nSelectedProgram;
    if (n == kDefaultProgram) {
        PutNameField(g_Programs[n - 1].name, kNameBytes, std::string());
        m_controller.SendSystemItem(ESystemItem::ProgramName, n);
        return;
    }
    if (!m_bLinked) return;
    PutNameField(g_Programs[n - 1].name, kNameBytes, std::string());
    m_pProgramList->SetItemText(n - 1, 1, QString());
    m_pProgramName->clear();
    m_controller.SendSystemItem(ESystemItem::ProgramName, n);
}

void CProgramDlg::OnEffectUpload() {
    if (!m_bLinked) return;
    const int n = m_nSelectedEffect;
    EffectRecord& entry = g_EffectLibrary[n - FIRST_EFFECT_NUMBER];
    if (m_nEffectMode == MODE_STORE) {
        if (!IsUserEffect(n)) return;   // the factory effects are never overwritten
        const std::string name = m_pEffectName->text().toStdString();
        if (name.empty()) {
            ShowMessage(kEffectNameEmpty);
            return;
        }
        if (!PutNameField(entry.name, kNameBytes, name)) return;
        m_pEffectList->SetItemText(n - FIRST_EFFECT_NUMBER, 1, QString::fromStdString(name));
        std::memcpy(g_LiveProgram.effectName, entry.name, kNameBytes);
        if (m_pView) m_pView->SetNameField(GetNameField(g_LiveProgram.effectName, kNameBytes));
        m_controller.StoreEffectToDevice(n, true);
    } else {
        std::memcpy(g_LiveProgram.effectName, entry.name, kNameBytes);
        m_controller.LoadEffectFromDevice(n);
    }
    accept();
}

void CProgramDlg::OnEffectDelete() {
    const int n = m_nSelectedEffect;
    if (!m_bLinked || !IsUserEffect(n)) return;
    PutNameField(g_EffectLibrary[n - FIRST_EFFECT_NUMBER].name, kNameBytes, std::string());
    m_pEffectList->SetItemText(n - FIRST_EFFECT_NUMBER, 1, QString());
    m_pEffectName->clear();
    m_controller.SendSystemItem(ESystemItem::EffectName, n);
}

// --- PC actions ------------------------------------------------------------------------------------

std::unique_ptr<QFileDialog> CProgramDlg::MakeFileDialog(PresetKind kind, bool save, QWidget* parent) {
    const FileDialogSpec spec = SpecOf(kind, save);
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Overwriting asks first (the dialog's default, kept on purpose).
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->setNameFilter(QString::fromLatin1(spec.filter));
    if (*spec.defaultSuffix) dialog->setDefaultSuffix(QString::fromLatin1(spec.defaultSuffix));
    // The initial name's folder is where the dialog opens; its wildcard is the list's filter.
    const QFileInfo initial(QString::fromStdString(PresetInitialFileName(kind)));
    dialog->setDirectory(initial.absolutePath());
    return dialog;
}

QString CProgramDlg::ChooseFile(PresetKind kind, bool save) {
    if (m_chooser) return m_chooser(kind, save);
    std::unique_ptr<QFileDialog> dialog = MakeFileDialog(kind, save, this);
    if (dialog->exec() != QDialog::Accepted) return QString();
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

int CProgramDlg::RunPcAction(bool effects, int action) {
    const PresetKind one = effects ? PresetKind::Effect : PresetKind::Program;
    const PresetKind all = effects ? PresetKind::AllEffects : PresetKind::AllPrograms;
    switch (ClampAction(action)) {
    case PC_LOAD_ONE: {
        const QString path = ChooseFile(one, false);
        const int result = effects ? m_controller.LoadEffectFile(path.toStdString())
                                   : m_controller.LoadProgramFile(path.toStdString());
        if (result == 1) NoteRecentFile(one, false, path);
        return result;
    }
    case PC_SAVE_ONE: {
        const QString path = ChooseFile(one, true);
        const int result = effects ? m_controller.SaveEffectFile(path.toStdString())
                                   : m_controller.SaveProgramFile(path.toStdString());
        if (result == 1) NoteRecentFile(one, true, path);
        return result;
    }
    case PC_LOAD_ALL: {
        const QString path = ChooseFile(all, false);
        const int result = effects ? m_controller.LoadAllEffectsFile(path.toStdString())
                                   : m_controller.LoadAllProgramsFile(path.toStdString());
        if (result == 1) NoteRecentFile(all, false, path);
        return result;
    }
    default: {
        // Unlinked, the controller says so and the dialog closes: no file is asked for first.
        const QString path = m_controller.IsConnected() ? ChooseFile(all, true) : QString();
        return effects ? m_controller.SaveAllEffectsFromDevice(path.toStdString())
                       : m_controller.SaveAllProgramsFromDevice(path.toStdString());
    }
    }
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
    if (RunPcAction(false, m_nProgramPcAction) == 1) accept();
}

void CProgramDlg::OnEffectOk() {
    if (RunPcAction(true, m_nEffectPcAction) == 1) accept();
}
