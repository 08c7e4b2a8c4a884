#!/usr/bin/env bash
# Prints the mingw architecture whose programs Wine can run on this machine.
# Wine's 32-bit loader is an i386 ELF program: kernels built without IA-32
# emulation refuse to run it, and there only 64-bit Windows programs run.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then echo i686; else echo x86_64; fi
