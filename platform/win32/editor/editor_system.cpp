#include "platform/win32/editor/editor_system.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>

#include "platform/win32/base.h"
#include "platform/win32/handles.h"
#include "settings/run_log.h"

namespace qova::win32 {

namespace {

constexpr const wchar_t* kShortcutName = L"\\Brambleton cabinet (qova).lnk";

// Memory the shell hands over with CoTaskMemAlloc.
struct TaskMemTraits {
  using Handle = PWSTR;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::CoTaskMemFree(h); }
};

std::string HresultText(HRESULT hr) {
  return LastErrorText(HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<DWORD>(hr));
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The short (8.3) form of an existing path; empty when the system gives
// none.
std::string ShortPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD n = ::GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring out(n, L'\0');
  const DWORD got = ::GetShortPathNameW(wide.c_str(), out.data(), n);
  if (got == 0 || got >= n) return {};
  out.resize(got);
  return Utf8(out);
}

}  // namespace

EditorSystem::EditorSystem(HINSTANCE instance, std::string folder, LogPort& log)
    : instance_(instance), folder_(std::move(folder)), log_(log) {}

// ---- key names

std::string EditorSystem::KeyName(int vk) {
  if (vk <= 0 || vk > 255) return {};
  UINT scan = ::MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
  bool extended = false;
  switch (vk) {
    // These share their scan codes with the number pad or the left keys;
    // the extended bit tells them apart.
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_END:
    case VK_HOME: case VK_INSERT: case VK_DELETE: case VK_DIVIDE: case VK_NUMLOCK: case VK_LWIN: case VK_RWIN:
    case VK_APPS: case VK_SNAPSHOT:
      extended = true;
      break;
    case VK_RCONTROL:
      extended = true;
      if (!scan) scan = ::MapVirtualKeyW(VK_CONTROL, MAPVK_VK_TO_VSC);
      break;
    case VK_RMENU:
      extended = true;
      if (!scan) scan = ::MapVirtualKeyW(VK_MENU, MAPVK_VK_TO_VSC);
      break;
    default:
      break;
  }
  // The number pad's keys have fixed scan codes whatever the layout; some
  // systems map their virtual keys to none while Num Lock is off.
  static constexpr unsigned char kPad[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49,
                                           0x37, 0x4E, 0,    0x4A, 0x53};
  if (!scan && vk >= VK_NUMPAD0 && vk <= VK_DECIMAL) scan = kPad[vk - VK_NUMPAD0];
  if (!scan) return {};
  const LONG lparam = static_cast<LONG>((scan & 0xFF) << 16) | (extended ? (1L << 24) : 0);
  wchar_t name[64] = {};
  const int n = ::GetKeyNameTextW(lparam, name, 64);
  if (n <= 0) return {};
  std::string text = Utf8(std::wstring_view(name, static_cast<std::size_t>(n)));
  // A right-hand Shift, Ctrl or Alt is a key of its own to the cabinet; a
  // system that names it as the left one gets told apart here.
  const bool right = vk == VK_RSHIFT || vk == VK_RCONTROL || vk == VK_RMENU;
  if (right && Lower(text).find("right") == std::string::npos && Lower(text).find("_r") == std::string::npos)
    text = "Right " + text;
  return text;
}

// ---- the Startup-folder shortcut

std::string EditorSystem::ShortcutPath() const {
  PWSTR raw = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE, nullptr, &raw);
  Unique<TaskMemTraits> folder(raw);
  if (FAILED(hr) || !folder) return {};
  return Utf8(std::wstring(folder.get()) + kShortcutName);
}

EditorSystem::LinkTarget EditorSystem::ReadLink(const std::string& link) {
  ComScope com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ComPtr<IShellLinkW> shell_link;
  ComPtr<IPersistFile> file;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(shell_link.put()))) ||
      FAILED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()))) ||
      FAILED(file->Load(Wide(link).c_str(), STGM_READ)))
    return {};
  LinkTarget read;
  std::wstring text(32768, L'\0');
  if (shell_link->GetPath(text.data(), static_cast<int>(text.size()), nullptr, SLGP_RAWPATH) == S_OK)
    read.target = Utf8(text.c_str());
  text[0] = L'\0';
  if (SUCCEEDED(shell_link->GetWorkingDirectory(text.data(), static_cast<int>(text.size()))))
    read.folder = Utf8(text.c_str());
  return read;
}

std::optional<std::string> EditorSystem::WriteLink(const std::string& link, const std::string& target,
                                                   const std::string& folder) {
  ComScope com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ComPtr<IShellLinkW> shell_link;
  ComPtr<IPersistFile> file;
  HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(shell_link.put()));
  if (FAILED(hr)) return HresultText(hr);
  hr = shell_link->SetPath(Wide(target).c_str());
  // The game's folder: qova finds its files there whoever starts it.
  if (SUCCEEDED(hr)) hr = shell_link->SetWorkingDirectory(Wide(folder).c_str());
  if (SUCCEEDED(hr)) hr = shell_link->SetDescription(L"Starts the Brambleton cabinet");
  if (SUCCEEDED(hr)) hr = shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()));
  if (SUCCEEDED(hr)) hr = file->Save(Wide(link).c_str(), TRUE);
  if (FAILED(hr)) return HresultText(hr);
  return std::nullopt;
}

bool EditorSystem::Present() {
  const std::string path = ShortcutPath();
  if (path.empty() || ::GetFileAttributesW(Wide(path).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  // Only a shortcut to this folder's qova counts as ours, in whichever
  // form it names it.
  const std::string target = ReadLink(path).target;
  return !target.empty() && SamePath(target, folder_ + "\\qova.exe");
}

bool EditorSystem::Add(Failure* failure) {
  const std::string path = ShortcutPath();
  auto fail = [&](const std::string& reason) {
    if (failure) *failure = {"Could not make the shortcut " + (path.empty() ? "in the Startup folder" : path), reason};
    return false;
  };
  if (path.empty()) return fail("the system names no Startup folder");
  const std::string qova = folder_ + "\\qova.exe";
  if (auto reason = WriteLink(path, qova, folder_)) return fail(*reason);
  // A link may keep its target in the system's code page only (Wine's do),
  // which cannot hold every folder name; read back, it then leads nowhere.
  std::string held = ReadLink(path).target;
  if (SamePath(held, qova)) return true;
  // The folder's short form is plain letters: a link holds it whole, and it
  // leads to the same qova.exe.
  const std::string short_qova = ShortPath(qova);
  const std::string short_folder = ShortPath(folder_);
  if (!short_qova.empty() && short_qova != qova && !short_folder.empty()) {
    if (auto reason = WriteLink(path, short_qova, short_folder)) return fail(*reason);
    if (SamePath(ReadLink(path).target, qova)) {
      log_.Write(
          runlog::Event(runlog::kStartupShortcut, "the link cannot hold the folder's name (it read back as " + held +
                                                      "), so it names the folder by its short form: " + short_qova));
      return true;
    }
    held = ReadLink(path).target;
  }
  // A link that leads elsewhere is worse than none.
  ::DeleteFileW(Wide(path).c_str());
  return fail("the link cannot hold the folder's name (it read back as " + held +
              ") and the folder has no short form to use instead");
}

bool EditorSystem::Remove(Failure* failure) {
  // Another folder's shortcut is not ours to remove.
  if (!Present()) return true;
  const std::string path = ShortcutPath();
  if (::DeleteFileW(Wide(path).c_str())) return true;
  if (failure) *failure = {"Could not remove the shortcut " + path, LastErrorText()};
  return false;
}

}  // namespace qova::win32
