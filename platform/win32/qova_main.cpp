// qova.exe: the cabinet front end.
#include <windows.h>

#include <exception>
#include <string>

#include "control/app.h"
#include "platform/win32/base.h"
#include "platform/win32/editor/editor_window.h"
#include "platform/win32/file_log.h"
#include "platform/win32/watcher.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_system.h"
#include "settings/run_log.h"
#ifdef QOVA_BENCH_SAVE_DELAY_MS
#include "bench/slow_files.h"
#include "bench/tick_log.h"
#endif

namespace {

// The crash path has no object to reach; it only needs the shell windows
// that start-up hid, so that the desktop is never left without its taskbar,
// and the log.
qova::App* g_app_for_crash = nullptr;
qova::win32::FileLog* g_log_for_crash = nullptr;

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
  if (g_app_for_crash) g_app_for_crash->RestoreDesktop();
  char text[160];
  wsprintfA(text, "qova stopped: unexpected fault 0x%08lX at %p.", info->ExceptionRecord->ExceptionCode,
            info->ExceptionRecord->ExceptionAddress);
  if (g_log_for_crash) {
    g_log_for_crash->Write(qova::runlog::FailureEvent(text));
    // The process ends below: the line in the file first, within its time.
    g_log_for_crash->WaitWritten(qova::win32::FileLog::kLastLinesMs);
  }
  // A cabinet may have nobody at it: the box closes itself.
  qova::win32::Win32Dialogs().Notice(text, "qova", qova::EndSequence::kNoticeSeconds);
  ::ExitProcess(static_cast<UINT>(qova::Code(qova::ExitCode::kFault)));
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int) {
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const std::string folder = qova::win32::ProgramFolder();
  if (auto watched = qova::win32::RunWatcherIfAsked(arguments, folder + "\\qova.log")) return *watched;
  // Asked before other programs when the session ends, so the scores are
  // saved while the game still runs.
  ::SetProcessShutdownParameters(0x3FF, 0);
  ::timeBeginPeriod(1);
  qova::win32::FileLog log(folder + "\\qova.log");
  qova::win32::Win32Shell shell(instance, log);
  qova::win32::Win32Windows windows;
  qova::win32::Win32Keyboard keyboard;
  qova::win32::Win32Processes processes;
#ifdef QOVA_BENCH_SAVE_DELAY_MS
  // The benchmark's own builds: every save that much slower, and the ticks
  // and saves stamped.
  qova::bench::TickLog ticks;
  qova::bench::SlowFiles files(QOVA_BENCH_SAVE_DELAY_MS, ticks);
#else
  qova::win32::Win32Files files;
#endif
  files.StartWriter();
  qova::win32::Win32Clock clock;
  qova::win32::Win32Dialogs dialogs;
  qova::win32::Win32Accessibility accessibility;
  qova::win32::Win32Power power(arguments ? arguments : "");
  qova::App app(qova::Platform{windows, keyboard, processes, files, clock, dialogs, shell, shell.pictures(),
                               shell.joystick(), log, accessibility, shell.service_screen(), shell, power},
                folder, QOVA_VERSION);
  g_app_for_crash = &app;
  g_log_for_crash = &log;
  ::SetUnhandledExceptionFilter(OnCrash);
  shell.on_main_key_down = [&app](int vk) { app.KeyDown(vk); };
  shell.on_main_mouse_down = [&app] { app.BringGameToTop(); };
  shell.on_close = [&app] { app.OnClose(); };
  qova::win32::EditorWindow editor(instance, files, keyboard, shell, shell.joystick(), clock, log, windows,
                                   folder + qova::kSettingsFile);
  shell.on_show_editor = [&editor, &app] { editor.Show(app.settings(), app.settings_problems()); };
  shell.on_pre_dispatch = [&editor](MSG& m) { return editor.PreTranslate(m); };
  shell.on_devices_changed = [&editor] { editor.DevicesChanged(); };
#ifdef QOVA_BENCH_SAVE_DELAY_MS
  qova::bench::TimedLoop loop(app, ticks, folder + "\\" + qova::bench::kTickLogFile);
#else
  qova::LoopHandlers& loop = app;
#endif
  int code = 0;
  try {
    app.Load(arguments ? arguments : "");
    code = shell.Run(loop);
  } catch (const std::exception& e) {
    app.Fatal({"qova stopped", e.what()});
    code = shell.Run(loop);
  }
  // The cabinet started again from the service menu: the new run once this
  // one has told its end.
  if (std::string reason; !power.AfterRun(reason)) {
    log.Write(qova::runlog::FailureEvent("qova could not be started again (" + reason + ")"));
    log.WaitWritten(qova::win32::FileLog::kLastLinesMs);
  }
  return code;
}
