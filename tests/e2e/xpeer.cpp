// Another X client for the layers test, in two ways:
//   xpeer window X Y WIDTH HEIGHT   maps a window there, titled "xpeer",
//                                   until it is killed
//   xpeer grab                      grabs the keyboard, says "grabbed" on
//                                   standard output, and lets go when its
//                                   standard input ends
// Status 1 when the display cannot be had or the grab is refused.
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void waitForInputEnd() {
  char buffer[256];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
}

int grab(xcb_connection_t* c, xcb_window_t root) {
  // The window manager may hold a grab for a moment: try for a while.
  for (int tries = 0; tries < 100; ++tries) {
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        c,
        xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                          XCB_GRAB_MODE_ASYNC),
        nullptr);
    const int status = reply != nullptr ? reply->status : -1;
    std::free(reply);
    if (status == XCB_GRAB_STATUS_SUCCESS) {
      std::printf("grabbed\n");
      std::fflush(stdout);
      waitForInputEnd();
      xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
      xcb_flush(c);
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
      return 0;
    }
    usleep(20000);
  }
  std::fprintf(stderr, "xpeer: the keyboard grab was refused\n");
  return 1;
}

int window(xcb_connection_t* c, xcb_screen_t* screen, int x, int y, int width,
           int height) {
  const xcb_window_t w = xcb_generate_id(c);
  const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_FOCUS_CHANGE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root,
                    static_cast<int16_t>(x), static_cast<int16_t>(y),
                    static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                    0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  static const char title[] = "xpeer";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME,
                      XCB_ATOM_STRING, 8, sizeof title - 1, title);
  // Where it asks to be, as the bench does.
  const uint32_t hints[18] = {
      1 | 2 | 4 | 8, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
      static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  xcb_map_window(c, w);
  xcb_flush(c);
  std::printf("0x%x\n", w);
  std::fflush(stdout);
  for (;;) {
    pause();
  }
}

}  // namespace

int main(int argc, char** argv) {
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "xpeer: cannot open the display\n");
    return 1;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number; ++i) {
    xcb_screen_next(&it);
  }
  if (argc == 2 && std::strcmp(argv[1], "grab") == 0) {
    return grab(c, it.data->root);
  }
  if (argc == 6 && std::strcmp(argv[1], "window") == 0) {
    return window(c, it.data, std::atoi(argv[2]), std::atoi(argv[3]),
                  std::atoi(argv[4]), std::atoi(argv[5]));
  }
  std::fprintf(stderr, "usage: xpeer grab | xpeer window X Y WIDTH HEIGHT\n");
  return 2;
}
