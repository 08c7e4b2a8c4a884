#include "platform/win32/dinput_joystick.h"

#include <devpropdef.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "joystick/presence.h"
#include "platform/win32/base.h"
#include "settings/run_log.h"

namespace qova::win32 {

namespace {

// The loops take their bounds from our arrays, so those must be no longer than DIJOYSTATE's: 2
// sliders, 4 POVs, 32 buttons. LONG and DWORD are 32 bits on Windows, so the casts lose nothing,
// and a centred POV of 0xFFFFFFFF arrives unchanged.
JoystickState FromDirectInput(const DIJOYSTATE& d) {
  JoystickState s;
  s.lX = static_cast<std::int32_t>(d.lX);
  s.lY = static_cast<std::int32_t>(d.lY);
  s.lZ = static_cast<std::int32_t>(d.lZ);
  s.lRx = static_cast<std::int32_t>(d.lRx);
  s.lRy = static_cast<std::int32_t>(d.lRy);
  s.lRz = static_cast<std::int32_t>(d.lRz);
  for (std::size_t i = 0; i < s.rglSlider.size(); ++i) s.rglSlider[i] = static_cast<std::int32_t>(d.rglSlider[i]);
  for (std::size_t i = 0; i < s.rgdwPOV.size(); ++i) s.rgdwPOV[i] = static_cast<std::uint32_t>(d.rgdwPOV[i]);
  for (std::size_t i = 0; i < s.rgbButtons.size(); ++i) s.rgbButtons[i] = d.rgbButtons[i];
  return s;
}

class DInputDevice final : public JoystickDevice {
 public:
  DInputDevice(ComPtr<IDirectInputDevice8A> device, int n, std::shared_ptr<DInputCalls> calls)
      : device_(std::move(device)),
        calls_(std::move(calls)),
        read_call_("GetDeviceState on joystick " + std::to_string(n)),
        acquire_call_("Acquire on joystick " + std::to_string(n)),
        poll_call_("Poll on joystick " + std::to_string(n)),
        read_news_(calls_->News(read_call_)),
        acquire_news_(calls_->News(acquire_call_)),
        poll_news_(calls_->News(poll_call_)) {}
  ~DInputDevice() override {
    // The event may be closed only once no device signals it.
    device_->Unacquire();
    // DirectInput refuses to change the notification of an acquired device, so this has to follow
    // Unacquire.
    device_->SetEventNotification(nullptr);
  }
  DInputDevice(const DInputDevice&) = delete;
  DInputDevice& operator=(const DInputDevice&) = delete;

  JoyRead GetState(JoystickState& state) override {
    DIJOYSTATE read{};
    const HRESULT hr = device_->GetDeviceState(sizeof read, &read);
    if (SUCCEEDED(hr)) {
      calls_->Succeeded(read_news_);
      state = FromDirectInput(read);
      return JoyRead::kOk;
    }
    calls_->Check(hr, read_news_, read_call_);
    if (hr == DIERR_NOTACQUIRED) return JoyRead::kNotAcquired;
    if (hr == DIERR_INPUTLOST) return JoyRead::kInputLost;
    return JoyRead::kOther;
  }
  bool Acquire() override { return calls_->Check(device_->Acquire(), acquire_news_, acquire_call_); }
  bool Poll() override {
    const HRESULT hr = device_->Poll();
    if (SUCCEEDED(hr)) {
      calls_->Succeeded(poll_news_);
      return true;
    }
    return calls_->Check(hr, poll_news_, poll_call_);
  }

 private:
  ComPtr<IDirectInputDevice8A> device_;
  std::shared_ptr<DInputCalls> calls_;
  // Declared before the references below because members are initialised in this order: News needs
  // both calls_ and the finished strings.
  std::string read_call_, acquire_call_, poll_call_;
  // Looked up once: the reads run every millisecond.
  FailureNews& read_news_;
  // These refer into the map inside calls_. A std::map does not move its entries when others are
  // added, and the shared pointer keeps the map alive for as long as this device exists.
  FailureNews& acquire_news_;
  FailureNews& poll_news_;
};

// One axis by its offset in the joystick data format.
HRESULT SetAxisProperty(IDirectInputDevice8A* device, REFGUID property, DWORD offset, std::int32_t value) {
  DIPROPDWORD p{};
  p.diph.dwSize = sizeof p;
  p.diph.dwHeaderSize = sizeof p.diph;
  p.diph.dwObj = offset;
  // The offset is looked up in the device's data format, so SetDataFormat must have gone before.
  // dwSize covers the whole property and dwHeaderSize the header alone; DirectInput checks both.
  p.diph.dwHow = DIPH_BYOFFSET;
  p.dwData = static_cast<DWORD>(value);
  return device->SetProperty(property, &p.diph);
}

BOOL CALLBACK MarkAxis(LPCDIDEVICEOBJECTINSTANCEA object, LPVOID context) {
  static constexpr struct {
    const GUID* type;
    std::size_t entry;
  } kAxes[] = {{&GUID_XAxis, joy_axis::kX},   {&GUID_YAxis, joy_axis::kY},   {&GUID_ZAxis, joy_axis::kZ},
               {&GUID_RxAxis, joy_axis::kRx}, {&GUID_RyAxis, joy_axis::kRy}, {&GUID_RzAxis, joy_axis::kRz}};
  // The context is the JoyAxes that FindJoyAxes hands to EnumObjects. Entries are only ever set
  // here, never cleared, and an axis of a type outside the table is passed over.
  auto& axes = *static_cast<JoyAxes*>(context);
  if (IsEqualGUID(object->guidType, GUID_Slider)) {
    axes[joy_axis::kSlider0] = axes[joy_axis::kSlider1] = true;
    return DIENUM_CONTINUE;
  }
  for (const auto& a : kAxes)
    if (IsEqualGUID(object->guidType, *a.type)) {
      axes[a.entry] = true;
      break;
    }
  return DIENUM_CONTINUE;
}

// What the enumeration callback copies out for each controller, so that ListAttached can make
// device objects after the enumeration has ended.
struct Listed {
  GUID instance;
  std::string product;
};

BOOL CALLBACK AddController(LPCDIDEVICEINSTANCEA device, LPVOID context) {
  // DirectInput's A interface names in the system's code page.
  wchar_t wide[MAX_PATH] = {};
  ::MultiByteToWideChar(CP_ACP, 0, device->tszProductName, -1, wide, MAX_PATH);
  static_cast<std::vector<Listed>*>(context)->push_back({device->guidInstance, Utf8(wide)});
  return DIENUM_CONTINUE;
}

// The device path DirectInput gives for the controller `instance`, read
// from a device object made for it and released again; empty when it gives
// none.
std::string DevicePath(IDirectInput8A* input, const GUID& instance, const std::string& on, DInputCalls& calls) {
  // This object serves one property read and is neither given a data format nor acquired; it is
  // released on every way out.
  ComPtr<IDirectInputDevice8A> device;
  if (!calls.Check(input->CreateDevice(instance, device.put(), nullptr), "CreateDevice" + on,
                   "its device path is not known") ||
      !device)
    return {};
  DIPROPGUIDANDPATH read{};
  read.diph.dwSize = sizeof read;
  read.diph.dwHeaderSize = sizeof read.diph;
  read.diph.dwObj = 0;
  read.diph.dwHow = DIPH_DEVICE;
  if (!calls.Check(device->GetProperty(DIPROP_GUIDANDPATH, &read.diph), "GetProperty(DIPROP_GUIDANDPATH)" + on,
                   "its device path is not known"))
    return {};
  // Utf8 takes the text up to its first zero, so one is put at the end whatever the driver filled
  // in.
  read.wszPath[MAX_PATH - 1] = L'\0';
  return Utf8(read.wszPath);
}

}  // namespace

// The configuration manager's calls that say where a device is plugged in,
// looked up by name: a system without them (Windows before 8, Wine) tells
// no place, and the program still starts.
class DevicePlaces {
 public:
  // The search flag limits the lookup to the system folder, so a DLL of the same name beside the
  // program is not picked up. If loading fails the four pointers stay null, and Location answers
  // with an empty string.
  DevicePlaces() : module_(::LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    if (!module_) return;
    interface_property_ = Get<InterfacePropertyFn>("CM_Get_Device_Interface_PropertyW");
    locate_ = Get<LocateFn>("CM_Locate_DevNodeW");
    parent_ = Get<ParentFn>("CM_Get_Parent");
    node_property_ = Get<NodePropertyFn>("CM_Get_DevNode_PropertyW");
  }

  // The location of the USB device the controller at device path `path`
  // belongs to ("Port_#0003.Hub_#0001"): the first of its parents whose
  // location names a port; empty when none does or the system cannot say.
  std::string Location(const std::string& path) const {
    if (!interface_property_ || !locate_ || !parent_ || !node_property_ || path.empty()) return {};
    const std::wstring wide_path = Wide(path);
    // First step from path to place: the interface path gives the device instance ID, and the ID
    // gives the node from which the walk upwards starts.
    std::wstring id = String([&](DEVPROPTYPE* type, BYTE* buffer, ULONG* size) {
      return interface_property_(wide_path.c_str(), &kInstanceId, type, buffer, size, 0);
    });
    DWORD node = 0;
    if (id.empty() || locate_(&node, id.data(), 0) != 0) return {};
    // The HID collection, the USB interface of a composite device, the USB
    // device: a few steps up at most.
    for (int up = 0; up < 3; ++up) {
      // The step up comes before the question, so the controller's own node is never asked. The
      // loop asks its parent, grandparent and great-grandparent, and a parent without a usable
      // location just leads on to the next.
      DWORD parent = 0;
      if (parent_(&parent, node, 0) != 0) return {};
      node = parent;
      const std::string location = Utf8(String([&](DEVPROPTYPE* type, BYTE* buffer, ULONG* size) {
        return node_property_(node, &kLocationInfo, type, buffer, size, 0);
      }));
      if (!PortOf(location).empty()) return location;
    }
    return {};
  }

 private:
  using InterfacePropertyFn = DWORD(WINAPI*)(LPCWSTR, const DEVPROPKEY*, DEVPROPTYPE*, BYTE*, ULONG*, ULONG);
  using LocateFn = DWORD(WINAPI*)(DWORD*, WCHAR*, ULONG);
  using ParentFn = DWORD(WINAPI*)(DWORD*, DWORD, ULONG);
  using NodePropertyFn = DWORD(WINAPI*)(DWORD, const DEVPROPKEY*, DEVPROPTYPE*, BYTE*, ULONG*, ULONG);
  // devpkey.h's keys, spelled out so that nothing must define them.
  static constexpr DEVPROPKEY kInstanceId = {
      {0x78c34fc8, 0x104a, 0x4aca, {0x9e, 0xa4, 0x52, 0x4d, 0x52, 0x99, 0x6e, 0x57}}, 256};
  static constexpr DEVPROPKEY kLocationInfo = {
      {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 15};
  static constexpr DEVPROPTYPE kString = 0x00000012;  // DEVPROP_TYPE_STRING

  template <class Fn>
  Fn Get(const char* name) const {
    // A name the module does not export gives null, which the cast keeps, so Location can test for
    // it.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module_.get(), name)));
  }
  // A string property read by `read(type, buffer, size)`; empty when it
  // cannot be read or is no string.
  template <class Read>
  static std::wstring String(Read read) {
    WCHAR buffer[512] = {};
    // The size offered is 1022 of the 1024 bytes, so the last character stays zero. On return it
    // counts the bytes written, terminator included: "AB" gives 6, so at most 3 characters are
    // searched and 2 are kept. A property too long for the buffer makes the call fail and reads as
    // empty.
    ULONG size = sizeof buffer - sizeof(WCHAR);
    DEVPROPTYPE type = 0;
    if (read(&type, reinterpret_cast<BYTE*>(buffer), &size) != 0 || type != kString) return {};
    return std::wstring(buffer, ::wcsnlen(buffer, size / sizeof(WCHAR)));
  }

  // The function pointers below are good only while this module stays loaded.
  UniqueModule module_;
  InterfacePropertyFn interface_property_ = nullptr;
  LocateFn locate_ = nullptr;
  ParentFn parent_ = nullptr;
  NodePropertyFn node_property_ = nullptr;
};

// The number always comes first, so an unlisted code is still told: E_FAIL gives "0x80004005
// (E_FAIL)", an unknown one the eight digits alone. Where DirectInput reuses a general code, its
// own name is shown.
std::string HresultName(HRESULT hr) {
  static const struct {
    unsigned long code;
    const char* name;
  } kNames[] = {{static_cast<unsigned long>(DIERR_INPUTLOST), "DIERR_INPUTLOST"},
                {static_cast<unsigned long>(DIERR_NOTACQUIRED), "DIERR_NOTACQUIRED"},
                {static_cast<unsigned long>(DIERR_UNPLUGGED), "DIERR_UNPLUGGED"},
                {static_cast<unsigned long>(DIERR_INVALIDPARAM), "DIERR_INVALIDPARAM"},
                {static_cast<unsigned long>(DIERR_OTHERAPPHASPRIO), "DIERR_OTHERAPPHASPRIO"},
                {static_cast<unsigned long>(DIERR_ACQUIRED), "DIERR_ACQUIRED"},
                {static_cast<unsigned long>(DIERR_DEVICENOTREG), "DIERR_DEVICENOTREG"},
                {static_cast<unsigned long>(DIERR_NOTINITIALIZED), "DIERR_NOTINITIALIZED"},
                {static_cast<unsigned long>(DIERR_OBJECTNOTFOUND), "DIERR_OBJECTNOTFOUND"},
                {static_cast<unsigned long>(DIERR_UNSUPPORTED), "DIERR_UNSUPPORTED"},
                {static_cast<unsigned long>(DIERR_OLDDIRECTINPUTVERSION), "DIERR_OLDDIRECTINPUTVERSION"},
                {static_cast<unsigned long>(DIERR_BETADIRECTINPUTVERSION), "DIERR_BETADIRECTINPUTVERSION"},
                {static_cast<unsigned long>(E_HANDLE), "E_HANDLE"},
                {static_cast<unsigned long>(E_NOINTERFACE), "E_NOINTERFACE"},
                {static_cast<unsigned long>(E_POINTER), "E_POINTER"},
                {static_cast<unsigned long>(E_FAIL), "E_FAIL"}};
  char text[64];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  std::string name = text;
  for (const auto& n : kNames)
    if (n.code == static_cast<unsigned long>(hr)) return name + " (" + n.name + ")";
  return name;
}

bool DInputCalls::Check(HRESULT hr, FailureNews& news, const std::string& call, const std::string& then) {
  bool told = false;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (SUCCEEDED(hr)) {
      news.Succeeded();
      return true;
    }
    told = news.Failed(static_cast<std::uint32_t>(hr));
  }
  if (told)
    Write(runlog::Event(runlog::kController,
                        "DirectInput " + call + " failed: " + HresultName(hr) + (then.empty() ? "" : "; " + then)));
  return false;
}

HRESULT FindJoyAxes(IDirectInputDevice8A* device, JoyAxes& found) {
  // Cleared before the null test, so a missing device also leaves no axis marked.
  found = {};
  return device ? device->EnumObjects(MarkAxis, &found, DIDFT_AXIS) : E_POINTER;
}

HRESULT GetJoyRange(IDirectInputDevice8A* device, DWORD offset, JoyRange& range) {
  if (!device) return E_POINTER;
  DIPROPRANGE read{};
  read.diph.dwSize = sizeof read;
  read.diph.dwHeaderSize = sizeof read.diph;
  read.diph.dwObj = offset;
  read.diph.dwHow = DIPH_BYOFFSET;
  const HRESULT hr = device->GetProperty(DIPROP_RANGE, &read.diph);
  // `range` is left as it was when the read fails.
  if (SUCCEEDED(hr)) range = {static_cast<std::int32_t>(read.lMin), static_cast<std::int32_t>(read.lMax)};
  return hr;
}

HRESULT SetJoyRange(IDirectInputDevice8A* device, const JoyAxisSetup& setup) {
  if (!device) return E_POINTER;
  DIPROPRANGE range{};
  range.diph.dwSize = sizeof range;
  range.diph.dwHeaderSize = sizeof range.diph;
  range.diph.dwObj = 0;
  // With DIPH_DEVICE and object 0 the one call covers the whole device, unlike the dead zone and
  // saturation, which are set axis by axis.
  range.diph.dwHow = DIPH_DEVICE;
  range.lMin = setup.range_min;
  range.lMax = setup.range_max;
  return device->SetProperty(DIPROP_RANGE, &range.diph);
}

struct DInputJoystick::Work {
  Work(HINSTANCE module, LogPort* log) : instance(module), calls(std::make_shared<DInputCalls>(log)) {}
  std::vector<ControllerEntry> List();
  std::unique_ptr<JoystickDevice> Open(const JoyInstance& wanted, Hwnd window, const JoyAxisSetup& setup,
                                       JoyLayout& found);

  const HINSTANCE instance;
  const std::shared_ptr<DInputCalls> calls;
  DevicePlaces places;
  // One listing or opening at a time, whichever thread makes it.
  std::mutex dinput;
  ComPtr<IDirectInput8A> input;
  std::vector<GUID> attached;
  // The port's change event, its own copy, once there is one.
  UniqueHandle event;

  // The port's thread: what is asked of it, and what it has made.
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void(Work&)>> jobs;
  std::deque<std::vector<ControllerEntry>> listings;
  std::deque<Opened> opened;
  bool stop = false;
  std::thread thread;
};

std::vector<ControllerEntry> DInputJoystick::Work::List() {
  const std::lock_guard<std::mutex> hold(dinput);
  attached.clear();
  input.reset();
  std::vector<ControllerEntry> entries;
  const HRESULT made = ::DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                            reinterpret_cast<void**>(input.put()), nullptr);
  if (!calls->Check(made, "DirectInput8Create") || !input) {
    input.reset();
    return entries;
  }
  std::vector<Listed> listed;
  const HRESULT hr = input->EnumDevices(DI8DEVCLASS_GAMECTRL, AddController, &listed, DIEDFL_ATTACHEDONLY);
  if (!calls->Check(hr, "EnumDevices")) listed.clear();
  for (const Listed& l : listed) {
    static_assert(sizeof(GUID) == sizeof(JoyInstance));
    ControllerEntry e;
    std::memcpy(e.instance.data(), &l.instance, sizeof l.instance);
    e.product = l.product;
    // Twins of one make share the name and may swap numbers after a
    // restart; the path stays with the port they are plugged into.
    e.path = DevicePath(input.get(), l.instance, " on joystick " + std::to_string(entries.size() + 1), *calls);
    e.location = places.Location(e.path);
    entries.push_back(std::move(e));
    attached.push_back(l.instance);
  }
  return entries;
}

std::unique_ptr<JoystickDevice> DInputJoystick::Work::Open(const JoyInstance& wanted, Hwnd window,
                                                           const JoyAxisSetup& setup, JoyLayout& found) {
  const std::lock_guard<std::mutex> hold(dinput);
  const JoyRange set{setup.range_min, setup.range_max};
  found = {{}, set, set};
  GUID guid;
  std::memcpy(&guid, wanted.data(), sizeof guid);
  // Named by its number in the last listing, as the log knows it.
  std::size_t n = 0;
  while (n < attached.size() && !IsEqualGUID(attached[n], guid)) ++n;
  if (!input || n == attached.size()) return nullptr;
  ++n;
  const std::string on = " on joystick " + std::to_string(n);
  auto check = [&](HRESULT hr, const char* call) { return calls->Check(hr, call + on); };
  ComPtr<IDirectInputDevice8A> device;
  if (!check(input->CreateDevice(guid, device.put(), nullptr), "CreateDevice") || !device) return nullptr;
  // Each step on its own: one the device refuses leaves the rest to do.
  check(device->SetDataFormat(&c_dfDIJoystick), "SetDataFormat");
  // In the background, because the game's window, not ours, has the focus.
  check(device->SetCooperativeLevel(reinterpret_cast<HWND>(window), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE),
        "SetCooperativeLevel");
  check(FindJoyAxes(device.get(), found.axes), "EnumObjects");
  if (event) check(device->SetEventNotification(event.get()), "SetEventNotification");
  check(SetAxisProperty(device.get(), DIPROP_DEADZONE, DIJOFS_X, setup.dead_zone), "SetProperty(DIPROP_DEADZONE, X)");
  check(SetAxisProperty(device.get(), DIPROP_DEADZONE, DIJOFS_Y, setup.dead_zone), "SetProperty(DIPROP_DEADZONE, Y)");
  check(SetAxisProperty(device.get(), DIPROP_SATURATION, DIJOFS_X, setup.saturation),
        "SetProperty(DIPROP_SATURATION, X)");
  check(SetAxisProperty(device.get(), DIPROP_SATURATION, DIJOFS_Y, setup.saturation),
        "SetProperty(DIPROP_SATURATION, Y)");
  check(SetJoyRange(device.get(), setup), "SetProperty(DIPROP_RANGE)");
  // The range in force, which the stick's thresholds are built on: a device
  // may keep its own whatever SetProperty answered. One that cannot be read
  // is taken to be the one set.
  const struct {
    DWORD offset;
    JoyRange& range;
    std::size_t axis;
    const char* call;
    const char* name;  // of the axis
  } reads[] = {{DIJOFS_X, found.x, joy_axis::kX, "GetProperty(DIPROP_RANGE, X)", "X"},
               {DIJOFS_Y, found.y, joy_axis::kY, "GetProperty(DIPROP_RANGE, Y)", "Y"}};
  for (const auto& r : reads) {
    // An axis it lacks has no range to read.
    if (!found.axes[r.axis]) continue;
    if (!calls->Check(GetJoyRange(device.get(), r.offset, r.range), r.call + on,
                      std::string("its ") + r.name + " axis is taken to report the range set, " +
                          std::to_string(set.min) + ".." + std::to_string(set.max)))
      r.range = set;
  }
  check(device->Acquire(), "Acquire");
  return std::make_unique<DInputDevice>(std::move(device), static_cast<int>(n), calls);
}

DInputJoystick::DInputJoystick(HINSTANCE instance, std::function<void(HANDLE)> wake, LogPort* log)
    : wake_(std::move(wake)), work_(std::make_shared<Work>(instance, log)) {}

DInputJoystick::~DInputJoystick() {
  {
    const std::lock_guard<std::mutex> hold(work_->lock);
    work_->stop = true;
  }
  work_->wake.notify_one();
  // What it makes now is dropped; the work it shares goes with the thread.
  if (work_->thread.joinable()) work_->thread.detach();
}

std::vector<ControllerEntry> DInputJoystick::ListAttached() { return work_->List(); }

std::unique_ptr<JoystickDevice> DInputJoystick::Open(const JoyInstance& instance, Hwnd window,
                                                     const JoyAxisSetup& setup, JoyLayout& found) {
  return work_->Open(instance, window, setup, found);
}

void DInputJoystick::Ask(std::function<void(Work&)> job) {
  {
    const std::lock_guard<std::mutex> hold(work_->lock);
    work_->jobs.push_back(std::move(job));
    if (!work_->thread.joinable())
      work_->thread = std::thread([work = work_] {
        std::unique_lock<std::mutex> waiting(work->lock);
        for (;;) {
          work->wake.wait(waiting, [&] { return work->stop || !work->jobs.empty(); });
          if (work->stop) return;
          std::function<void(Work&)> next = std::move(work->jobs.front());
          work->jobs.pop_front();
          waiting.unlock();
          next(*work);
          waiting.lock();
        }
      });
  }
  work_->wake.notify_one();
}

void DInputJoystick::AskListing() {
  Ask([](Work& work) {
    std::vector<ControllerEntry> listed = work.List();
    const std::lock_guard<std::mutex> hold(work.lock);
    work.listings.push_back(std::move(listed));
  });
}

std::optional<std::vector<ControllerEntry>> DInputJoystick::TakeListing() {
  const std::lock_guard<std::mutex> hold(work_->lock);
  if (work_->listings.empty()) return std::nullopt;
  std::vector<ControllerEntry> listed = std::move(work_->listings.front());
  work_->listings.pop_front();
  return listed;
}

void DInputJoystick::AskOpen(const JoyInstance& instance, Hwnd window, const JoyAxisSetup& setup) {
  Ask([instance, window, setup](Work& work) {
    Opened made;
    made.instance = instance;
    made.device = work.Open(instance, window, setup, made.found);
    const std::lock_guard<std::mutex> hold(work.lock);
    work.opened.push_back(std::move(made));
  });
}

std::optional<JoystickPort::Opened> DInputJoystick::TakeOpened() {
  const std::lock_guard<std::mutex> hold(work_->lock);
  if (work_->opened.empty()) return std::nullopt;
  Opened made = std::move(work_->opened.front());
  work_->opened.pop_front();
  return made;
}

void DInputJoystick::SetChangeHandler(std::function<void()> on_change) {
  on_change_ = std::move(on_change);
  if (!event_) {
    event_.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!event_) return;
    if (wake_) wake_(event_.get());
    HANDLE copy = nullptr;
    if (::DuplicateHandle(::GetCurrentProcess(), event_.get(), ::GetCurrentProcess(), &copy, 0, FALSE,
                          DUPLICATE_SAME_ACCESS)) {
      const std::lock_guard<std::mutex> hold(work_->dinput);
      work_->event.reset(copy);
    }
  }
}

void DInputJoystick::DispatchChange() {
  // The zero timeout only tests the event. dispatching_ is looked at first, so a nested call
  // leaves a new signal in place.
  if (!event_ || dispatching_ || ::WaitForSingleObject(event_.get(), 0) != WAIT_OBJECT_0) return;
  // Reset before the read, so a change during the handler sets it again.
  ::ResetEvent(event_.get());
  // The signal has been used up by now, so a change that arrives while no handler is set is not
  // kept for a later one.
  if (!on_change_) return;
  dispatching_ = true;
  ScopeGuard done([this] { dispatching_ = false; });
  on_change_();
}

}  // namespace qova::win32
