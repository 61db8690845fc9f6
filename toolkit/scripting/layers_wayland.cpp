// --layers on Wayland: not observed yet; Qt's own view only.
#include "toolkit/scripting/watchlayers.h"

namespace tk::detail {

bool watchWayland(std::string& why) {
  why = "the bench does not observe the compositor's keyboard yet";
  return false;
}

}  // namespace tk::detail
