// brambleton.exe stand-in: a small window of the game's class that keeps the
// game's memory cells at their fixed addresses, reacts to the command-line
// options and keys the front end uses, shows what reached it, and records
// everything a test needs in the probe block (probe.h).
#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game_image.h"

using namespace standin;

// The whole data section: cells, banner and probe. Constant-initialised, so
// the banner bytes are in the file where the free-play patch expects them.
__attribute__((section(".brdata"), used)) GameImage g_image;

namespace {

GameCells& cells = g_image.cells;
Probe& probe = g_image.probe;

constexpr char kWindowClass[] = "RAROD Test Shell";
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 33;
constexpr UINT kMenuExit = 100;
constexpr int kShownKeys = 8;
constexpr const char* kArrowNames[] = {"LEFT", "UP", "RIGHT", "DOWN"};

// Cells change under us through WriteProcessMemory: always really read them.
template <class T> T peek(const T& v) { return *static_cast<const volatile T*>(&v); }

void peek_text(char* out, const char* cell, std::size_t n) {
  const volatile char* src = cell;
  for (std::size_t i = 0; i < n; ++i) out[i] = src[i];
  out[n] = '\0';
}

// Another process reads the logs: entries first, then the count.
void publish(std::uint32_t& counter, std::uint32_t value) {
  std::atomic_ref<std::uint32_t>(counter).store(value, std::memory_order_release);
}

std::int64_t now_us() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return qpc_to_us(c.QuadPart, probe.qpc_frequency);
}

struct Size {
  int w;
  int h;
};

Size scaled(Size base, double f) {
  return {static_cast<int>(std::lround(base.w * f)), static_cast<int>(std::lround(base.h * f))};
}

HWND g_hwnd;
// Posted by the poller when a test asks the game to hang.
constexpr UINT kHangMessage = WM_APP + 7;
CRITICAL_SECTION g_observe_lock;

// --- command line -----------------------------------------------------------

bool parse_int(const char* s, std::size_t n, int& out) {
  if (n == 0 || n > 6) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

bool token_is(const char* tok, std::size_t n, const char* word) {
  std::size_t wn = std::strlen(word);
  return n >= wn && _strnicmp(tok, word, wn) == 0;
}

void parse_options(const char* cmd) {
  int zoom = 100;
  int rotate = 0;
  bool fullscreen = false;
  const char* p = cmd;
  // The program name, quoted or not, is not an option.
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t') ++p;
  }
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* tok = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    std::size_t n = static_cast<std::size_t>(p - tok);
    int v = 0;
    if (token_is(tok, n, "-zoom=")) {
      if (parse_int(tok + 6, n - 6, v) && v >= 10 && v <= 1000) zoom = v;
    } else if (token_is(tok, n, "-rotate=")) {
      if (parse_int(tok + 8, n - 8, v)) rotate = v % 360;
    } else if (n == 11 && token_is(tok, n, "-fullscreen")) {
      fullscreen = true;
    }
  }
  probe.zoom_percent = zoom;
  probe.rotate_degrees = rotate;
  probe.fullscreen = fullscreen ? 1 : 0;
  bool sideways = rotate == 90 || rotate == 270;
  probe.base_width = sideways ? kPictureHeight : kPictureWidth;
  probe.base_height = sideways ? kPictureWidth : kPictureHeight;
  // The game keeps its orientation in 256 steps per turn.
  if (rotate % 90 == 0) cells.screen_rotation = static_cast<std::uint8_t>(rotate / 90 * 64);
}

// --- self checks --------------------------------------------------------------

std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

void check_layout() {
  const std::uintptr_t want[][2] = {
      {addr(&cells.lives_setting), cell::kLivesSetting},
      {addr(&cells.display_scale), cell::kDisplayScale},
      {addr(&cells.active_player), cell::kActivePlayer},
      {addr(&cells.input_bits), cell::kInputBits},
      {addr(&cells.screen_rotation), cell::kScreenRotation},
      {addr(&cells.player1_score), cell::kPlayer1Score},
      {addr(&cells.player2_score), cell::kPlayer2Score},
      {addr(&cells.high_score_text), cell::kHighScoreText},
      {addr(&cells.high_score), cell::kHighScore},
      {addr(&cells.credits), cell::kCredits},
      {addr(&cells.banner), kBannerAddress},
      {addr(&probe), kProbeAddress},
  };
  bool ok = true;
  for (const auto& w : want) ok = ok && w[0] == w[1];
  probe.layout_ok = ok ? 1 : 0;
  probe.image_base = addr(GetModuleHandleA(nullptr));
  probe.banner_address = addr(&cells.banner);

  // Where the banner comes from in the file, by the loaded section table: a
  // change in the link that moves it away from the patched offset shows here.
  auto base = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* sec = IMAGE_FIRST_SECTION(nt);
  auto rva = static_cast<std::uint32_t>(addr(&cells.banner) - addr(base));
  for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++sec) {
    if (rva >= sec->VirtualAddress && rva - sec->VirtualAddress < sec->SizeOfRawData) {
      probe.banner_file_offset = sec->PointerToRawData + (rva - sec->VirtualAddress);
      break;
    }
  }
}

// --- window state -------------------------------------------------------------

void observe_window() {
  HWND h = g_hwnd;
  if (!h) return;
  EnterCriticalSection(&g_observe_lock);
  WindowObservation& w = probe.window;
  w.hwnd = addr(h);
  w.style = static_cast<std::uint32_t>(GetWindowLongPtrA(h, GWL_STYLE));
  w.ex_style = static_cast<std::uint32_t>(GetWindowLongPtrA(h, GWL_EXSTYLE));
  w.has_menu = GetMenu(h) ? 1 : 0;
  w.visible = IsWindowVisible(h) ? 1 : 0;
  w.foreground = GetForegroundWindow() == h ? 1 : 0;
  RECT r{};
  GetWindowRect(h, &r);
  w.window_left = r.left;
  w.window_top = r.top;
  w.window_right = r.right;
  w.window_bottom = r.bottom;
  RECT c{};
  GetClientRect(h, &c);
  w.client_width = c.right - c.left;
  w.client_height = c.bottom - c.top;
  publish(w.seq, w.seq + 1);
  LeaveCriticalSection(&g_observe_lock);
}

// Sizes the window so its client area is the picture, with whatever frame
// and menu it has now (the front end strips them while we run).
void set_picture_size(Size s, bool move_to_top) {
  probe.picture_width = s.w;
  probe.picture_height = s.h;
  DWORD style = static_cast<DWORD>(GetWindowLongPtrA(g_hwnd, GWL_STYLE));
  DWORD ex = static_cast<DWORD>(GetWindowLongPtrA(g_hwnd, GWL_EXSTYLE));
  RECT r{0, 0, s.w, s.h};
  AdjustWindowRectEx(&r, style, GetMenu(g_hwnd) != nullptr, ex);
  int w = r.right - r.left;
  int h = r.bottom - r.top;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int x = 0;
  int y = 0;
  if (move_to_top) {
    x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    y = r.top; // the client area starts at the top of the screen
  } else {
    flags |= SWP_NOMOVE;
  }
  SetWindowPos(g_hwnd, nullptr, x, y, w, h, flags);
  // A menu bar that wraps makes the estimate short; correct by what we got.
  RECT c{};
  GetClientRect(g_hwnd, &c);
  if (c.right != s.w || c.bottom != s.h) {
    SetWindowPos(g_hwnd, nullptr, 0, 0, w + s.w - c.right, h + s.h - c.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }
  InvalidateRect(g_hwnd, nullptr, FALSE);
}

Size initial_picture() {
  Size base{probe.base_width, probe.base_height};
  if (probe.fullscreen) return scaled(base, GetSystemMetrics(SM_CYSCREEN) / double(base.h));
  return scaled(base, probe.zoom_percent / 100.0);
}

void apply_display_scale() {
  float s = peek(cells.display_scale);
  if (!(s >= 0.05f && s <= 16.0f)) {
    ++probe.rescale_rejected;
    return;
  }
  set_picture_size(scaled({probe.base_width, probe.base_height}, s), false);
  probe.rescale_last_scale = s;
  ++probe.rescale_count;
}

// --- keys ---------------------------------------------------------------------

void log_key(UINT msg, WPARAM wp, LPARAM lp) {
  bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
  auto vk = static_cast<std::uint32_t>(wp & 0xFF);
  std::uint32_t n = probe.key_log_count;
  KeyEvent& e = probe.key_log[n % kKeyLogSize];
  e.vk = vk;
  e.down = down ? 1 : 0;
  e.msg = msg;
  e.lparam = static_cast<std::uint32_t>(lp);
  e.qpc_us = now_us();
  ++(down ? probe.key_down_count : probe.key_up_count)[vk];
  publish(probe.key_log_count, n + 1);
}

// Alt+Z arms, the next key press decides: 2 applies DisplayScale, anything
// else cancels. Modifiers and Z's auto-repeat neither apply nor cancel.
void on_key_down(WPARAM vk, LPARAM lp) {
  if (vk == VK_MENU || vk == VK_SHIFT || vk == VK_CONTROL) return;
  bool alt = (lp & (1 << 29)) != 0 || GetKeyState(VK_MENU) < 0;
  bool repeat = (lp & (1 << 30)) != 0;
  if (vk == 'Z') {
    if (alt)
      probe.alt_z_armed = 1;
    else if (!repeat)
      probe.alt_z_armed = 0;
    return;
  }
  bool armed = probe.alt_z_armed != 0;
  probe.alt_z_armed = 0;
  if (armed && vk == '2') apply_display_scale();
}

// --- drawing ------------------------------------------------------------------

CellMirror read_cells() {
  CellMirror m{};
  m.high_score = peek(cells.high_score);
  m.player1_score = peek(cells.player1_score);
  m.player2_score = peek(cells.player2_score);
  m.display_scale = peek(cells.display_scale);
  m.input_bits = peek(cells.input_bits);
  m.credits = peek(cells.credits);
  m.lives_setting = peek(cells.lives_setting);
  m.active_player = peek(cells.active_player);
  m.screen_rotation = peek(cells.screen_rotation);
  for (std::uint32_t i = 0; i < cell::kHighScoreSlots; ++i)
    peek_text(m.high_score_text[i], cells.high_score_text[i], cell::kHighScoreTextLength);
  peek_text(m.banner, cells.banner, kBannerLength);
  return m;
}

std::uint32_t g_painted_keys = ~0u;

// Repaints only when something shown has changed, so an idle game costs
// next to nothing.
void refresh() {
  CellMirror m = read_cells();
  bool changed = std::memcmp(&m, &probe.cells_seen, sizeof m) != 0;
  if (changed) {
    probe.cells_seen = m;
    publish(probe.cells_seen_seq, probe.cells_seen_seq + 1);
  }
  if (changed || g_painted_keys != probe.key_log_count) InvalidateRect(g_hwnd, nullptr, FALSE);
}

const char* key_name(std::uint32_t vk, char* buf, std::size_t n) {
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
    std::snprintf(buf, n, "%c", static_cast<char>(vk));
  else if (vk == VK_MENU)
    std::snprintf(buf, n, "ALT");
  else if (vk >= VK_LEFT && vk <= VK_DOWN)
    std::snprintf(buf, n, "%s", kArrowNames[vk - VK_LEFT]);
  else
    std::snprintf(buf, n, "VK%02X", vk);
  return buf;
}

void text(HDC dc, int x, int y, COLORREF colour, const char* s) {
  SetTextColor(dc, colour);
  TextOutA(dc, x, y, s, static_cast<int>(std::strlen(s)));
}

void draw(HDC dc, int cw, int ch) {
  const CellMirror& m = probe.cells_seen;
  RECT all{0, 0, cw, ch};
  HBRUSH bg = CreateSolidBrush(RGB(8, 12, 40));
  FillRect(dc, &all, bg);
  DeleteObject(bg);
  SetBkMode(dc, TRANSPARENT);

  int fh = ch / 26 > 9 ? ch / 26 : 9;
  HFONT big = CreateFontA(fh * 2, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0,
                          FIXED_PITCH | FF_MODERN, "Courier New");
  HFONT small = CreateFontA(fh, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0,
                            FIXED_PITCH | FF_MODERN, "Courier New");
  HGDIOBJ old = SelectObject(dc, big);
  SIZE ext{};
  GetTextExtentPoint32A(dc, m.banner, static_cast<int>(std::strlen(m.banner)), &ext);
  text(dc, (cw - ext.cx) / 2, fh / 2, RGB(255, 210, 0), m.banner);

  SelectObject(dc, small);
  char line[96];
  int x = fh;
  int y = fh * 3;
  std::snprintf(line, sizeof line, "HI SCORE %d", m.high_score);
  text(dc, x, y, RGB(255, 80, 80), line);
  y += fh + fh / 2;
  std::snprintf(line, sizeof line, "%s1UP %d", m.active_player == 0 ? ">" : " ", m.player1_score);
  text(dc, x, y, RGB(255, 255, 255), line);
  y += fh;
  std::snprintf(line, sizeof line, "%s2UP %d", m.active_player == 1 ? ">" : " ", m.player2_score);
  text(dc, x, y, RGB(255, 255, 255), line);
  y += fh;
  if (m.active_player > 1) {
    std::snprintf(line, sizeof line, " PLAYER %u?", m.active_player);
    text(dc, x, y, RGB(255, 128, 0), line);
  }
  y += fh;
  std::snprintf(line, sizeof line, "CREDIT %d  LIVES %d", m.credits, m.lives_setting);
  text(dc, x, y, RGB(120, 255, 120), line);
  y += fh + fh / 2;

  // Held controls, lit while their bit is set in InputBits.
  static const struct {
    int bit;
    const char* name;
  } controls[] = {{1, "U"}, {2, "D"}, {4, "L"}, {8, "R"}, {32, "J"}, {64, "F"}};
  int bx = x;
  for (const auto& c : controls) {
    bool on = (m.input_bits & c.bit) != 0;
    RECT box{bx, y, bx + fh * 3 / 2, y + fh * 3 / 2};
    HBRUSH b = CreateSolidBrush(on ? RGB(0, 220, 0) : RGB(40, 40, 70));
    FillRect(dc, &box, b);
    DeleteObject(b);
    text(dc, bx + fh / 3, y + fh / 4, on ? RGB(0, 0, 0) : RGB(150, 150, 170), c.name);
    bx += fh * 2;
  }
  std::snprintf(line, sizeof line, "%04X", static_cast<unsigned>(static_cast<std::uint16_t>(m.input_bits)));
  text(dc, bx, y + fh / 4, RGB(150, 150, 170), line);
  y += fh * 2 + fh / 2;

  // Which way is up, turned by ScreenRotation (256 steps per turn).
  int r = fh;
  int cx = cw - fh * 3;
  int cy = fh * 4 + r;
  double a = m.screen_rotation * (2 * 3.14159265358979 / 256);
  auto pt = [&](double px, double py) {
    return POINT{static_cast<LONG>(std::lround(cx + px * std::cos(a) - py * std::sin(a))),
                 static_cast<LONG>(std::lround(cy + px * std::sin(a) + py * std::cos(a)))};
  };
  POINT arrow[] = {pt(0, -r), pt(r * 0.7, r * 0.7), pt(0, r * 0.3), pt(-r * 0.7, r * 0.7)};
  HBRUSH ab = CreateSolidBrush(RGB(0, 200, 255));
  HGDIOBJ old_brush = SelectObject(dc, ab);
  Polygon(dc, arrow, 4);
  SelectObject(dc, old_brush);
  DeleteObject(ab);
  std::snprintf(line, sizeof line, "ROT %u", m.screen_rotation);
  text(dc, cx - fh * 2, cy + r + fh / 2, RGB(0, 200, 255), line);

  std::snprintf(line, sizeof line, "SCALE %.3f  %dx%d", static_cast<double>(m.display_scale),
                probe.picture_width, probe.picture_height);
  text(dc, x, y, RGB(200, 200, 255), line);
  y += fh + fh / 2;
  for (std::uint32_t i = 0; i < cell::kHighScoreSlots; ++i) {
    std::snprintf(line, sizeof line, "%u. %s", i + 1, m.high_score_text[i]);
    text(dc, x, y, RGB(255, 200, 120), line);
    y += fh;
  }
  y += fh / 2;

  std::uint32_t n = probe.key_log_count;
  g_painted_keys = n;
  for (std::uint32_t i = 0; i < kShownKeys && i < n; ++i) {
    const KeyEvent& e = probe.key_log[(n - 1 - i) % kKeyLogSize];
    char name[16];
    bool sys = e.msg == WM_SYSKEYDOWN || e.msg == WM_SYSKEYUP;
    std::snprintf(line, sizeof line, "%s %-5s%s", e.down ? "DN" : "up", key_name(e.vk, name, sizeof name),
                  sys ? " sys" : "");
    text(dc, x, y, e.down ? RGB(255, 255, 255) : RGB(130, 130, 130), line);
    y += fh;
  }
  if (!probe.layout_ok) text(dc, x, ch - fh * 2, RGB(255, 0, 0), "MEMORY LAYOUT BROKEN");

  SelectObject(dc, old);
  DeleteObject(big);
  DeleteObject(small);
}

void paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT c;
  GetClientRect(h, &c);
  if (c.right > 0 && c.bottom > 0) {
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, c.right, c.bottom);
    HGDIOBJ old = SelectObject(mem, bmp);
    draw(mem, c.right, c.bottom);
    BitBlt(dc, 0, 0, c.right, c.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
  }
  EndPaint(h, &ps);
  ++probe.paint_count;
}

LRESULT CALLBACK window_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
  // Key downs still go on to DefWindowProc: it must see the Z between Alt
  // press and release, or the release would open the menu bar and swallow
  // the 2; and it turns Alt+F4 into a close.
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN:
    log_key(msg, wp, lp);
    on_key_down(wp, lp);
    break;
  case WM_KEYUP:
  case WM_SYSKEYUP:
    log_key(msg, wp, lp);
    break;
  case WM_SYSCHAR:
    if (wp == 'z' || wp == 'Z' || wp == '2') return 0; // ours, not menu mnemonics
    break;
  case WM_GETMINMAXINFO: {
    // Full-screen pictures plus the frame are taller than the screen.
    auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
    mm->ptMaxTrackSize = {8192, 8192};
    return 0;
  }
  case WM_STYLECHANGED:
    observe_window();
    break;
  case WM_WINDOWPOSCHANGED:
    observe_window();
    InvalidateRect(h, nullptr, FALSE);
    break;
  case WM_TIMER:
    if (wp == kRefreshTimer) refresh();
    return 0;
  case WM_ERASEBKGND:
    return 1;
  case WM_PAINT:
    paint(h);
    return 0;
  case WM_COMMAND:
    if (LOWORD(wp) == kMenuExit) PostMessageA(h, WM_CLOSE, 0, 0);
    return 0;
  case WM_DESTROY:
    PostQuitMessage(0);
    return 0;
  case kHangMessage:
    publish(probe.hang, 2u);
    for (;;) Sleep(1000);
  default:
    break;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

// The last filter of an exception nothing handles: the process ends with
// the exception's code, as Windows ends it in an error mode without the crash
// box. Without it Wine would start its debugger, whose box waits.
LONG WINAPI crash_filter(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }

// Watches InputBits about every quarter of a millisecond and stamps each
// change, so the time from a key press to the game seeing it can be measured
// from outside to a fraction of the front end's 1 ms tick. Also keeps the
// window observation fresh, about every 5 ms.
DWORD WINAPI poll_inputs(void* started) {
  timeBeginPeriod(1);
  // Sleep(1) lasts about 1.1 ms under Wine; ntdll's sleep takes 100 ns units
  // (on Windows it still waits for the next timer tick).
  using DelayFn = LONG(WINAPI*)(BOOLEAN, LARGE_INTEGER*);
  auto delay = reinterpret_cast<DelayFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDelayExecution")));
  std::int16_t last = peek(cells.input_bits);
  SetEvent(started);
  for (std::uint32_t i = 1;; ++i) {
    std::int16_t v = peek(cells.input_bits);
    if (v != last) {
      last = v;
      std::uint32_t n = probe.input_log_count;
      InputChange& e = probe.input_log[n % kInputLogSize];
      e.value = static_cast<std::uint16_t>(v);
      e.qpc_us = now_us();
      publish(probe.input_log_count, n + 1);
    }
    if (i % 20 == 0) observe_window();
    if (probe.hang == 1 && g_hwnd) {
      publish(probe.hang, 3u);  // asked once
      PostMessageA(g_hwnd, kHangMessage, 0, 0);
    }
    if (const std::uint32_t code = peek(probe.crash); code >= 0xC0000000u) {
      if (!peek(probe.crash_to_debugger)) SetUnhandledExceptionFilter(crash_filter);
      RaiseException(code, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    }
    publish(probe.poll_iterations, i);
    LARGE_INTEGER quarter_ms;
    quarter_ms.QuadPart = -2500;
    if (delay)
      delay(FALSE, &quarter_ms);
    else
      Sleep(1);
  }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  probe.qpc_frequency = f.QuadPart;
  probe.start_qpc_us = now_us();
  probe.version = kProbeVersion;
  probe.probe_size = sizeof(Probe);
  probe.pid = GetCurrentProcessId();
  std::snprintf(probe.command_line, sizeof probe.command_line, "%s", GetCommandLineA());
  check_layout();
  parse_options(GetCommandLineA());
  InitializeCriticalSection(&g_observe_lock);

  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExA(&wc)) return 1;

  HMENU bar = CreateMenu();
  HMENU game = CreatePopupMenu();
  AppendMenuA(game, MF_STRING, kMenuExit, "E&xit\tAlt+F4");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(game), "&Game");

  g_hwnd = CreateWindowExA(0, kWindowClass, "Brambleton", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, kPictureWidth, kPictureHeight, nullptr, bar, instance, nullptr);
  if (!g_hwnd) return 1;
  set_picture_size(initial_picture(), probe.fullscreen != 0);
  refresh();
  ShowWindow(g_hwnd, show);
  UpdateWindow(g_hwnd);
  observe_window();
  SetTimer(g_hwnd, kRefreshTimer, kRefreshMs, nullptr);
  // The probe goes live only once the poller holds its first value, or a
  // test's first write could become that value and never count as a change.
  HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(CreateThread(nullptr, 0, poll_inputs, started, 0, nullptr));
  WaitForSingleObject(started, 10000);
  CloseHandle(started);
  publish(probe.magic, kProbeMagic);

  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return static_cast<int>(m.wParam);
}
