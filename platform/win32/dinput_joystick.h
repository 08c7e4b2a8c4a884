// One game controller through DirectInput 8's native COM interfaces.
#pragma once

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <windows.h>

#include <dinput.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "joystick/failure_news.h"

#include "platform/win32/handles.h"
#include "ports/ports.h"

namespace qova::win32 {

// "0x80070057 (DIERR_INVALIDPARAM)": an HRESULT as the log names it.
std::string HresultName(HRESULT hr);

// The log of DirectInput's failing calls: each call's failure named with
// its HRESULT, once per kind while it keeps failing, however often the call
// is made and on however many device objects for the same controller.
// Shared by the port and the devices it opens, which may outlive it.
class DInputCalls {
 public:
  explicit DInputCalls(LogPort* log) : log_(log) {}
  // The news of `call` ("Acquire on joystick 1"); the reference stays valid.
  FailureNews& News(const std::string& call) {
    const std::lock_guard<std::mutex> hold(lock_);
    return news_[call];
  }
  // Whether `hr` succeeded; logs "`call` failed: <hr>", and `then` (what
  // qova does about it) when given, when that is news.
  bool Check(HRESULT hr, const std::string& call, const std::string& then = {}) {
    return Check(hr, News(call), call, then);
  }
  bool Check(HRESULT hr, FailureNews& news, const std::string& call, const std::string& then = {});
  // A call of `news` worked: its next failure is news again.
  void Succeeded(FailureNews& news) {
    const std::lock_guard<std::mutex> hold(lock_);
    news.Succeeded();
  }
  void Write(const std::string& event) {
    if (log_) log_->Write(event);
  }

 private:
  LogPort* log_;
  // The devices' reads on the tick and the port's thread's listings and
  // openings tell of the same calls.
  std::mutex lock_;
  std::map<std::string, FailureNews> news_;
};

// Marks in `found` the axes the device reports (DIDFT_AXIS objects by their
// type GUID; a slider marks both slider entries). Entries set before a
// failing call keep their values. The call's HRESULT.
HRESULT FindJoyAxes(IDirectInputDevice8A* device, JoyAxes& found);
// The range every axis of the device reports in; a device that refuses it
// keeps its own. The call's HRESULT.
HRESULT SetJoyRange(IDirectInputDevice8A* device, const JoyAxisSetup& setup);
// The range the axis at `offset` (DIJOFS_X, DIJOFS_Y) reports in now.
HRESULT GetJoyRange(IDirectInputDevice8A* device, DWORD offset, JoyRange& range);

class DevicePlaces;

class DInputJoystick final : public JoystickPort {
 public:
  // `wake` hands the change event to the wait loop, so that a change wakes
  // it at once; failing calls go to `log` (none: not told).
  DInputJoystick(HINSTANCE instance, std::function<void(HANDLE)> wake, LogPort* log);
  ~DInputJoystick() override;
  DInputJoystick(const DInputJoystick&) = delete;
  DInputJoystick& operator=(const DInputJoystick&) = delete;

  std::vector<ControllerEntry> ListAttached() override;
  std::uint64_t DeviceChanges() override { return device_changes_; }
  void SetChangeHandler(std::function<void()> on_change) override;
  std::unique_ptr<JoystickDevice> Open(const JoyInstance& instance, Hwnd window, const JoyAxisSetup& setup,
                                       JoyLayout& found) override;
  // On a thread of the port's own, started at the first ask.
  void AskListing() override;
  std::optional<std::vector<ControllerEntry>> TakeListing() override;
  void AskOpen(const JoyInstance& instance, Hwnd window, const JoyAxisSetup& setup) override;
  std::optional<Opened> TakeOpened() override;

  // From the event pump: runs the change handler once if the event is set.
  // A change signalled while the handler runs waits for the next pump after
  // it, so handlers never nest.
  void DispatchChange();
  // The shell's main window was told of a device plugged in or pulled out.
  void TellDeviceChange() { ++device_changes_; }

 private:
  // DirectInput's listings and openings, made on whichever thread asks
  // (start-up, the editor's list) or on the port's own, one at a time;
  // shared with that thread, which may outlive the port at the end.
  struct Work;
  void Ask(std::function<void(Work&)> job);

  std::function<void(HANDLE)> wake_;
  // Manual reset: the wait loop's wait must not consume it before the pump
  // sees it.
  UniqueHandle event_;
  std::function<void()> on_change_;
  bool dispatching_ = false;
  std::atomic<std::uint64_t> device_changes_{0};
  std::shared_ptr<Work> work_;
};

}  // namespace qova::win32
