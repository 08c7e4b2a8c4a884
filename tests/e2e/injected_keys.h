// Every key event on the desktop as the system's low-level keyboard hook
// sees it, whichever window it goes to: the synthetic ones (SendInput, of
// any process) apart from a person's. A thread of its own holds the hook
// and answers it, for as long as the object lives.
#pragma once

#include <windows.h>

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace qova::e2e {

class InjectedKeys {
 public:
  struct Key {
    DWORD vk;
    bool down;
    bool injected;
  };

  InjectedKeys() {
    thread_ = std::thread([this] {
      MSG msg;
      ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, before anyone posts to it
      the_ = this;
      hook_ = ::SetWindowsHookExW(WH_KEYBOARD_LL, &Hook, ::GetModuleHandleW(nullptr), 0);
      thread_id_ = ::GetCurrentThreadId();
      ready_ = true;
      while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
      if (hook_) ::UnhookWindowsHookEx(hook_);
    });
    for (int i = 0; i < 1000 && !ready_; ++i) ::Sleep(2);
    EXPECT_TRUE(ready_ && hook_) << "no low-level keyboard hook";
  }
  ~InjectedKeys() {
    if (thread_id_) ::PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
    the_ = nullptr;
  }
  InjectedKeys(const InjectedKeys&) = delete;
  InjectedKeys& operator=(const InjectedKeys&) = delete;

  std::vector<Key> Seen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return keys_;
  }
  // How many events of `vk` went by, synthetic or a person's.
  int Count(DWORD vk, bool injected) const {
    int n = 0;
    for (const Key& k : Seen())
      if (k.vk == vk && k.injected == injected) ++n;
    return n;
  }

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp) {
    if (code == HC_ACTION && the_) {
      const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lp);
      std::lock_guard<std::mutex> lock(the_->mutex_);
      the_->keys_.push_back({k->vkCode, wp == WM_KEYDOWN || wp == WM_SYSKEYDOWN, (k->flags & LLKHF_INJECTED) != 0});
    }
    return ::CallNextHookEx(nullptr, code, wp, lp);
  }

  static inline InjectedKeys* the_ = nullptr;
  std::thread thread_;
  std::atomic<bool> ready_{false};
  std::atomic<DWORD> thread_id_{0};
  HHOOK hook_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<Key> keys_;
};

}  // namespace qova::e2e
