#include "platform/win32/dinput_joystick.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace qova::win32 {

namespace {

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
  explicit DInputDevice(ComPtr<IDirectInputDevice8A> device) : device_(std::move(device)) {}
  ~DInputDevice() override {
    // The event may be closed only once no device signals it.
    device_->Unacquire();
    device_->SetEventNotification(nullptr);
  }
  DInputDevice(const DInputDevice&) = delete;
  DInputDevice& operator=(const DInputDevice&) = delete;

  JoyRead GetState(JoystickState& state) override {
    DIJOYSTATE read{};
    HRESULT hr = device_->GetDeviceState(sizeof read, &read);
    if (hr == DIERR_NOTACQUIRED) return JoyRead::kNotAcquired;
    if (hr == DIERR_INPUTLOST) return JoyRead::kInputLost;
    if (FAILED(hr)) return JoyRead::kOther;
    state = FromDirectInput(read);
    return JoyRead::kOk;
  }
  bool Acquire() override { return SUCCEEDED(device_->Acquire()); }
  bool Poll() override { return SUCCEEDED(device_->Poll()); }

 private:
  ComPtr<IDirectInputDevice8A> device_;
};

// X and Y by their offsets in the joystick data format.
void SetXYProperty(IDirectInputDevice8A* device, REFGUID property, std::int32_t value) {
  for (DWORD offset : {DWORD{DIJOFS_X}, DWORD{DIJOFS_Y}}) {
    DIPROPDWORD p{};
    p.diph.dwSize = sizeof p;
    p.diph.dwHeaderSize = sizeof p.diph;
    p.diph.dwObj = offset;
    p.diph.dwHow = DIPH_BYOFFSET;
    p.dwData = static_cast<DWORD>(value);
    device->SetProperty(property, &p.diph);
  }
}

BOOL CALLBACK MarkAxis(LPCDIDEVICEOBJECTINSTANCEA object, LPVOID context) {
  static constexpr struct {
    const GUID* type;
    std::size_t entry;
  } kAxes[] = {{&GUID_XAxis, joy_axis::kX},   {&GUID_YAxis, joy_axis::kY},   {&GUID_ZAxis, joy_axis::kZ},
               {&GUID_RxAxis, joy_axis::kRx}, {&GUID_RyAxis, joy_axis::kRy}, {&GUID_RzAxis, joy_axis::kRz}};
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

BOOL CALLBACK AddController(LPCDIDEVICEINSTANCEA device, LPVOID context) {
  static_cast<std::vector<GUID>*>(context)->push_back(device->guidInstance);
  return DIENUM_CONTINUE;
}

}  // namespace

void FindJoyAxes(IDirectInputDevice8A* device, JoyAxes& found) {
  found = {};
  if (device) device->EnumObjects(MarkAxis, &found, DIDFT_AXIS);
}

void SetJoyRange(IDirectInputDevice8A* device, const JoyAxisSetup& setup) {
  if (!device) return;
  DIPROPRANGE range{};
  range.diph.dwSize = sizeof range;
  range.diph.dwHeaderSize = sizeof range.diph;
  range.diph.dwObj = 0;
  range.diph.dwHow = DIPH_DEVICE;
  range.lMin = setup.range_min;
  range.lMax = setup.range_max;
  device->SetProperty(DIPROP_RANGE, &range.diph);
}

DInputJoystick::DInputJoystick(HINSTANCE instance, std::function<void(HANDLE)> wake)
    : instance_(instance), wake_(std::move(wake)) {}

DInputJoystick::~DInputJoystick() = default;

std::vector<JoyInstance> DInputJoystick::ListAttached() {
  attached_.clear();
  input_.reset();
  std::vector<JoyInstance> instances;
  if (FAILED(::DirectInput8Create(instance_, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                  reinterpret_cast<void**>(input_.put()), nullptr)) ||
      !input_)
    return instances;
  HRESULT hr = input_->EnumDevices(DI8DEVCLASS_GAMECTRL, AddController, &attached_, DIEDFL_ATTACHEDONLY);
  if (FAILED(hr)) attached_.clear();
  for (const GUID& guid : attached_) {
    static_assert(sizeof(GUID) == sizeof(JoyInstance));
    JoyInstance instance;
    std::memcpy(instance.data(), &guid, sizeof guid);
    instances.push_back(instance);
  }
  return instances;
}

void DInputJoystick::SetChangeHandler(std::function<void()> on_change) {
  on_change_ = std::move(on_change);
  if (!event_) {
    event_.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (event_ && wake_) wake_(event_.get());
  }
}

std::unique_ptr<JoystickDevice> DInputJoystick::Open(int n, Hwnd window, const JoyAxisSetup& setup,
                                                     JoyAxes& axes_found) {
  axes_found = {};
  if (!input_ || n < 1 || static_cast<std::size_t>(n) > attached_.size()) return nullptr;
  ComPtr<IDirectInputDevice8A> device;
  if (FAILED(input_->CreateDevice(attached_[static_cast<std::size_t>(n - 1)], device.put(), nullptr)) || !device)
    return nullptr;
  // Each step on its own: one the device refuses leaves the rest to do.
  device->SetDataFormat(&c_dfDIJoystick);
  // In the background, because the game's window, not ours, has the focus.
  device->SetCooperativeLevel(reinterpret_cast<HWND>(window), DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
  FindJoyAxes(device.get(), axes_found);
  if (event_) device->SetEventNotification(event_.get());
  SetXYProperty(device.get(), DIPROP_DEADZONE, setup.dead_zone);
  SetXYProperty(device.get(), DIPROP_SATURATION, setup.saturation);
  SetJoyRange(device.get(), setup);
  device->Acquire();
  return std::make_unique<DInputDevice>(std::move(device));
}

void DInputJoystick::DispatchChange() {
  if (!event_ || dispatching_ || ::WaitForSingleObject(event_.get(), 0) != WAIT_OBJECT_0) return;
  // Reset before the read, so a change during the handler sets it again.
  ::ResetEvent(event_.get());
  if (!on_change_) return;
  dispatching_ = true;
  ScopeGuard done([this] { dispatching_ = false; });
  on_change_();
}

}  // namespace qova::win32
