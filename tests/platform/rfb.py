"""What a VNC viewer sees at 127.0.0.1:PORT, and what it sends.

  rfb.py PORT [--host ADDRESS] [--size WxH] [--format none|BPP[map]]
              [--colour RRGGBB (--box X,Y,W,H | --find WxH | --at X,Y)]
              [--click X,Y[,BUTTON]]... [--key KEYS]... [--cut-text LENGTH]...
              [--bytes HEX]... [--flood N]... [--dropped | --hold]
              [--deadline S]

Connects (retrying until the server listens), checks the RFB greeting,
logs in without a password and, with --size, checks the screen size.  With
--colour it reads the whole screen until the pixels of that colour fill
exactly the bounding box X,Y,W,H, or, with --find, a box of that size,
whose top-left corner it prints as "X Y", or, with --at, until the pixel
at X,Y has that colour; it fails at the deadline.

Then it sends, in the order given, a click at a point of the screen (button
1 left, 3 right, 4 and 5 the wheel) and keys: one key or a combination
such as ctrl+a, shift+Tab, KP_Enter, space, with X keysym names; and
clipboard messages (ClientCutText) declaring LENGTH bytes of text, of
which it sends at most 4096.  It reads the screen once more afterwards, so
that the server has taken in everything sent before the connection ends,
unless a clipboard message is still waiting for its text or a flood was
sent.  --host connects to another address of the machine.

The pixel format asked for is 32 bits a pixel, true colour, unless
--format says otherwise: none sends no SetPixelFormat (the server's own
format applies), BPP asks for true colour in that many bits a pixel, with
"map" a colour map; --colour reads 32-bit pixels only.  --bytes sends raw
bytes (hexadecimal); --flood sends N requests for the whole screen at
once and reads none of the updates.  With --dropped the server must close
the connection after the format, the actions and a request for the
screen; with
--hold the connection stays open, unread, until the program is ended.
Exit status 0 when all holds.
"""

import argparse
import re
import socket
import struct
import sys
import time


def fail(message):
    print(f"rfb: FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def recv_exactly(sock, n):
    data = bytearray()
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError(f"server closed after {len(data)} of {n} bytes")
        data += chunk
    return bytes(data)


def connect(host, port, deadline):
    while True:
        try:
            return socket.create_connection((host, port), timeout=5)
        except OSError as error:
            if time.monotonic() >= deadline:
                fail(f"nothing accepts connections on port {port}: {error}")
            time.sleep(0.05)


def log_in(sock):
    greeting = recv_exactly(sock, 12)
    match = re.fullmatch(rb"RFB (\d{3})\.(\d{3})\n", greeting)
    if not match or match.group(1) != b"003":
        fail(f"not an RFB 3.x greeting: {greeting!r}")
    minor = int(match.group(2))
    print(f"rfb: greeting {greeting!r}", file=sys.stderr)
    # Answering with the server's own version keeps to what it offers.
    sock.sendall(greeting)
    if minor >= 7:
        count = recv_exactly(sock, 1)[0]
        if count == 0:
            fail("the server refuses the connection")
        types = recv_exactly(sock, count)
        if 1 not in types:
            fail(f"no login without a password offered: {list(types)}")
        sock.sendall(b"\x01")
    else:
        (security,) = struct.unpack(">I", recv_exactly(sock, 4))
        if security != 1:
            fail(f"security type {security}, not 'none'")
    if minor >= 8:
        (result,) = struct.unpack(">I", recv_exactly(sock, 4))
        if result != 0:
            fail("login refused")
    sock.sendall(b"\x01")  # shared session
    width, height = struct.unpack(">HH", recv_exactly(sock, 4))
    recv_exactly(sock, 16)  # the server's pixel format, replaced below
    (name_length,) = struct.unpack(">I", recv_exactly(sock, 4))
    name = recv_exactly(sock, name_length)
    print(f"rfb: screen {width}x{height}, {name.decode(errors='replace')!r}", file=sys.stderr)
    return width, height


BYTES_PER_PIXEL = 4


def read_screen(sock, width, height):
    """The whole screen as rows of pixels of BYTES_PER_PIXEL bytes; of 4
    bytes: blue, green, red, unused."""
    size = BYTES_PER_PIXEL
    sock.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, width, height))
    while True:
        kind = recv_exactly(sock, 1)[0]
        if kind == 0:
            break
        if kind == 2:  # bell
            continue
        if kind == 3:  # server cut text
            recv_exactly(sock, 3)
            (length,) = struct.unpack(">I", recv_exactly(sock, 4))
            recv_exactly(sock, length)
            continue
        fail(f"unexpected server message {kind}")
    recv_exactly(sock, 1)
    (rects,) = struct.unpack(">H", recv_exactly(sock, 2))
    screen = bytearray(width * height * size)
    for _ in range(rects):
        x, y, w, h, encoding = struct.unpack(">HHHHi", recv_exactly(sock, 12))
        if encoding != 0:
            fail(f"encoding {encoding}, though only raw was asked for")
        data = recv_exactly(sock, w * h * size)
        for row in range(h):
            start = ((y + row) * width + x) * size
            screen[start:start + w * size] = data[row * w * size:(row + 1) * w * size]
    return screen


def send_format(sock, wanted):
    """SetPixelFormat as --format asks; the bytes a pixel of the updates."""
    if wanted == "none":
        return 4  # the server's own: 32 bits, as it says in its ServerInit
    colour_map = wanted.endswith("map")
    bits = int(wanted.removesuffix("map"))
    # Little-endian true colour, as many bits for each colour as fit.
    each = min(8, bits // 3)
    shifts = (2 * each, each, 0)
    sock.sendall(struct.pack(">BxxxBBBBHHHBBBxxx", 0, bits, min(bits, 24), 0,
                             0 if colour_map else 1, *(((1 << each) - 1,) * 3),
                             *shifts))
    return max(1, bits // 8)


def expect_closed(sock, width, height):
    """The server closes the connection instead of answering a request."""
    try:
        sock.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, width, height))
        data = sock.recv(1)
    except ConnectionError:
        return
    except TimeoutError:
        fail("the connection is still open: the server answers nothing")
    if data:
        fail(f"the server answered ({data!r}) instead of closing the connection")


# X keysyms of the keys the tests press; any other single character is its
# own code.
KEYSYMS = {
    "BackSpace": 0xFF08, "Tab": 0xFF09, "Return": 0xFF0D, "Escape": 0xFF1B,
    "Home": 0xFF50, "Left": 0xFF51, "Up": 0xFF52, "Right": 0xFF53,
    "Down": 0xFF54, "Page_Up": 0xFF55, "Page_Down": 0xFF56, "End": 0xFF57,
    "KP_Enter": 0xFF8D, "Delete": 0xFFFF, "space": 0x20,
    "ISO_Left_Tab": 0xFE20,
    **{f"F{n}": 0xFFBD + n for n in range(1, 13)},
    "shift": 0xFFE1, "ctrl": 0xFFE3, "alt": 0xFFE9,
}


def keysym(name):
    if name in KEYSYMS:
        return KEYSYMS[name]
    if len(name) == 1 and " " < name <= "~":
        return ord(name)
    fail(f"no keysym for {name!r}")


def send_keys(sock, combination):
    """Presses the keys of a combination in order, then lets them go in
    reverse, as a person holding ctrl down for ctrl+a does."""
    parts = combination.split("+")
    # A viewer sends the symbol the key makes: Tab with shift held is
    # ISO_Left_Tab.  The server finds the key for a symbol and sets the
    # modifiers that symbol needs, so plain Tab would lose the shift.
    if "shift" in parts[:-1] and parts[-1] == "Tab":
        parts[-1] = "ISO_Left_Tab"
    syms = [keysym(part) for part in parts]
    for sym in syms:
        sock.sendall(struct.pack(">BBxxI", 4, 1, sym))
    for sym in reversed(syms):
        sock.sendall(struct.pack(">BBxxI", 4, 0, sym))


CUT_TEXT_SENT = 4096


def send_cut_text(sock, length):
    """A clipboard message declaring LENGTH bytes; whether all were sent."""
    sent = min(length, CUT_TEXT_SENT)
    sock.sendall(struct.pack(">BxxxI", 6, length) + b"x" * sent)
    return sent == length


def send_click(sock, x, y, button):
    mask = 1 << (button - 1)
    for buttons in (0, mask, 0):
        sock.sendall(struct.pack(">BBHH", 5, buttons, x, y))


class Sequence(argparse.Action):
    """Keeps --click and --key in the order given."""

    def __call__(self, parser, namespace, values, option_string=None):
        namespace.actions.append((self.dest, values))


def aligned_find(row, needle, reverse):
    index = row.rfind(needle) if reverse else row.find(needle)
    while index >= 0 and index % 4:
        index = row.rfind(needle, 0, index + 2) if reverse else row.find(needle, index + 1)
    return index // 4 if index >= 0 else -1


def bounding_box(screen, width, height, colour):
    needle = bytes((colour & 0xFF, (colour >> 8) & 0xFF, colour >> 16))
    left = top = right = bottom = None
    for y in range(height):
        row = screen[y * width * 4:(y + 1) * width * 4]
        first = aligned_find(row, needle, False)
        if first < 0:
            continue
        last = aligned_find(row, needle, True)
        top = y if top is None else top
        bottom = y
        left = first if left is None else min(left, first)
        right = last if right is None else max(right, last)
    if top is None:
        return None
    return (left, top, right - left + 1, bottom - top + 1)


def pixel(screen, width, x, y):
    start = (y * width + x) * 4
    blue, green, red = screen[start:start + 3]
    return f"{red:02X}{green:02X}{blue:02X}"


def wait_for_colour(sock, width, height, args, deadline):
    if args.at:
        x, y = (int(v) for v in args.at.split(","))
        while True:
            seen = pixel(read_screen(sock, width, height), width, x, y)
            if seen == args.colour.upper():
                return
            if time.monotonic() >= deadline:
                fail(f"the pixel at ({x},{y}) is #{seen}, not #{args.colour}")
            time.sleep(0.05)
    colour = int(args.colour, 16)
    if args.box:
        want = tuple(int(v) for v in args.box.split(","))
    else:
        want = tuple(int(v) for v in args.find.split("x"))
    while True:
        box = bounding_box(read_screen(sock, width, height), width, height, colour)
        if box is not None and (box if args.box else box[2:]) == want:
            print(f"rfb: #{args.colour} fills {box}", file=sys.stderr)
            if args.find:
                print(box[0], box[1])
            return
        if time.monotonic() >= deadline:
            fail(f"#{args.colour} fills {box}, not {args.box or 'a ' + args.find + ' box'}")
        time.sleep(0.1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("--size")
    parser.add_argument("--colour")
    parser.add_argument("--box")
    parser.add_argument("--find")
    parser.add_argument("--at")
    parser.add_argument("--click", action=Sequence)
    parser.add_argument("--key", action=Sequence)
    parser.add_argument("--cut-text", dest="cut_text", type=int, action=Sequence)
    parser.add_argument("--bytes", action=Sequence)
    parser.add_argument("--flood", type=int, action=Sequence)
    parser.add_argument("--format", default="32")
    parser.add_argument("--dropped", action="store_true")
    parser.add_argument("--hold", action="store_true")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--deadline", type=float, default=15)
    parser.set_defaults(actions=[])
    args = parser.parse_args()
    if args.colour and not (args.box or args.find or args.at):
        parser.error("--colour needs --box, --find or --at")
    if args.colour and args.format not in ("32", "none"):
        parser.error("--colour reads 32-bit pixels only")
    deadline = time.monotonic() + args.deadline

    sock = connect(args.host, args.port, deadline)
    sock.settimeout(max(1.0, deadline - time.monotonic()))
    try:
        width, height = log_in(sock)
        if args.size and f"{width}x{height}" != args.size:
            fail(f"screen is {width}x{height}, not {args.size}")
        global BYTES_PER_PIXEL
        BYTES_PER_PIXEL = send_format(sock, args.format)
        sock.sendall(struct.pack(">BxHi", 2, 1, 0))
        if args.colour:
            wait_for_colour(sock, width, height, args, deadline)
        in_step = True
        for kind, value in args.actions:
            if kind == "click":
                x, y, *button = (int(v) for v in value.split(","))
                send_click(sock, x, y, button[0] if button else 1)
            elif kind == "cut_text":
                in_step = send_cut_text(sock, value)
            elif kind == "bytes":
                sock.sendall(bytes.fromhex(value))
            elif kind == "flood":
                sock.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, width, height) * value)
                in_step = False
            else:
                send_keys(sock, value)
        if args.dropped:
            expect_closed(sock, width, height)
            return
        if args.actions and in_step:
            # The server answers messages in order: once the screen has
            # come back, it has passed on every event sent before.
            read_screen(sock, width, height)
        if args.hold:
            print("rfb: holding the connection", file=sys.stderr)
            while True:
                time.sleep(3600)
    except (OSError, EOFError) as error:
        fail(f"connection: {error}")


if __name__ == "__main__":
    main()
