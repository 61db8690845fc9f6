# shellcheck shell=bash disable=SC2034  # FB_ variables are read by the scripts that source display.sh
# What the VNC tests need: a free port, and tests/platform/rfb.py against
# it.  Part of tests/lib/display.sh.

fb_free_port() {
  "$FB_PYTHON" -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

fb_rfb_check() {
  "$FB_PYTHON" "$FB_TESTS/platform/rfb.py" "$@"
}
