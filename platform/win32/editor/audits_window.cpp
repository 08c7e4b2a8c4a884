#include "platform/win32/editor/audits_window.h"

#include <shobjidl.h>

#include <utility>

#include "editor/setup_design.h"
#include "platform/win32/base.h"
#include "platform/win32/editor/controls.h"
#include "platform/win32/handles.h"

namespace qova::win32 {

namespace {

constexpr const char* kAuditsClass = "QovaAudits";
// A run writes the file every second while it counts.
constexpr UINT_PTR kReadTimer = 1;
constexpr UINT kReadIntervalMs = 1000;
constexpr DWORD kAuditsStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// The folder the operator picks (a USB stick, say); nullopt when none was.
std::optional<std::string> PickFolder(HWND owner) {
  ComScope com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.put()))))
    return std::nullopt;
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog->SetTitle(L"Save a copy of the audits in");
  if (FAILED(dialog->Show(owner))) return std::nullopt;
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(item.put()))) return std::nullopt;
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::nullopt;
  std::string folder = Utf8(path);
  ::CoTaskMemFree(path);
  return folder;
}

}  // namespace

AuditsWindow::AuditsWindow(HINSTANCE instance, HWND owner, HFONT font, FilePort& files, ClockPort& clock,
                           std::string program_folder, std::function<RECT(const editor::Twips&)> px)
    : instance_(instance), owner_(owner), font_(font), px_(std::move(px)), book_(files, clock, std::move(program_folder)) {}

AuditsWindow::~AuditsWindow() { Destroy(); }

void AuditsWindow::Open() {
  const RECT client = px_(editor::kAuditsClient);
  RECT outer{0, 0, client.right, client.bottom};
  ::AdjustWindowRectEx(&outer, kAuditsStyle, FALSE, WS_EX_CONTROLPARENT);
  const Look look{kAuditsClass, ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)),
                  reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)};
  HWND window = Create(instance_, look, WS_EX_CONTROLPARENT, editor::kAuditsCaption, kAuditsStyle, CW_USEDEFAULT,
                       CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top, owner_);
  if (!window) return;
  MakeChild(instance_, window, font_, "STATIC", kLabelStyle, px_(editor::kAuditsStatus.at), editor::kAuditsStatus.id,
            "");
  for (int row = 0; row <= static_cast<int>(editor::kAuditRows); ++row)
    for (int column = 0; column <= static_cast<int>(editor::kAuditPeriods); ++column) {
      // The counts line up on the right, under their period's name.
      const DWORD style = column == 0 ? kLabelStyle : (kLabelStyle & ~static_cast<DWORD>(SS_LEFT)) | SS_RIGHT;
      const std::string text = column == 0 && row > 0 ? editor::kAuditRowNames[static_cast<std::size_t>(row - 1)] : "";
      MakeChild(instance_, window, font_, "STATIC", style, px_(editor::AuditCellInWindow(row, column)),
                editor::AuditCellId(row, column), text);
    }
  for (const editor::SetupControl& b : {editor::kAuditsClear, editor::kAuditsSaveCopy, editor::kAuditsClose})
    MakeChild(instance_, window, font_, "BUTTON", kButtonStyle, px_(b.at), b.id, b.caption);
  book_.Refresh();
  Draw();
  ::SetTimer(window, kReadTimer, kReadIntervalMs, nullptr);
}

void AuditsWindow::Show() {
  if (!hwnd()) Open();
  if (!hwnd()) return;
  ::ShowWindow(hwnd(), SW_SHOWNORMAL);
  ::SetForegroundWindow(hwnd());
  ::SetFocus(::GetDlgItem(hwnd(), editor::kAuditsClose.id));
}

bool AuditsWindow::PreTranslate(MSG& m) {
  if (!hwnd() || (m.hwnd != hwnd() && !::IsChild(hwnd(), m.hwnd))) return false;
  return ::IsDialogMessageA(hwnd(), &m) != FALSE;
}

void AuditsWindow::Draw() {
  const editor::AuditsView& v = book_.view();
  auto set = [this](int id, const std::string& text) { SetTextIfChanged(::GetDlgItem(hwnd(), id), text); };
  set(editor::kAuditsStatus.id, v.status);
  for (std::size_t p = 0; p < editor::kAuditPeriods; ++p) {
    const int column = static_cast<int>(p) + 1;
    set(editor::AuditCellId(0, column), v.columns[p]);
    for (std::size_t row = 0; row < editor::kAuditRows; ++row)
      set(editor::AuditCellId(static_cast<int>(row) + 1, column), v.cells[row][p]);
  }
  ::EnableWindow(::GetDlgItem(hwnd(), editor::kAuditsClear.id), v.can_clear);
}

void AuditsWindow::Clear() {
  if (ShowMessage(hwnd(), book_.ClearQuestion(), editor::kAuditsCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
      IDYES)
    return;
  Failure failure;
  if (!book_.Clear(&failure)) ShowMessage(hwnd(), failure.Text() + ".", editor::kAuditsCaption, MB_OK | MB_ICONERROR);
  Draw();
}

void AuditsWindow::SaveCopy() {
  const std::optional<std::string> folder = PickFolder(hwnd());
  if (!folder) return;
  Failure failure;
  if (const std::optional<std::string> copy = book_.SaveCopy(*folder, &failure))
    ShowMessage(hwnd(), "The audits were saved as " + *copy + ".", editor::kAuditsCaption, MB_OK);
  else
    ShowMessage(hwnd(), failure.Text() + ".", editor::kAuditsCaption, MB_OK | MB_ICONERROR);
}

LRESULT AuditsWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_TIMER:
      if (wp == kReadTimer && book_.Refresh()) Draw();
      return 0;
    case WM_COMMAND:
      if (HIWORD(wp) != BN_CLICKED) break;
      if (LOWORD(wp) == editor::kAuditsClear.id) Clear();
      else if (LOWORD(wp) == editor::kAuditsSaveCopy.id) SaveCopy();
      // Escape comes as IDCANCEL.
      else if (LOWORD(wp) == editor::kAuditsClose.id || LOWORD(wp) == IDCANCEL) ::DestroyWindow(hwnd());
      return 0;
    case WM_CLOSE:
      ::DestroyWindow(hwnd());
      return 0;
  }
  return Default(msg, wp, lp);
}

}  // namespace qova::win32
