#!/usr/bin/env bash
# Prints the mingw architecture whose programs Wine can run on this machine.
# Wine's 32-bit loader is an i386 ELF program: kernels built without IA-32
# emulation refuse to run it, and there only 64-bit Windows programs run.
# QOVA_WINE_ARCH=x86_64 picks the 64-bit programs where both would run, to
# try the 64-bit build end to end there (set it for the configure step too).
#   wine-arch.sh --all   every architecture Wine can run here, 64-bit first
runs_32bit() { /usr/lib/wine/wine --version >/dev/null 2>&1; }
if [ "${1:-}" = --all ]; then
  if runs_32bit; then echo "x86_64 i686"; else echo x86_64; fi
  exit
fi
case ${QOVA_WINE_ARCH:-} in
  i686 | x86_64) echo "$QOVA_WINE_ARCH"; exit ;;
  "") ;;
  *) echo "wine-arch: QOVA_WINE_ARCH must be i686 or x86_64, not $QOVA_WINE_ARCH" >&2; exit 1 ;;
esac
if runs_32bit; then echo i686; else echo x86_64; fi
