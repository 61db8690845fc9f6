// What a window looks like: colours, and the presentation parameters a
// window is made with.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tk {

// Presentation parameter codes.
namespace pp {
inline constexpr int Foreground = 2;
inline constexpr int Background = 4;
inline constexpr int Font = 15;      // "points.Face"
inline constexpr int Toolkit = 300;  // accepted, no visible effect
}  // namespace pp

struct Colour {
  std::uint32_t rgb = 0;  // 0xRRGGBB
  friend bool operator==(Colour, Colour) = default;
};
Colour makeColour(int red, int green, int blue);

struct PresParam {
  int code = 0;
  std::variant<long, Colour, std::string> value;
};
using PresParams = std::vector<PresParam>;

}  // namespace tk
