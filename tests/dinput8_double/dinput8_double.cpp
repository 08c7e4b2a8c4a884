// A dinput8.dll for tests: DirectInput 8 with scripted game controllers.
// It implements what qova calls and keeps DirectInput's rules for it (no
// reads before acquisition, no format, cooperation or notification changes
// while acquired, properties checked for size and object), reports every
// call that matters (and, on lines of their own starting "time ", when each
// listing, acquisition and plug happened), gives each controller's device
// path and signals the notification event when the script changes a
// controller. A controller the script pulls out behaves as an unplugged one
// does: its input is lost, Acquire fails with DIERR_UNPLUGGED,
// listings and CreateDevice do not find it; plugged back, it is listed again
// under the same instance GUID and its old device objects can be acquired.
// Never shipped; tests place it beside qova.exe.
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>

#include <dinput.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/dinput8_double/script.h"

namespace {

using dinput8_double::Controller;
using dinput8_double::Script;

HMODULE g_module = nullptr;

// Two identical controllers share the product GUID; only the instance GUID
// tells them apart. A pad with a path has an instance GUID made from it, so
// it keeps it wherever the script lists it; one without, from its place.
constexpr GUID kProduct = {0x51a7e5a1, 0x0001, 0x0002, {0x71, 0x6f, 0x76, 0x61, 0x70, 0x61, 0x64, 0x00}};
GUID InstanceGuid(std::size_t index, const Controller& c) {
  GUID g = {0x51a7e5a1, 0x0003, 0x0004, {0x71, 0x6f, 0x76, 0x61, 0x70, 0x61, 0x64, 0x00}};
  if (c.path.empty()) {
    g.Data4[7] = static_cast<unsigned char>(index + 1);
    return g;
  }
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char ch : c.path) hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
  g.Data2 = 0x0005;
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<unsigned char>(hash >> (8 * i));
  return g;
}
// The device path DIPROP_GUIDANDPATH gives: the script's, or one made from
// the pad's place, shaped as a HID device interface path.
std::string DevicePath(std::size_t index, const Controller& c) {
  if (!c.path.empty()) return c.path;
  char made[96];
  std::snprintf(made, sizeof made, "\\\\?\\hid#vid_51a7&pid_0001#pad%u#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                static_cast<unsigned>(index + 1));
  return made;
}

std::string Folder() {
  char path[MAX_PATH * 2];
  DWORD n = ::GetModuleFileNameA(g_module, path, sizeof path);
  std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/"));
}

std::string ReadAll(const std::string& path) {
  HANDLE f = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buf[4096];
  DWORD got = 0;
  while (::ReadFile(f, buf, sizeof buf, &got, nullptr) && got) bytes.append(buf, got);
  ::CloseHandle(f);
  return bytes;
}

// QueryPerformanceCounter in microseconds; the counter is system-wide.
std::int64_t NowUs() {
  LARGE_INTEGER c, f;
  ::QueryPerformanceCounter(&c);
  ::QueryPerformanceFrequency(&f);
  return c.QuadPart / f.QuadPart * 1000000 + c.QuadPart % f.QuadPart * 1000000 / f.QuadPart;
}

class Device;

// The process's one view of the script, the report and the open devices.
class Hub {
 public:
  static Hub& Get() {
    static Hub hub;
    return hub;
  }

  // The script as it is now, read once at the first DirectInput object.
  void Start() {
    std::call_once(started_, [this] {
      folder_ = Folder();
      last_text_ = ReadAll(folder_ + "\\" + dinput8_double::kScriptFile);
      if (auto s = dinput8_double::Parse(last_text_)) script_ = *s;
      ::CloseHandle(::CreateThread(nullptr, 0, &Hub::Watch, this, 0, nullptr));
    });
  }

  void Report(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line - 2, format, args);
    va_end(args);
    if (n < 0) return;
    std::string text(line, static_cast<std::size_t>(std::min(n, static_cast<int>(sizeof line) - 3)));
    text += "\r\n";
    std::lock_guard<std::mutex> lock(report_lock_);
    HANDLE f = ::CreateFileA((folder_ + "\\" + dinput8_double::kReportFile).c_str(), FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD put = 0;
    ::WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    ::CloseHandle(f);
  }

  std::size_t Count() {
    std::lock_guard<std::mutex> lock(lock_);
    return script_.controllers.size();
  }
  Controller At(std::size_t index) {
    std::lock_guard<std::mutex> lock(lock_);
    return index < script_.controllers.size() ? script_.controllers[index] : Controller{};
  }

  void Add(Device* d) {
    std::lock_guard<std::mutex> lock(lock_);
    devices_.push_back(d);
  }
  void Remove(Device* d) {
    std::lock_guard<std::mutex> lock(lock_);
    devices_.erase(std::remove(devices_.begin(), devices_.end(), d), devices_.end());
  }
  std::mutex& lock() { return lock_; }

 private:
  static DWORD WINAPI Watch(LPVOID self) {
    static_cast<Hub*>(self)->WatchLoop();
    return 0;
  }
  void WatchLoop();

  std::once_flag started_;
  std::mutex lock_;
  std::mutex report_lock_;
  std::string folder_;
  std::string last_text_;
  Script script_;
  std::vector<Device*> devices_;
};

class Device final : public IDirectInputDevice8A {
 public:
  explicit Device(std::size_t index)
      : index_(index), seen_(Hub::Get().At(index)), range_min_(seen_.range_min), range_max_(seen_.range_max) {
    Hub::Get().Add(this);
  }

  // Called by the watcher with the hub locked: the event to signal for this
  // change, or null.
  HANDLE Changed(const Controller& now) {
    bool lost = now.lose != seen_.lose || (seen_.plugged && !now.plugged);
    bool moved = now.x != seen_.x || now.y != seen_.y || now.hat != seen_.hat || now.buttons != seen_.buttons;
    seen_ = now;
    if (lost && acquired_) {
      acquired_ = false;
      lost_pending_ = true;
      return event_;
    }
    // An unacquired device reports nothing.
    return moved && acquired_ ? event_ : nullptr;
  }

  // IUnknown
  STDMETHOD(QueryInterface)(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectInputDevice8A)) {
      AddRef();
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
  STDMETHOD_(ULONG, Release)() override {
    LONG left = ::InterlockedDecrement(&refs_);
    if (left == 0) {
      Hub::Get().Report("release %u", Number());
      Hub::Get().Remove(this);
      delete this;
    }
    return static_cast<ULONG>(left);
  }

  // IDirectInputDevice8A: what qova uses
  STDMETHOD(GetCapabilities)(LPDIDEVCAPS caps) override {
    if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
    Controller c = Hub::Get().At(index_);
    caps->dwFlags = DIDC_ATTACHED;
    caps->dwDevType = DevType();
    caps->dwAxes = 1 + (c.y_axis ? 1 : 0) + (c.slider ? 1 : 0);
    caps->dwButtons = 32;
    caps->dwPOVs = 1;
    return DI_OK;
  }
  STDMETHOD(EnumObjects)(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID ref, DWORD flags) override {
    Hub::Get().Report("objects %u flags=%lu", Number(), static_cast<unsigned long>(flags));
    if (!callback) return DIERR_INVALIDPARAM;
    Controller c = Hub::Get().At(index_);
    struct Object {
      const GUID* type;
      DWORD offset;
      DWORD kind;
      const char* name;
    };
    std::vector<Object> objects = {{&GUID_XAxis, DIJOFS_X, DIDFT_ABSAXIS, "X Axis"}};
    if (c.y_axis) objects.push_back({&GUID_YAxis, DIJOFS_Y, DIDFT_ABSAXIS, "Y Axis"});
    if (c.slider) objects.push_back({&GUID_Slider, DIJOFS_SLIDER(0), DIDFT_ABSAXIS, "Slider"});
    objects.push_back({&GUID_POV, DIJOFS_POV(0), DIDFT_POV, "Hat"});
    for (DWORD b = 0; b < 32; ++b) objects.push_back({&GUID_Button, DIJOFS_BUTTON(b), DIDFT_PSHBUTTON, "Button"});
    DWORD instance[32] = {};
    for (const Object& o : objects) {
      DWORD n = instance[o.kind]++;
      if (flags != DIDFT_ALL && !(flags & o.kind)) continue;
      DIDEVICEOBJECTINSTANCEA info{};
      info.dwSize = sizeof info;
      info.guidType = *o.type;
      info.dwOfs = o.offset;
      info.dwType = o.kind | DIDFT_MAKEINSTANCE(n);
      std::snprintf(info.tszName, sizeof info.tszName, "%s", o.name);
      if (callback(&info, ref) == DIENUM_STOP) break;
    }
    return DI_OK;
  }
  // The range in force, of one axis by its offset; the other properties are
  // not asked for.
  STDMETHOD(GetProperty)(REFGUID property, LPDIPROPHEADER header) override {
    auto id = reinterpret_cast<std::uintptr_t>(&property);
    if (id == 12 && header) return GetPath(header);
    if (id != 4 || !header) return DIERR_UNSUPPORTED;
    HRESULT hr = DI_OK;
    if (header->dwHeaderSize != sizeof(DIPROPHEADER) || header->dwSize != sizeof(DIPROPRANGE)) hr = DIERR_INVALIDPARAM;
    else if (header->dwHow != DIPH_BYOFFSET) hr = DIERR_INVALIDPARAM;
    else if (!HasAxisAt(header->dwObj)) hr = DIERR_OBJECTNOTFOUND;
    else if (HRESULT f = Failing("GetProperty"); FAILED(f)) hr = f;
    auto* r = reinterpret_cast<DIPROPRANGE*>(header);
    if (SUCCEEDED(hr)) {
      r->lMin = range_min_;
      r->lMax = range_max_;
    }
    Hub::Get().Report("get %u range obj=%lu min=%ld max=%ld%s", Number(), static_cast<unsigned long>(header->dwObj),
                      static_cast<long>(range_min_), static_cast<long>(range_max_), FAILED(hr) ? " refused" : "");
    return hr;
  }
  STDMETHOD(SetProperty)(REFGUID property, LPCDIPROPHEADER header) override {
    // DIPROP_* are small numbers posing as GUID references: compare addresses.
    auto id = reinterpret_cast<std::uintptr_t>(&property);
    const char* name = id == 4 ? "range" : id == 5 ? "deadzone" : id == 6 ? "saturation" : nullptr;
    if (!name || !header) {
      Hub::Get().Report("property %u unknown", Number());
      return DIERR_UNSUPPORTED;
    }
    DWORD size = id == 4 ? sizeof(DIPROPRANGE) : sizeof(DIPROPDWORD);
    HRESULT hr = DI_OK;
    if (header->dwHeaderSize != sizeof(DIPROPHEADER) || header->dwSize != size) hr = DIERR_INVALIDPARAM;
    else if (header->dwHow == DIPH_BYOFFSET && !HasAxisAt(header->dwObj)) hr = DIERR_OBJECTNOTFOUND;
    else if (header->dwHow == DIPH_DEVICE && header->dwObj != 0) hr = DIERR_INVALIDPARAM;
    else if (header->dwHow != DIPH_BYOFFSET && header->dwHow != DIPH_DEVICE) hr = DIERR_UNSUPPORTED;
    else if (HRESULT f = Failing("SetProperty"); FAILED(f)) hr = f;
    if (id == 4) {
      auto* r = reinterpret_cast<const DIPROPRANGE*>(header);
      const bool keep = SUCCEEDED(hr) && Hub::Get().At(index_).keep_range;
      if (keep) {
        hr = DI_PROPNOEFFECT;
      } else if (SUCCEEDED(hr)) {
        range_min_ = r->lMin;
        range_max_ = r->lMax;
      }
      Hub::Get().Report("property %u %s obj=%lu how=%lu min=%ld max=%ld%s", Number(), name,
                        static_cast<unsigned long>(header->dwObj), static_cast<unsigned long>(header->dwHow),
                        static_cast<long>(r->lMin), static_cast<long>(r->lMax),
                        FAILED(hr) ? " refused" : keep ? " kept" : "");
    } else {
      auto* d = reinterpret_cast<const DIPROPDWORD*>(header);
      Hub::Get().Report("property %u %s obj=%lu how=%lu value=%lu%s", Number(), name,
                        static_cast<unsigned long>(header->dwObj), static_cast<unsigned long>(header->dwHow),
                        static_cast<unsigned long>(d->dwData), FAILED(hr) ? " refused" : "");
    }
    return hr;
  }
  STDMETHOD(Acquire)() override {
    Hub::Get().Report("time acquire %u us=%lld", Number(), static_cast<long long>(NowUs()));
    std::lock_guard<std::mutex> lock(Hub::Get().lock());
    if (!format_set_) return DIERR_INVALIDPARAM;
    if (!seen_.plugged) {
      Hub::Get().Report("acquire %u unplugged", Number());
      return DIERR_UNPLUGGED;
    }
    if (std::uint32_t code = seen_.FailCode("Acquire")) {
      Hub::Get().Report("acquire %u failed", Number());
      return static_cast<HRESULT>(code);
    }
    if (acquired_) return DI_NOEFFECT;
    acquired_ = true;
    Hub::Get().Report("acquire %u", Number());
    return DI_OK;
  }
  STDMETHOD(Unacquire)() override {
    std::lock_guard<std::mutex> lock(Hub::Get().lock());
    if (!acquired_) return DI_NOEFFECT;
    acquired_ = false;
    Hub::Get().Report("unacquire %u", Number());
    return DI_OK;
  }
  STDMETHOD(GetDeviceState)(DWORD size, LPVOID data) override {
    std::lock_guard<std::mutex> lock(Hub::Get().lock());
    if (lost_pending_) {
      lost_pending_ = false;
      Hub::Get().Report("lost %u", Number());
      return DIERR_INPUTLOST;
    }
    if (!acquired_) return DIERR_NOTACQUIRED;
    if (size != sizeof(DIJOYSTATE) || !data) return DIERR_INVALIDPARAM;
    DIJOYSTATE s{};
    s.lX = seen_.x;
    // Objects the controller lacks read as zero.
    s.lY = seen_.y_axis ? seen_.y : 0;
    s.rglSlider[0] = seen_.slider ? 5000 : 0;
    s.rgdwPOV[0] = seen_.hat;
    s.rgdwPOV[1] = s.rgdwPOV[2] = s.rgdwPOV[3] = dinput8_double::kHatCentred;
    for (int b = 0; b < 32; ++b) s.rgbButtons[b] = static_cast<BYTE>((seen_.buttons >> b) & 1 ? 0x80 : 0);
    std::memcpy(data, &s, sizeof s);
    ++reads_;
    return DI_OK;
  }
  STDMETHOD(GetDeviceData)(DWORD, LPDIDEVICEOBJECTDATA, LPDWORD, DWORD) override { return DIERR_NOTBUFFERED; }
  STDMETHOD(SetDataFormat)(LPCDIDATAFORMAT format) override {
    std::lock_guard<std::mutex> lock(Hub::Get().lock());
    if (acquired_) return DIERR_ACQUIRED;
    if (!format || format->dwDataSize != sizeof(DIJOYSTATE)) {
      Hub::Get().Report("format %u refused", Number());
      return DIERR_INVALIDPARAM;
    }
    format_set_ = true;
    Hub::Get().Report("format %u joystick", Number());
    return DI_OK;
  }
  STDMETHOD(SetEventNotification)(HANDLE event) override {
    std::lock_guard<std::mutex> lock(Hub::Get().lock());
    if (acquired_) return DIERR_ACQUIRED;
    event_ = event;
    Hub::Get().Report("notify %u %s", Number(), event ? "on" : "off");
    return DI_OK;
  }
  STDMETHOD(SetCooperativeLevel)(HWND window, DWORD flags) override {
    std::lock_guard<std::mutex> lock(Hub::Get().lock());
    if (acquired_) return DIERR_ACQUIRED;
    char cls[64] = "none";
    DWORD owner = 0;
    if (window) {
      ::GetClassNameA(window, cls, sizeof cls);
      ::GetWindowThreadProcessId(window, &owner);
    }
    bool background = flags & DISCL_BACKGROUND, foreground = flags & DISCL_FOREGROUND;
    bool exclusive = flags & DISCL_EXCLUSIVE, shared = flags & DISCL_NONEXCLUSIVE;
    bool ok = ::IsWindow(window) && ::GetAncestor(window, GA_ROOT) == window && owner == ::GetCurrentProcessId() &&
              background != foreground && exclusive != shared;
    const std::uint32_t failing = seen_.FailCode("SetCooperativeLevel");
    Hub::Get().Report("cooperate %u flags=%lu window=%s%s", Number(), static_cast<unsigned long>(flags), cls,
                      ok && !failing ? "" : " refused");
    if (failing) return static_cast<HRESULT>(failing);
    return ok ? DI_OK : DIERR_INVALIDPARAM;
  }
  STDMETHOD(Poll)() override {
    std::lock_guard<std::mutex> lock(Hub::Get().lock());
    if (!acquired_) return DIERR_NOTACQUIRED;
    if (!polled_) Hub::Get().Report("poll %u", Number());
    polled_ = true;
    return DI_NOEFFECT;
  }

  // The rest is not used by qova.
  STDMETHOD(GetObjectInfo)(LPDIDEVICEOBJECTINSTANCEA, DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(GetDeviceInfo)(LPDIDEVICEINSTANCEA) override { return E_NOTIMPL; }
  STDMETHOD(RunControlPanel)(HWND, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(Initialize)(HINSTANCE, DWORD, REFGUID) override { return DI_OK; }
  STDMETHOD(CreateEffect)(REFGUID, LPCDIEFFECT, LPDIRECTINPUTEFFECT*, LPUNKNOWN) override { return E_NOTIMPL; }
  STDMETHOD(EnumEffects)(LPDIENUMEFFECTSCALLBACKA, LPVOID, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(GetEffectInfo)(LPDIEFFECTINFOA, REFGUID) override { return E_NOTIMPL; }
  STDMETHOD(GetForceFeedbackState)(LPDWORD) override { return E_NOTIMPL; }
  STDMETHOD(SendForceFeedbackCommand)(DWORD) override { return E_NOTIMPL; }
  STDMETHOD(EnumCreatedEffectObjects)(LPDIENUMCREATEDEFFECTOBJECTSCALLBACK, LPVOID, DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHOD(Escape)(LPDIEFFESCAPE) override { return E_NOTIMPL; }
  STDMETHOD(SendDeviceData)(DWORD, LPCDIDEVICEOBJECTDATA, LPDWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(EnumEffectsInFile)(LPCSTR, LPDIENUMEFFECTSINFILECALLBACK, LPVOID, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(WriteEffectToFile)(LPCSTR, DWORD, LPDIFILEEFFECT, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(BuildActionMap)(LPDIACTIONFORMATA, LPCSTR, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(SetActionMap)(LPDIACTIONFORMATA, LPCSTR, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(GetImageInfo)(LPDIDEVICEIMAGEINFOHEADERA) override { return E_NOTIMPL; }

  std::size_t index() const { return index_; }
  static DWORD DevType() { return DI8DEVTYPE_GAMEPAD | (DI8DEVTYPEGAMEPAD_STANDARD << 8); }

 private:
  ~Device() = default;
  unsigned Number() const { return static_cast<unsigned>(index_ + 1); }
  // DIPROP_GUIDANDPATH: the HID class and the pad's device path, asked of
  // the whole device.
  HRESULT GetPath(LPDIPROPHEADER header) {
    HRESULT hr = DI_OK;
    if (header->dwHeaderSize != sizeof(DIPROPHEADER) || header->dwSize != sizeof(DIPROPGUIDANDPATH)) {
      hr = DIERR_INVALIDPARAM;
    } else if (header->dwHow != DIPH_DEVICE || header->dwObj != 0) {
      hr = DIERR_INVALIDPARAM;
    } else if (HRESULT f = Failing("GetProperty"); FAILED(f)) {
      hr = f;
    }
    const Controller c = Hub::Get().At(index_);
    const std::string path = DevicePath(index_, c);
    if (SUCCEEDED(hr)) {
      auto* p = reinterpret_cast<DIPROPGUIDANDPATH*>(header);
      // GUID_DEVCLASS_HIDCLASS
      p->guidClass = {0x745a17a0, 0x74d3, 0x11d0, {0xb6, 0xfe, 0x00, 0xa0, 0xc9, 0x0f, 0x57, 0xda}};
      ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, p->wszPath, MAX_PATH);
      p->wszPath[MAX_PATH - 1] = L'\0';
    }
    Hub::Get().Report("get %u path%s", Number(), FAILED(hr) ? " refused" : "");
    return hr;
  }
  // The code the script makes `call` fail with; DI_OK when it does not.
  HRESULT Failing(const char* call) const { return static_cast<HRESULT>(Hub::Get().At(index_).FailCode(call)); }
  bool HasAxisAt(DWORD offset) const {
    Controller c = Hub::Get().At(index_);
    return offset == DIJOFS_X || (offset == DIJOFS_Y && c.y_axis) || (offset == DIJOFS_SLIDER(0) && c.slider);
  }

  LONG refs_ = 1;
  std::size_t index_;
  Controller seen_;  // the state reads report, guarded by the hub's lock
  bool acquired_ = false;
  bool lost_pending_ = false;
  bool format_set_ = false;
  bool polled_ = false;
  HANDLE event_ = nullptr;
  unsigned long reads_ = 0;
  // The range in force, as set or kept.
  LONG range_min_;
  LONG range_max_;
};

void Hub::WatchLoop() {
  // Renames into the folder show up as change notifications; the timeout
  // covers a file system that sends none.
  HANDLE change = ::FindFirstChangeNotificationA(
      folder_.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
  if (change == INVALID_HANDLE_VALUE) change = nullptr;
  for (;;) {
    if (change) {
      ::WaitForSingleObject(change, 10);
      ::FindNextChangeNotification(change);
    } else {
      ::Sleep(2);
    }
    std::string text = ReadAll(folder_ + "\\" + dinput8_double::kScriptFile);
    if (text == last_text_) continue;
    auto script = dinput8_double::Parse(text);
    if (!script) continue;
    last_text_ = std::move(text);
    std::vector<std::pair<HANDLE, unsigned>> signals;
    std::vector<std::pair<bool, unsigned>> plugs;
    {
      std::lock_guard<std::mutex> lock(lock_);
      // The number of controllers is fixed once DirectInput has listed them;
      // a controller pulled out keeps its place.
      if (script->controllers.size() == script_.controllers.size()) {
        for (std::size_t i = 0; i < script_.controllers.size(); ++i)
          if (script->controllers[i].plugged != script_.controllers[i].plugged)
            plugs.emplace_back(script->controllers[i].plugged, static_cast<unsigned>(i + 1));
        script_ = *script;
      }
      for (Device* d : devices_)
        if (d->index() < script_.controllers.size())
          if (HANDLE event = d->Changed(script_.controllers[d->index()]))
            signals.emplace_back(event, static_cast<unsigned>(d->index() + 1));
    }
    for (auto [plugged, number] : plugs) {
      Report("time %s %u us=%lld", plugged ? "plugged" : "unplugged", number, static_cast<long long>(NowUs()));
      Report("%s %u", plugged ? "plugged" : "unplugged", number);
    }
    // Signalled outside the lock, so a reader is not held up; stamped, so a
    // test can tell its own delay from qova's, and reported afterwards.
    for (auto [event, number] : signals) {
      std::int64_t at = NowUs();
      ::SetEvent(event);
      Report("signal %u us=%lld", number, static_cast<long long>(at));
    }
  }
}

class DirectInput final : public IDirectInput8A {
 public:
  STDMETHOD(QueryInterface)(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectInput8A)) {
      AddRef();
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
  STDMETHOD_(ULONG, Release)() override {
    LONG left = ::InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  STDMETHOD(CreateDevice)(REFGUID guid, LPDIRECTINPUTDEVICE8A* out, LPUNKNOWN outer) override {
    if (!out || outer) return DIERR_INVALIDPARAM;
    *out = nullptr;
    std::size_t count = Hub::Get().Count();
    std::size_t index = count;
    for (std::size_t i = 0; i < count; ++i)
      if (IsEqualGUID(guid, InstanceGuid(i, Hub::Get().At(i)))) index = i;
    // The product GUID names every controller alike; like DirectInput, take
    // the first attached.
    if (index == count && IsEqualGUID(guid, kProduct))
      for (std::size_t i = count; i-- > 0;)
        if (Hub::Get().At(i).plugged) index = i;
    if (index == count) {
      Hub::Get().Report("create unknown");
      return DIERR_DEVICENOTREG;
    }
    if (!Hub::Get().At(index).plugged) {
      Hub::Get().Report("create %u unplugged", static_cast<unsigned>(index + 1));
      return DIERR_DEVICENOTREG;
    }
    if (const std::uint32_t refused = Hub::Get().At(index).FailCode("CreateDevice")) {
      Hub::Get().Report("create %u refused", static_cast<unsigned>(index + 1));
      return static_cast<HRESULT>(refused);
    }
    Hub::Get().Report("create %u", static_cast<unsigned>(index + 1));
    Hub::Get().Report("thread create %lu", static_cast<unsigned long>(::GetCurrentThreadId()));
    *out = new Device(index);
    return DI_OK;
  }
  STDMETHOD(EnumDevices)(DWORD type, LPDIENUMDEVICESCALLBACKA callback, LPVOID ref, DWORD flags) override {
    Hub::Get().Report("time enum us=%lld", static_cast<long long>(NowUs()));
    Hub::Get().Report("enum class=%lu flags=%lu", static_cast<unsigned long>(type), static_cast<unsigned long>(flags));
    Hub::Get().Report("thread enum %lu", static_cast<unsigned long>(::GetCurrentThreadId()));
    if (!callback) return DIERR_INVALIDPARAM;
    if (type != DI8DEVCLASS_GAMECTRL && type != DI8DEVCLASS_ALL) return DI_OK;
    std::size_t count = Hub::Get().Count();
    for (std::size_t i = 0; i < count; ++i) {
      if (!Hub::Get().At(i).plugged) continue;
      DIDEVICEINSTANCEA d{};
      d.dwSize = sizeof d;
      d.guidInstance = InstanceGuid(i, Hub::Get().At(i));
      d.guidProduct = kProduct;
      d.dwDevType = Device::DevType();
      std::snprintf(d.tszInstanceName, sizeof d.tszInstanceName, "Test Pad %u", static_cast<unsigned>(i + 1));
      std::snprintf(d.tszProductName, sizeof d.tszProductName, "%s", Hub::Get().At(i).name.c_str());
      if (callback(&d, ref) == DIENUM_STOP) break;
    }
    return DI_OK;
  }
  STDMETHOD(GetDeviceStatus)(REFGUID guid) override {
    for (std::size_t i = 0; i < Hub::Get().Count(); ++i)
      if (IsEqualGUID(guid, InstanceGuid(i, Hub::Get().At(i))))
        return Hub::Get().At(i).plugged ? DI_OK : DI_NOTATTACHED;
    return DI_NOTATTACHED;
  }
  STDMETHOD(RunControlPanel)(HWND, DWORD) override { return E_NOTIMPL; }
  STDMETHOD(Initialize)(HINSTANCE, DWORD) override { return DI_OK; }
  STDMETHOD(FindDevice)(REFGUID, LPCSTR, LPGUID) override { return E_NOTIMPL; }
  STDMETHOD(EnumDevicesBySemantics)(LPCSTR, LPDIACTIONFORMATA, LPDIENUMDEVICESBYSEMANTICSCBA, LPVOID, DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHOD(ConfigureDevices)(LPDICONFIGUREDEVICESCALLBACK, LPDICONFIGUREDEVICESPARAMSA, DWORD, LPVOID) override {
    return E_NOTIMPL;
  }

 private:
  ~DirectInput() = default;
  LONG refs_ = 1;
};

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI DirectInput8Create(HINSTANCE, DWORD version, REFIID riid, LPVOID* out,
                                                                   LPUNKNOWN outer) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  Hub::Get().Start();
  Hub::Get().Report("directinput version=0x%lx", static_cast<unsigned long>(version));
  if (outer) return DIERR_INVALIDPARAM;
  if (version != 0x0800) return DIERR_BETADIRECTINPUTVERSION;
  if (!IsEqualGUID(riid, IID_IDirectInput8A)) return E_NOINTERFACE;
  *out = static_cast<IDirectInput8A*>(new DirectInput);
  return DI_OK;
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = module;
    ::DisableThreadLibraryCalls(module);
  }
  return TRUE;
}
