#!/usr/bin/env bash
# Fails when the executable statically imports a DLL that Windows might take
# from the program's own folder. Only KnownDLLs (always loaded from the system
# folder) and the common controls (bound to the system's side-by-side assembly
# by the manifest) may be imported; everything else is loaded at run time by
# full path.
set -euo pipefail
exe=$1
allowed='^(kernel32|user32|gdi32|gdiplus|advapi32|shell32|shlwapi|ole32|oleaut32|comdlg32|comctl32|imm32|msvcrt|psapi|setupapi|shcore|combase|ws2_32|rpcrt4|normaliz|wldap32|difxapi|clbcatq|sechost|imagehlp|msctf|nsi|coml2|ntdll)\.dll$'
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$dlls" ] || { echo "no imports found in $exe"; exit 1; }
bad=0
for dll in $dlls; do
  if [[ $dll =~ $allowed ]]; then echo "ok   $dll"; else echo "BAD  $dll"; bad=1; fi
done
# Delay-loaded DLLs are fine, but none should exist unnoticed either.
x86_64-w64-mingw32-objdump -p "$exe" | grep -q 'Delay Import' && echo "note: delay imports present"
exit $bad
