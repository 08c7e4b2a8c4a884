#!/bin/sh
# check-imports.sh OBJDUMP FORMAT EXE...: fails when a program is not of the
# object FORMAT (pei-i386 for the shipped build) or imports a DLL that is not
# part of Windows (the mingw C++ runtime, winpthread, libgcc).
objdump=$1; want=$2; shift 2
status=0
for exe in "$@"; do
  dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  bad=$(printf '%s\n' "$dlls" | grep -iE 'libstdc|libgcc|winpthread|libwinpthread|mingw' || true)
  fmt=$("$objdump" -f "$exe" | sed -n 's/.*file format //p')
  echo "$exe: $fmt; imports: $(echo $dlls)"
  if [ -n "$bad" ]; then echo "  not a system DLL: $bad"; status=1; fi
  if [ "$fmt" != "$want" ]; then echo "  not $want"; status=1; fi
done
exit $status
