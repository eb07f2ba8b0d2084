; SPDX-License-Identifier: MIT
; The Windows installer, made by tools/windows.sh package with
;   makensis -DVERSION=x.y.z -DSTAGE=<folder of the zip's files> -DOUTFILE=<setup.exe>
;            -DICON=<the game's .ico> -DHOMEPAGE=<url> -DHELP=<url> [-DSIGN=<command>]
; SIGN, when given, signs the uninstaller before it is packed (the script
; signs the installer itself afterwards). The same files with the same
; times make the same installer: tools/windows.sh fixes the times.
; For the player alone, without administrator rights: the game goes to
; %LOCALAPPDATA%\Programs\glyph-leaps, its entry to the player's Start menu,
; and its uninstaller to the player's list of programs. The record and the
; settings in %APPDATA%\glyph-leaps are the player's and stay.
; A 64-bit installer for a 64-bit game (and Wine without its 32-bit half runs it).
Target amd64-unicode
!ifndef VERSION | STAGE | OUTFILE | ICON | HOMEPAGE | HELP
  !error "give -DVERSION, -DSTAGE, -DOUTFILE, -DICON, -DHOMEPAGE and -DHELP"
!endif
!ifdef SIGN
  !uninstfinalize '${SIGN} "%1"' = 0
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\glyph-leaps"

Name "GLYPH-LEAPS ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\glyph-leaps"
InstallDirRegKey HKCU "Software\glyph-leaps" "InstallDir"
SetCompressor /SOLID lzma
ShowInstDetails nevershow
ShowUninstDetails nevershow
LicenseData "${STAGE}\LICENSE.txt"
Icon "${ICON}"
UninstallIcon "${ICON}"
; Sharp at any display scaling, in the look of today's Windows.
ManifestDPIAware true
XPStyle on

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "GLYPH-LEAPS"
VIAddVersionKey "FileDescription" "GLYPH-LEAPS installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "The GLYPH-LEAPS developers"
VIAddVersionKey "LegalCopyright" "MIT License"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "-game" game
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File "${STAGE}\glyph-leaps.exe"
    File "${STAGE}\SDL2.dll"
    File "${STAGE}\GSHP1.BAS"
    File "${STAGE}\GSHP2.BAS"
    File "${STAGE}\GSHP3.BAS"
    File "${STAGE}\GSHP4.BAS"
    File "${STAGE}\GSHP5.BAS"
    File "${STAGE}\GSHP6.BAS"
    File "${STAGE}\LICENSE.txt"
    File "${STAGE}\README.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\GLYPH-LEAPS.lnk" "$INSTDIR\glyph-leaps.exe" "" \
        "$INSTDIR\glyph-leaps.exe" 0
    WriteRegStr HKCU "Software\glyph-leaps" "InstallDir" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "GLYPH-LEAPS"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The GLYPH-LEAPS developers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\glyph-leaps.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "${HELP}"
    ; In KiB, what the files above take.
    SectionGetSize ${game} $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there goes: a folder the player filled stays.
Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\GLYPH-LEAPS.lnk"
    Delete "$INSTDIR\glyph-leaps.exe"
    Delete "$INSTDIR\SDL2.dll"
    Delete "$INSTDIR\GSHP1.BAS"
    Delete "$INSTDIR\GSHP2.BAS"
    Delete "$INSTDIR\GSHP3.BAS"
    Delete "$INSTDIR\GSHP4.BAS"
    Delete "$INSTDIR\GSHP5.BAS"
    Delete "$INSTDIR\GSHP6.BAS"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegKey HKCU "Software\glyph-leaps"
SectionEnd
