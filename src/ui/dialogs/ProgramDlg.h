// The Program dialog: stores the edited program or effect into a numbered slot of the processor,
// recalls a slot into the live program, renames and blanks slots, and starts the preset file
// actions on the PC. Two pages, user programs 1..10 and effects 11..30; every transfer is the
// controller's, the dialog only picks the slot, the name and the file.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

#include "core/device/OperationResult.h"
#include "core/device/ProgramSlots.h"
#include "core/presets/PresetFile.h"
#include "ui/dialogs/ProgramPage.h"

class CLinkController;
class CPresetFolders;
class CControllerView;
class CListCtrlCl;
class CButtonRadio;
class CXPButton;
class CChEnEdit;
class QFileDialog;

class CProgramDlg : public QDialog {
    Q_OBJECT
public:
    enum { PAGE_USER = 0, PAGE_EFFECT = 1 };
    enum { MODE_LOAD = 0, MODE_STORE = 1 };
    // PC actions, in the order of their radios.
    enum {
        PC_LOAD_ONE = 0,
        PC_SAVE_ONE = 1,
        PC_LOAD_ALL = 2,
        PC_SAVE_ALL = 3,
        PC_ACTION_COUNT = CProgramPage::kPcActionCount
    };
    static constexpr int kNameLimit = CProgramPage::kNameLimit;
    static constexpr int kDefaultProgram = CProgramSlots::kDefaultProgram; // listed as "Default"
    static constexpr int kLastUserEffect = CProgramSlots::kLastUserEffect;

    // Asks for a file of a kind; an empty result is a cancelled dialog.
    using FileChooser = std::function<QString(PresetKind kind, bool save)>;

    // view: shows the live effect name after an effect is stored (may be null). folders: where
    // the file dialogs open.
    CProgramDlg(CLinkController& controller, CControllerView* view, const CPresetFolders& folders,
                QWidget* parent = nullptr);
    ~CProgramDlg() override;

    // Replaces the platform file dialog (tests, scripted runs).
    void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    // The platform file dialog for a kind, set up with its folder (startFolder, or the kind's
    // preset folder when empty), initial name, filter and options; the default chooser runs it.
    static std::unique_ptr<QFileDialog> MakeFileDialog(const CPresetFolders& folders, PresetKind kind, bool save,
                                                       QWidget* parent, const QString& startFolder = QString());
    // Where a kind's file dialog opens: the folder a file of that kind was last chosen in, while
    // it exists, else the kind's preset folder.
    static QString StartFolder(const CPresetFolders& folders, PresetKind kind);

    // --- File actions outside the dialog's own controls (the dialog need not be shown) ----------
    // Saves the edited program to a program file the user chooses; true when it was written.
    bool SaveEditedProgram();
    // Loads a preset file of the kind its name says, exactly as the PC actions load; true when
    // it was loaded. A name of no preset kind is refused with a message.
    bool LoadFile(const QString& path);

    // --- What the controls do (the controls call these) ----------------------------------------
    void SetPage(int page);
    void SelectProgramRow(int row); // 0..9
    void SelectEffectRow(int row);  // 0..19
    void SetProgramMode(int mode);
    void SetEffectMode(int mode);
    void SetProgramPcAction(int action);
    void SetEffectPcAction(int action);
    void OnProgramUpload();
    void OnProgramDelete();
    void OnEffectUpload();
    void OnEffectDelete();
    // Run the selected PC action; the dialog closes when it reports success.
    void OnProgramOk();
    void OnEffectOk();

    // --- State and parts, for the tests ------------------------------------------------------------
    int Page() const { return m_nPage; }
    int SelectedProgram() const { return m_nSelectedProgram; }
    int SelectedEffect() const { return m_nSelectedEffect; }
    int ProgramMode() const { return m_nProgramMode; }
    int EffectMode() const { return m_nEffectMode; }
    bool IsLinked() const { return m_bLinked; }
    CListCtrlCl* ProgramList() const { return m_pPrograms->List(); }
    CListCtrlCl* EffectList() const { return m_pEffects->List(); }
    CChEnEdit* ProgramName() const { return m_pPrograms->Name(); }
    CChEnEdit* EffectName() const { return m_pEffects->Name(); }
    CXPButton* ProgramUpload() const { return m_pPrograms->Upload(); }
    CXPButton* ProgramDelete() const { return m_pPrograms->Delete(); }
    CXPButton* EffectUpload() const { return m_pEffects->Upload(); }
    CXPButton* EffectDelete() const { return m_pEffects->Delete(); }
    CXPButton* ProgramOk() const { return m_pPrograms->Ok(); }
    CXPButton* EffectOk() const { return m_pEffects->Ok(); }
    CButtonRadio* PageRadio(int page) const { return page == PAGE_EFFECT ? m_pEffectPageRadio : m_pUserPageRadio; }
    CButtonRadio* ProgramModeRadio(int mode) const { return m_pPrograms->ModeRadio(mode); }
    CButtonRadio* EffectModeRadio(int mode) const { return m_pEffects->ModeRadio(mode); }
    CButtonRadio* ProgramPcRadio(int action) const { return m_pPrograms->PcRadio(ClampAction(action)); }
    CButtonRadio* EffectPcRadio(int action) const { return m_pEffects->PcRadio(ClampAction(action)); }
    QWidget* UserPage() const { return m_pPrograms; }
    QWidget* EffectPage() const { return m_pEffects; }

signals:
    // A preset file was loaded or saved (for the recent-file list; see CRecentFileList).
    void presetFileUsed(const QString& path);
    // A program or effect file was read (saved = false) or written; the path as used, with its
    // extension, and the file's kind (a PresetKind). Not sent for a failure or a cancelled choice.
    void presetFileDone(const QString& path, bool saved, int kind);

protected:
    // Enter and Esc never close the dialog; they only take the focus back to it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    static int ClampAction(int action) {
        return action < 0 ? 0 : action >= PC_ACTION_COUNT ? PC_ACTION_COUNT - 1 : action;
    }
    // What a page's controls run.
    struct PageOps {
        void (CProgramDlg::*selectRow)(int);
        void (CProgramDlg::*setMode)(int);
        void (CProgramDlg::*setPcAction)(int);
        void (CProgramDlg::*upload)();
        void (CProgramDlg::*del)();
        void (CProgramDlg::*ok)();
    };
    void ConnectPage(CProgramPage* page, const PageOps& ops);
    void ApplyEffectRule();
    void ShowProgramRow(int n);
    void ShowEffectRow(int n);
    QString ChooseFile(PresetKind kind, bool save);
    // Runs one PC action of a page through the controller; returns whether the dialog closes.
    bool RunPcAction(bool effects, int action);
    // Loads or saves one file of a kind through the controller (an empty path is a cancelled
    // choice), notes it and says so; returns the controller's answer.
    OperationResult UseFile(PresetKind kind, bool save, const QString& path);
    // The close rule of the PC actions, for the file kind an action used and whether it saved.
    static bool ClosesAfter(PresetKind kind, bool save, const OperationResult& result);
    // Notes a file used by an action that closed the dialog.
    void NoteRecentFile(PresetKind kind, bool save, const QString& path);

    CLinkController& m_controller;
    CControllerView* m_pView;
    const CPresetFolders& m_folders;
    CProgramSlots m_slots;
    FileChooser m_chooser;

    int m_nPage = PAGE_USER;
    int m_nProgramMode = MODE_LOAD;
    int m_nProgramPcAction = PC_LOAD_ONE;
    int m_nEffectMode = MODE_LOAD;
    int m_nEffectPcAction = PC_LOAD_ONE;
    int m_nSelectedProgram = 1;
    int m_nSelectedEffect = 11;
    bool m_bLinked = false;

    CButtonRadio* m_pUserPageRadio = nullptr;
    CButtonRadio* m_pEffectPageRadio = nullptr;
    CProgramPage* m_pPrograms = nullptr;
    CProgramPage* m_pEffects = nullptr;
};
