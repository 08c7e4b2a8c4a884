#include "platform/win32/service_screen.h"

namespace qova::win32 {

// Nothing opens the menu yet; its window comes with it.
void ServiceScreen::ShowService(const Rect&, const ServiceView&) {}
void ServiceScreen::HideService() {}

}  // namespace qova::win32
