#include "platform/win32/editor/editor_system.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>

#include "platform/win32/base.h"
#include "platform/win32/handles.h"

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

}  // namespace

EditorSystem::EditorSystem(HINSTANCE instance, std::string folder)
    : instance_(instance), folder_(std::move(folder)) {}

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

bool EditorSystem::Present() {
  const std::string path = ShortcutPath();
  if (path.empty() || ::GetFileAttributesW(Wide(path).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  // Only a shortcut to this folder's qova counts as ours.
  ComScope com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ComPtr<IShellLinkW> link;
  ComPtr<IPersistFile> file;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.put()))) ||
      FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()))) ||
      FAILED(file->Load(Wide(path).c_str(), STGM_READ)))
    return false;
  wchar_t target[MAX_PATH * 2] = {};
  if (FAILED(link->GetPath(target, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) return false;
  return Lower(Utf8(target)) == Lower(folder_ + "\\qova.exe");
}

bool EditorSystem::Add(Failure* failure) {
  const std::string path = ShortcutPath();
  auto fail = [&](const std::string& reason) {
    if (failure) *failure = {"Could not make the shortcut " + (path.empty() ? "in the Startup folder" : path), reason};
    return false;
  };
  if (path.empty()) return fail("the system names no Startup folder");
  ComScope com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ComPtr<IShellLinkW> link;
  ComPtr<IPersistFile> file;
  HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(link.put()));
  if (FAILED(hr)) return fail(HresultText(hr));
  link->SetPath(Wide(folder_ + "\\qova.exe").c_str());
  // The game's folder: qova finds its files there whoever starts it.
  link->SetWorkingDirectory(Wide(folder_).c_str());
  link->SetDescription(L"Starts the Brambleton cabinet");
  hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()));
  if (SUCCEEDED(hr)) hr = file->Save(Wide(path).c_str(), TRUE);
  if (FAILED(hr)) return fail(HresultText(hr));
  return true;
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
