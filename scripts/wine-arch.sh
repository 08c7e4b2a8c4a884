#!/usr/bin/env bash
# Prints the mingw architecture whose programs Wine can run on this machine.
# Wine's 32-bit loader is an i386 ELF program: kernels built without IA-32
# emulation refuse to run it, and there only 64-bit Windows programs run.
# QOVA_WINE_ARCH=x86_64 picks the 64-bit programs where both would run, to
# try the 64-bit build end to end there (set it for the configure step too).
case ${QOVA_WINE_ARCH:-} in
  i686 | x86_64) echo "$QOVA_WINE_ARCH"; exit ;;
  "") ;;
  *) echo "wine-arch: QOVA_WINE_ARCH must be i686 or x86_64, not $QOVA_WINE_ARCH" >&2; exit 1 ;;
esac
if /usr/lib/wine/wine --version >/dev/null 2>&1; then echo i686; else echo x86_64; fi
