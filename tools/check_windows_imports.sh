#!/usr/bin/env bash
# Fails when a Windows executable imports a DLL that is not part of Windows itself,
# so the .exe runs on a bare system. Usage: check_windows_imports.sh EXE...
set -euo pipefail
# DLLs every Windows installation has.
system_dlls='^(kernel32|user32|gdi32|advapi32|msvcrt|ucrtbase|api-ms-win-crt-.*|api-ms-win-core-.*|ws2_32|shell32|ole32|oleaut32|comctl32|comdlg32|shlwapi|bcrypt|crypt32|secur32|rpcrt4|winmm|version|ntdll|userenv|dbghelp|psapi|iphlpapi|mswsock|normaliz)\.dll$'
status=0
for exe in "$@"; do
  foreign=0
  imports=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print tolower($3)}')
  if [[ -z "$imports" ]]; then
    echo "$exe: no import table found" >&2
    status=1
  fi
  for dll in $imports; do
    if [[ ! "$dll" =~ $system_dlls ]]; then
      echo "$exe imports $dll, which is not a Windows system DLL" >&2
      foreign=1
    fi
  done
  if ((foreign)); then
    status=1
    continue
  fi
  echo "$exe imports only system DLLs: $(echo $imports | tr ' ' ',')"
done
exit $status
