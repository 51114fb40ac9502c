; The Windows installer: the staged package folder into the user's own Programs folder (no
; administrator rights), a Start-menu entry, optional desktop shortcut, preset file types and PATH
; entry, and an uninstaller listed under "Apps". In Chinese or English after the system's language.
; Built by scripts/windows:
;   makensis -INPUTCHARSET UTF8 -DVERSION=<v> -DVI_VERSION=<a.b.c.d> -DSTAGE=<folder> -DOUTFILE=<setup.exe>
;            -DICON=<ico> -DFILELIST=<file of Delete lines for the staged files> installer.nsi
; Silent use (IT staff): setup.exe /S [/DESKTOP=0|1] [/ASSOCIATE=0|1] [/PATH=0|1] [/D=folder]
; (/D last, unquoted, as NSIS wants it); status 0 installed, 2 not installed (e.g. the editor runs).
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS all

; The programs' version information says the same (cmake/WindowsResources.cmake).
!define PRODUCT "KTV Editor"
!define COMPANY "KTV Editor developers"
!define COPYRIGHT "Copyright © 2026 KTV Editor developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ktv-editor"
; The earlier installers installed for all users under this key.
!define ALL_USERS_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ktv-editor"
!define OPEN_COMMAND '"$INSTDIR\ktv-editor.exe" "%1"'
; NSIS strings hold 1024 characters: a longer PATH could not be read and written back whole.
!define PATH_EDIT_MAX 1000

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "StrFunc.nsh"
!include "WinMessages.nsh"
!include "Sections.nsh"

${StrStr}
${UnStrStr}

Name "${PRODUCT} ${VERSION}"
; The line above the buttons names the product, not the tool that made the installer.
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VI_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

Var Upgrade ; "1" when an installation of this user's is upgraded in place

; --- Pages ---------------------------------------------------------------------------------------
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_LANGDLL_ALLLANGUAGES
!define MUI_LANGDLL_WINDOWTITLE "安装语言 / Installer Language"
!define MUI_LANGDLL_INFO "请选择语言。 / Please select a language."
!define MUI_COMPONENTSPAGE_SMALLDESC

!insertmacro MUI_PAGE_WELCOME
; No licence comes with the program: the page shows the read-me instead, with Next in place of
; "I agree".
!define MUI_PAGE_HEADER_TEXT "$(ReadmeTitle)"
!define MUI_PAGE_HEADER_SUBTEXT "$(ReadmeSubtitle)"
!define MUI_LICENSEPAGE_TEXT_TOP "$(ReadmeTop)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(ReadmeBottom)"
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "$(Readme)"
!insertmacro MUI_PAGE_COMPONENTS
; An upgrade goes where the installation is: no folder to choose.
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipOnUpgrade
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\ktv-editor.exe"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; English first: the language of a system that speaks neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_RESERVEFILE_LANGDLL

; --- Texts ---------------------------------------------------------------------------------------
LicenseLangString Readme ${LANG_ENGLISH} "readme-en.txt"
LicenseLangString Readme ${LANG_SIMPCHINESE} "readme-zh.txt"
LangString ReadmeTitle ${LANG_ENGLISH} "Read me"
LangString ReadmeTitle ${LANG_SIMPCHINESE} "自述"
LangString ReadmeSubtitle ${LANG_ENGLISH} "What ${PRODUCT} is and what this installer does."
LangString ReadmeSubtitle ${LANG_SIMPCHINESE} "${PRODUCT} 简介，以及本安装程序做什么。"
LangString ReadmeTop ${LANG_ENGLISH} "Press Page Down to see the rest."
LangString ReadmeTop ${LANG_SIMPCHINESE} "按 Page Down 键查看其余内容。"
LangString ReadmeBottom ${LANG_ENGLISH} "Click Next to continue."
LangString ReadmeBottom ${LANG_SIMPCHINESE} "单击“下一步”继续。"

LangString SecProgram ${LANG_ENGLISH} "${PRODUCT} and ktvctl"
LangString SecProgram ${LANG_SIMPCHINESE} "${PRODUCT} 和 ktvctl"
LangString SecProgramDesc ${LANG_ENGLISH} "The editor, the command line ktvctl, the example presets and a Start-menu entry."
LangString SecProgramDesc ${LANG_SIMPCHINESE} "编辑器、命令行工具 ktvctl、示例预设和“开始”菜单项。"
LangString SecAssociate ${LANG_ENGLISH} "Open preset files with ${PRODUCT}"
LangString SecAssociate ${LANG_SIMPCHINESE} "用 ${PRODUCT} 打开预设文件"
LangString SecAssociateDesc ${LANG_ENGLISH} "A double click on a .DataFile, .ALLDataFile, .EffFile or .ALLEffFile opens it in the editor."
LangString SecAssociateDesc ${LANG_SIMPCHINESE} "双击 .DataFile、.ALLDataFile、.EffFile 或 .ALLEffFile 文件即在编辑器中打开。"
LangString SecDesktop ${LANG_ENGLISH} "Desktop shortcut"
LangString SecDesktop ${LANG_SIMPCHINESE} "桌面快捷方式"
LangString SecDesktopDesc ${LANG_ENGLISH} "A shortcut to the editor on your desktop."
LangString SecDesktopDesc ${LANG_SIMPCHINESE} "在桌面上放一个编辑器的快捷方式。"
LangString SecPath ${LANG_ENGLISH} "Add ktvctl to PATH"
LangString SecPath ${LANG_SIMPCHINESE} "将 ktvctl 加入 PATH"
LangString SecPathDesc ${LANG_ENGLISH} "New console windows run ktvctl from any folder (your user's PATH only)."
LangString SecPathDesc ${LANG_SIMPCHINESE} "之后新开的命令行窗口在任何文件夹中都能运行 ktvctl（只改当前用户的 PATH）。"

; The type names Explorer shows; the editor's own words for these files.
LangString TypeProgram ${LANG_ENGLISH} "KTV program file"
LangString TypeProgram ${LANG_SIMPCHINESE} "KTV 音乐文件"
LangString TypeAllPrograms ${LANG_ENGLISH} "KTV all-programs file"
LangString TypeAllPrograms ${LANG_SIMPCHINESE} "KTV 所有音乐文件"
LangString TypeEffect ${LANG_ENGLISH} "KTV effect file"
LangString TypeEffect ${LANG_SIMPCHINESE} "KTV 效果文件"
LangString TypeAllEffects ${LANG_ENGLISH} "KTV all-effects file"
LangString TypeAllEffects ${LANG_SIMPCHINESE} "KTV 所有效果文件"

LangString MsgRunning ${LANG_ENGLISH} "${PRODUCT} or ktvctl is running from $INSTDIR.$\r$\nClose it, then click Retry."
LangString MsgRunning ${LANG_SIMPCHINESE} "${PRODUCT} 或 ktvctl 正在从 $INSTDIR 运行。$\r$\n请先关闭它，然后单击“重试”。"
LangString MsgNotInstalled ${LANG_ENGLISH} "Nothing was installed: ${PRODUCT} is running."
LangString MsgNotInstalled ${LANG_SIMPCHINESE} "未安装任何内容：${PRODUCT} 正在运行。"
LangString MsgNotRemoved ${LANG_ENGLISH} "Nothing was removed: ${PRODUCT} is running."
LangString MsgNotRemoved ${LANG_SIMPCHINESE} "未删除任何内容：${PRODUCT} 正在运行。"
LangString MsgAllUsers ${LANG_ENGLISH} "${PRODUCT} is also installed for all users in $R0.$\r$\nThis installer installs for you only. To keep one copy, uninstall the other from Windows' list of apps (as an administrator).$\r$\n$\r$\nInstall anyway?"
LangString MsgAllUsers ${LANG_SIMPCHINESE} "${PRODUCT} 已为所有用户安装在 $R0。$\r$\n本安装程序只为你安装。如只想保留一份，请（以管理员身份）在 Windows 的应用列表中卸载那一份。$\r$\n$\r$\n仍要安装吗？"
LangString MsgPathTooLong ${LANG_ENGLISH} "Your PATH is too long for the installer to change safely, and was left as it is. To run ktvctl from any folder, add $INSTDIR to it by hand."
LangString MsgPathTooLong ${LANG_SIMPCHINESE} "你的 PATH 太长，安装程序无法安全修改，未作改动。如要在任何文件夹中运行 ktvctl，请手动把 $INSTDIR 加入 PATH。"
LangString MsgPathSemicolon ${LANG_ENGLISH} "The folder $INSTDIR holds a semicolon and cannot go on PATH. Run ktvctl as $INSTDIR\ktvctl.exe."
LangString MsgPathSemicolon ${LANG_SIMPCHINESE} "文件夹 $INSTDIR 含有分号，不能加入 PATH。请以 $INSTDIR\ktvctl.exe 运行 ktvctl。"
LangString MsgPathLeft ${LANG_ENGLISH} "Your PATH is too long for the uninstaller to change safely: remove $R9 from it by hand."
LangString MsgPathLeft ${LANG_SIMPCHINESE} "你的 PATH 太长，卸载程序无法安全修改：请手动从中删除 $R9。"

; --- Shared by the installer and the uninstaller -------------------------------------------------
; A running program's file cannot be opened for writing: that is how a running editor (or a
; ktvctl in the middle of a backup) is noticed before any file is touched.
!macro MARK_IF_BUSY FILE
  ${If} ${FileExists} "${FILE}"
    ClearErrors
    FileOpen $R9 "${FILE}" a
    ${If} ${Errors}
      StrCpy $R8 1
    ${Else}
      FileClose $R9
    ${EndIf}
  ${EndIf}
!macroend
; Pushes 1 when neither program runs from $INSTDIR (or the user closed them), 0 when one still does.
!macro CHECK_NOT_RUNNING UN
Function ${UN}CheckNotRunning
  retry:
  StrCpy $R8 0
  !insertmacro MARK_IF_BUSY "$INSTDIR\ktv-editor.exe"
  !insertmacro MARK_IF_BUSY "$INSTDIR\ktvctl.exe"
  ${If} $R8 == 0
    Push 1
    Return
  ${EndIf}
  ; Silent: no one to ask, the run fails.
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(MsgRunning)" /SD IDCANCEL IDRETRY retry
  Push 0
FunctionEnd
!macroend
!insertmacro CHECK_NOT_RUNNING ""
!insertmacro CHECK_NOT_RUNNING "un."

; The length in characters of HKCU\Environment's Path value into $1 (0 when there is none),
; without reading it: ReadRegStr gives an empty string for a value longer than NSIS's strings.
!macro PATH_SIZE UN
Function ${UN}PathSize
  ; RRF_RT_ANY | RRF_NOEXPAND: the size of the text as stored.
  System::Call 'advapi32::RegGetValueW(p 0x80000001, w "Environment", w "Path", i 0x1000FFFF, p 0, p 0, *i 0 r1) i .r0'
  ${If} $0 <> 0
    StrCpy $1 0
  ${EndIf}
  IntOp $1 $1 / 2
FunctionEnd
!macroend
!insertmacro PATH_SIZE ""
!insertmacro PATH_SIZE "un."

!macro NOTIFY_ENVIRONMENT
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
!macroend

!macro NOTIFY_ASSOCIATIONS
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)' ; SHCNE_ASSOCCHANGED
!macroend

; --- Installer -----------------------------------------------------------------------------------

Function SkipOnUpgrade
  ${If} $Upgrade == 1
    Abort
  ${EndIf}
FunctionEnd

Section "!$(SecProgram)" SecProgram
  SectionIn RO
  Call CheckNotRunning
  Pop $0
  ${If} $0 == 0
    DetailPrint "$(MsgNotInstalled)"
    SetErrorLevel 2
    Abort "$(MsgNotInstalled)"
  ${EndIf}

  ; An upgrade first removes what the installed version put there (files, file types, PATH
  ; entry, shortcuts; the user's own files stay), so nothing old is left and there is one entry.
  ${If} $Upgrade == 1
    DetailPrint "$INSTDIR\Uninstall.exe"
    ExecWait '"$INSTDIR\Uninstall.exe" /S _?=$INSTDIR'
  ${EndIf}

  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\ktv-editor.exe" "" "$INSTDIR\ktv-editor.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ktv-editor.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  ; The uninstaller speaks the language the installation was made in.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Language" "$LANGUAGE"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

!macro ASSOCIATE EXT PROGID TYPENAME
  WriteRegStr HKCU "Software\Classes\.${EXT}" "" "${PROGID}"
  WriteRegStr HKCU "Software\Classes\.${EXT}\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKCU "Software\Classes\${PROGID}" "" "${TYPENAME}"
  WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\ktv-preset.ico"
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '${OPEN_COMMAND}'
!macroend

Section "$(SecAssociate)" SecAssociate
  !insertmacro ASSOCIATE "DataFile" "KTVEditor.DataFile" "$(TypeProgram)"
  !insertmacro ASSOCIATE "ALLDataFile" "KTVEditor.ALLDataFile" "$(TypeAllPrograms)"
  !insertmacro ASSOCIATE "EffFile" "KTVEditor.EffFile" "$(TypeEffect)"
  !insertmacro ASSOCIATE "ALLEffFile" "KTVEditor.ALLEffFile" "$(TypeAllEffects)"
  ; "Open with" names the program by its own name.
  WriteRegStr HKCU "Software\Classes\Applications\ktv-editor.exe" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr HKCU "Software\Classes\Applications\ktv-editor.exe\shell\open\command" "" '${OPEN_COMMAND}'
  !insertmacro NOTIFY_ASSOCIATIONS
SectionEnd

Section "$(SecDesktop)" SecDesktop
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\ktv-editor.exe" "" "$INSTDIR\ktv-editor.exe" 0
SectionEnd

Section /o "$(SecPath)" SecPath
  ; $INSTDIR with a semicolon would be two entries.
  ${StrStr} $R0 "$INSTDIR" ";"
  ${If} $R0 != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(MsgPathSemicolon)" /SD IDOK
    DetailPrint "$(MsgPathSemicolon)"
    Return
  ${EndIf}
  Call PathSize
  StrLen $R1 $INSTDIR
  IntOp $R1 $R1 + $1
  IntOp $R1 $R1 + 1 ; the separator
  ${If} $R1 > ${PATH_EDIT_MAX}
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(MsgPathTooLong)" /SD IDOK
    DetailPrint "$(MsgPathTooLong)"
    Return
  ${EndIf}
  ReadRegStr $R0 HKCU "Environment" "Path"
  ; Already there (as the user wrote it, or with a closing backslash): nothing to add, nothing
  ; for the uninstaller to take away.
  ${StrStr} $R2 ";$R0;" ";$INSTDIR;"
  ${StrStr} $R3 ";$R0;" ";$INSTDIR\;"
  ${If} $R2 != ""
  ${OrIf} $R3 != ""
    Return
  ${EndIf}
  ${If} $R0 == ""
    StrCpy $R0 "$INSTDIR"
  ${ElseIf} $R0 == ";"
    StrCpy $R0 "$INSTDIR"
  ${Else}
    StrCpy $R2 $R0 "" -1
    ${If} $R2 == ";"
      StrCpy $R0 "$R0$INSTDIR"
    ${Else}
      StrCpy $R0 "$R0;$INSTDIR"
    ${EndIf}
  ${EndIf}
  ; Expandable, as Windows keeps a user's Path: entries like %USERPROFILE%\bin keep working.
  WriteRegExpandStr HKCU "Environment" "Path" "$R0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "PathEntry" "$INSTDIR"
  !insertmacro NOTIFY_ENVIRONMENT
SectionEnd

; After the sections: the size of what was installed, for the apps list.
Section "-Size"
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; /NAME=0|1 on the command line selects or clears a component (for silent installs).
!macro OptionToSection OPTION SECTION
  ClearErrors
  ${GetOptions} $R1 "${OPTION}" $R2
  ${IfNot} ${Errors}
    ${If} $R2 == 1
      !insertmacro SelectSection ${SECTION}
    ${Else}
      !insertmacro UnselectSection ${SECTION}
    ${EndIf}
  ${EndIf}
!macroend

; Before the pages; after the sections, as it selects them.
Function .onInit
  SetShellVarContext current
  SetRegView 64
  !insertmacro MUI_LANGDLL_DISPLAY

  ; An installation of this user's is upgraded where it is.
  StrCpy $Upgrade ""
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 != ""
  ${AndIf} ${FileExists} "$R0\Uninstall.exe"
    StrCpy $INSTDIR $R0
    StrCpy $Upgrade 1
    ; The components it has are the ones offered.
    ${IfNot} ${FileExists} "$DESKTOP\${PRODUCT}.lnk"
      !insertmacro UnselectSection ${SecDesktop}
    ${EndIf}
    ReadRegStr $R2 HKCU "Software\Classes\KTVEditor.DataFile\shell\open\command" ""
    ${If} $R2 != '${OPEN_COMMAND}'
      !insertmacro UnselectSection ${SecAssociate}
    ${EndIf}
    ReadRegStr $R2 HKCU "${UNINSTALL_KEY}" "PathEntry"
    ${If} $R2 != ""
      !insertmacro SelectSection ${SecPath}
    ${EndIf}
  ${EndIf}

  ; One made by an earlier installer for all users cannot be touched without administrator rights.
  ReadRegStr $R0 HKLM "${ALL_USERS_KEY}" "InstallLocation"
  ${If} $R0 != ""
    MessageBox MB_YESNO|MB_ICONQUESTION "$(MsgAllUsers)" /SD IDYES IDYES install_anyway
    Abort
    install_anyway:
  ${EndIf}

  ; The components from the command line: /DESKTOP=0|1 /ASSOCIATE=0|1 /PATH=0|1.
  ${GetParameters} $R1
  !insertmacro OptionToSection "/DESKTOP=" ${SecDesktop}
  !insertmacro OptionToSection "/ASSOCIATE=" ${SecAssociate}
  !insertmacro OptionToSection "/PATH=" ${SecPath}
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(SecProgramDesc)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAssociate} "$(SecAssociateDesc)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "$(SecDesktopDesc)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} "$(SecPathDesc)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; --- Uninstaller ---------------------------------------------------------------------------------
Function un.onInit
  SetShellVarContext current
  SetRegView 64
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "Language"
  ${If} $R0 != ""
    StrCpy $LANGUAGE $R0
  ${EndIf}
FunctionEnd

; A file type is removed only while it still opens this installation's editor: another
; installation, or another program, may have taken it since.
!macro UNASSOCIATE EXT PROGID
  ReadRegStr $R0 HKCU "Software\Classes\${PROGID}\shell\open\command" ""
  ${If} $R0 == '${OPEN_COMMAND}'
    DeleteRegKey HKCU "Software\Classes\${PROGID}"
    DeleteRegValue HKCU "Software\Classes\.${EXT}\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty HKCU "Software\Classes\.${EXT}\OpenWithProgids"
    ReadRegStr $R1 HKCU "Software\Classes\.${EXT}" ""
    ${If} $R1 == "${PROGID}"
      DeleteRegValue HKCU "Software\Classes\.${EXT}" ""
    ${EndIf}
    DeleteRegKey /ifempty HKCU "Software\Classes\.${EXT}"
  ${EndIf}
!macroend

; Takes every ";entry" that is exactly the folder this installation added out of the user's Path.
Function un.RemoveFromPath
  ReadRegStr $R9 HKCU "${UNINSTALL_KEY}" "PathEntry"
  ${If} $R9 == ""
    Return
  ${EndIf}
  Call un.PathSize
  ${If} $1 > ${PATH_EDIT_MAX}
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(MsgPathLeft)" /SD IDOK
    DetailPrint "$(MsgPathLeft)"
    Return
  ${EndIf}
  ReadRegStr $R0 HKCU "Environment" "Path"
  StrCpy $R0 ";$R0;"
  StrCpy $R8 0 ; whether anything was taken out
  ${Do}
    ${UnStrStr} $R1 $R0 ";$R9;"
    ${If} $R1 == ""
      ${ExitDo}
    ${EndIf}
    StrLen $R2 $R1
    StrLen $R3 $R0
    IntOp $R3 $R3 - $R2
    StrCpy $R4 $R0 $R3 ; before the entry
    StrLen $R5 ";$R9"
    StrCpy $R6 $R1 "" $R5 ; from the entry's closing semicolon on
    StrCpy $R0 "$R4$R6"
    StrCpy $R8 1
  ${Loop}
  ${If} $R8 == 0
    Return
  ${EndIf}
  StrCpy $R0 $R0 "" 1
  StrCpy $R0 $R0 -1
  ${If} $R0 == ""
    DeleteRegValue HKCU "Environment" "Path"
  ${Else}
    WriteRegExpandStr HKCU "Environment" "Path" "$R0"
  ${EndIf}
  !insertmacro NOTIFY_ENVIRONMENT
FunctionEnd

Section "Uninstall"
  Call un.CheckNotRunning
  Pop $0
  ${If} $0 == 0
    DetailPrint "$(MsgNotRemoved)"
    SetErrorLevel 2
    Abort "$(MsgNotRemoved)"
  ${EndIf}

  Call un.RemoveFromPath
  !insertmacro UNASSOCIATE "DataFile" "KTVEditor.DataFile"
  !insertmacro UNASSOCIATE "ALLDataFile" "KTVEditor.ALLDataFile"
  !insertmacro UNASSOCIATE "EffFile" "KTVEditor.EffFile"
  !insertmacro UNASSOCIATE "ALLEffFile" "KTVEditor.ALLEffFile"
  ReadRegStr $R0 HKCU "Software\Classes\Applications\ktv-editor.exe\shell\open\command" ""
  ${If} $R0 == '${OPEN_COMMAND}'
    DeleteRegKey HKCU "Software\Classes\Applications\ktv-editor.exe"
  ${EndIf}
  !insertmacro NOTIFY_ASSOCIATIONS

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  ; Only what the installer put there: a user's own files in the folder are kept.
!include "${FILELIST}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
