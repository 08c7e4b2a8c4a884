// The service menu's window over the game on the cabinet's screen.
#pragma once

#include "ports/ports.h"

namespace qova::win32 {

class ServiceScreen final : public ServiceScreenPort {
 public:
  void ShowService(const Rect& screen, const ServiceView& view) override;
  void HideService() override;
};

}  // namespace qova::win32
