// Real pointer input for the real-input benchmark, through the X server's
// XTest extension, and the time until the screen answers it.
//
//   xclicks clicks N INTERVAL_US X1 Y1 X2 Y2
//       N left clicks, alternating between two screen points, one every
//       INTERVAL_US microseconds; then, on standard output, how long
//       sending them took, in microseconds (longer than N intervals when
//       the server or this client could not keep the pace).
//   xclicks latency N X1 Y1 X2 Y2 RX RY RW RH
//       N such clicks, one at a time: after each, the time from the press
//       until a pixel of the rectangle RX RY RW RH first changes, one line
//       per click in microseconds; then it waits for the rectangle to stay
//       still for 100 ms before the next.  A click that changes nothing
//       within 5 s ends the run with status 1.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Point {
  int x;
  int y;
};

void moveTo(Display* display, Point at) {
  XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
  XSync(display, False);
}

void press(Display* display) {
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

// The rectangle's pixels, as the server has them now.
std::vector<char> grab(Display* display, int x, int y, int w, int h) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y,
                            static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
  if (image == nullptr) {
    return {};
  }
  const std::size_t size =
      static_cast<std::size_t>(image->bytes_per_line) * image->height;
  std::vector<char> pixels(image->data, image->data + size);
  XDestroyImage(image);
  return pixels;
}

int usage() {
  std::fprintf(stderr,
               "usage: xclicks clicks N INTERVAL_US X1 Y1 X2 Y2\n"
               "       xclicks latency N X1 Y1 X2 Y2 RX RY RW RH\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    return usage();
  }
  const std::string mode = argv[1];
  std::vector<long> a;
  for (int i = 2; i < argc; ++i) {
    a.push_back(std::strtol(argv[i], nullptr, 10));
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "xclicks: cannot open the display\n");
    return 1;
  }
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "xclicks: the X server has no XTest\n");
    return 1;
  }

  if (mode == "clicks" && a.size() == 6) {
    const Point points[2] = {{static_cast<int>(a[2]), static_cast<int>(a[3])},
                             {static_cast<int>(a[4]), static_cast<int>(a[5])}};
    const auto interval = std::chrono::microseconds(a[1]);
    const auto from = Clock::now();
    auto next = from;
    for (long n = 0; n < a[0]; ++n) {
      std::this_thread::sleep_until(next);
      moveTo(display, points[n % 2]);
      press(display);
      next += interval;
    }
    XSync(display, False);
    std::printf(
        "%ld\n",
        static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                              Clock::now() - from)
                              .count()));
  } else if (mode == "latency" && a.size() == 9) {
    const Point points[2] = {{static_cast<int>(a[1]), static_cast<int>(a[2])},
                             {static_cast<int>(a[3]), static_cast<int>(a[4])}};
    const int rx = static_cast<int>(a[5]);
    const int ry = static_cast<int>(a[6]);
    const int rw = static_cast<int>(a[7]);
    const int rh = static_cast<int>(a[8]);
    for (long n = 0; n < a[0]; ++n) {
      moveTo(display, points[n % 2]);
      const std::vector<char> before = grab(display, rx, ry, rw, rh);
      const auto from = Clock::now();
      press(display);
      std::vector<char> now;
      do {
        now = grab(display, rx, ry, rw, rh);
        if (Clock::now() - from > std::chrono::seconds(5)) {
          std::fprintf(stderr, "xclicks: click %ld changed nothing\n", n + 1);
          return 1;
        }
      } while (now == before);
      const auto changed = Clock::now();
      std::printf("%ld\n",
                  static_cast<long>(
                      std::chrono::duration_cast<std::chrono::microseconds>(
                          changed - from)
                          .count()));
      // Painting goes on after the first pixel: the next click starts
      // from a still picture.
      auto still = Clock::now();
      while (Clock::now() - still < std::chrono::milliseconds(100)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<char> later = grab(display, rx, ry, rw, rh);
        if (later != now) {
          now = std::move(later);
          still = Clock::now();
        }
      }
    }
  } else {
    XCloseDisplay(display);
    return usage();
  }
  XCloseDisplay(display);
  return 0;
}
