// One game controller through DirectInput 8's native COM interfaces.
#pragma once

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <windows.h>

#include <dinput.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/win32/handles.h"
#include "ports/ports.h"

namespace qova::win32 {

// Marks in `found` the axes the device reports (DIDFT_AXIS objects by their
// type GUID; a slider marks both slider entries). Entries set before a
// failing call keep their values.
void FindJoyAxes(IDirectInputDevice8A* device, JoyAxes& found);
// The range every axis of the device reports in; a device that refuses it
// keeps its own.
void SetJoyRange(IDirectInputDevice8A* device, const JoyAxisSetup& setup);

class DInputJoystick final : public JoystickPort {
 public:
  // `wake` hands the change event to the wait loop, so that a change wakes
  // it at once.
  DInputJoystick(HINSTANCE instance, std::function<void(HANDLE)> wake);
  ~DInputJoystick() override;
  DInputJoystick(const DInputJoystick&) = delete;
  DInputJoystick& operator=(const DInputJoystick&) = delete;

  std::vector<JoyInstance> ListAttached() override;
  void SetChangeHandler(std::function<void()> on_change) override;
  std::unique_ptr<JoystickDevice> Open(int n, Hwnd window, const JoyAxisSetup& setup, JoyAxes& axes_found) override;

  // From the event pump: runs the change handler once if the event is set.
  // A change signalled while the handler runs waits for the next pump after
  // it, so handlers never nest.
  void DispatchChange();

 private:
  HINSTANCE instance_;
  std::function<void(HANDLE)> wake_;
  ComPtr<IDirectInput8A> input_;
  std::vector<GUID> attached_;
  // Manual reset: the wait loop's wait must not consume it before the pump
  // sees it.
  UniqueHandle event_;
  std::function<void()> on_change_;
  bool dispatching_ = false;
};

}  // namespace qova::win32
