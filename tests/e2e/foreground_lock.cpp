// Exits with the foreground lock time-out as a fresh process reads it: Wine
// keeps a process's first reading of a system parameter, so a test cannot
// see another process change it from its own.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  UINT ms = 0;
  if (!::SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &ms, 0)) return -1;
  return static_cast<int>(ms);
}
