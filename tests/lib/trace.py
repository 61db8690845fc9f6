#!/usr/bin/env python3
"""The trace and the control channel of focus-bench, for the tests.

usage:
  trace.py check SCHEMA FILE [--ended]
      every line of FILE is a record the schema accepts; a start record
      first, entries numbered one after another, no window record of a
      window destroyed until it is shown again, an end record last
      (with --ended, there must be one); each layer record naming the
      entry before it, each agreed record ending the divergence before
      it; says what is wrong and exits 1
  trace.py lines FILE
      the log lines of FILE's entry records, one per line
  trace.py get FILE RECORD KEY
      the value of KEY in FILE's first record of that kind ("" for none)
  trace.py count FILE
      the number of records in FILE
  trace.py layers FILE [FROM]
      the layer, divergence and agreed records from record FROM on
      (counted from 0), one line each: "x FocusOut Dlg Grab Nonlinear",
      "qt ActiveWindow none", "divergence keyboard-without-active"
  trace.py layers-match FILE FROM PATTERN...
      the lines `layers` prints from FROM on hold lines that match the
      patterns (regular expressions, each the whole line) in that order,
      with others between them, and no divergence or agreed line that no
      pattern matched; a pattern after ! matches no line; exit 1 when not
  trace.py send SOCKET COMMAND...
      sends the commands over the control channel, each on its own line,
      and prints the answers, one line each; fails after 10 s without one
"""

import json
import socket
import sys


def records(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def check(schema_path, path, ended):
    import jsonschema

    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    validator = jsonschema.Draft202012Validator(schema)
    faults = []
    try:
        recs = records(path)
    except (OSError, ValueError) as e:
        print(f"{path}: not JSON Lines: {e}", file=sys.stderr)
        return 1
    for n, r in enumerate(recs, 1):
        e = jsonschema.exceptions.best_match(validator.iter_errors(r))
        if e is not None:
            faults.append(f"record {n}: {e.message} at {list(e.absolute_path)}")
    kinds = [r.get("record") for r in recs]
    if not kinds or kinds[0] != "start":
        faults.append("the first record is not a start record")
    if kinds.count("start") > 1:
        faults.append("more than one start record")
    if "end" in kinds and kinds.index("end") != len(kinds) - 1:
        faults.append("records after the end record")
    if ended and "end" not in kinds:
        faults.append("no end record")
    # A window is shown before it is hidden, and nothing of it comes after
    # it is destroyed until one of that name is shown again.
    gone = set()
    for n, r in enumerate(recs, 1):
        if r.get("record") != "window":
            continue
        name, event = r.get("window"), r.get("event")
        if name in gone and event != "shown":
            faults.append(f"record {n}: window {name} {event} after it was destroyed")
        if event == "destroyed":
            gone.add(name)
        elif event == "shown":
            gone.discard(name)
    numbers = [r.get("entry") for r in recs if r.get("record") == "entry"]
    if numbers and numbers != list(range(numbers[0], numbers[0] + len(numbers))):
        faults.append(f"entry numbers not one after another: {numbers}")
    # The layers' records: each names the entry written last before it,
    # and each agreed record ends the divergence open before it.
    last, open_kind = 0, None
    for n, r in enumerate(recs, 1):
        kind = r.get("record")
        if kind == "entry":
            last = r.get("entry")
        elif kind in ("layer", "divergence", "agreed") and r.get("last_entry") != last:
            faults.append(f"record {n}: last_entry {r.get('last_entry')}, "
                          f"but the entry before it is {last}")
        if kind == "divergence":
            if open_kind is not None:
                faults.append(f"record {n}: a divergence while {open_kind} is open")
            open_kind = r.get("kind")
        elif kind == "agreed":
            if r.get("kind") != open_kind:
                faults.append(f"record {n}: agreed on {r.get('kind')}, "
                              f"the divergence open is {open_kind}")
            open_kind = None
    for f in faults:
        print(f"{path}: {f}", file=sys.stderr)
    return 1 if faults else 0


def layer_lines(path, start):
    lines = []
    for r in records(path)[start:]:
        kind = r.get("record")
        if kind == "layer":
            words = [r["layer"], r["event"], r["window"], r["mode"], r["detail"]]
            lines.append(" ".join(w for w in words if w is not None))
        elif kind in ("divergence", "agreed"):
            lines.append(f"{kind} {r['kind']}")
    return lines


def layers_match(path, start, patterns):
    import re

    lines = layer_lines(path, start)
    banned = [p[1:] for p in patterns if p.startswith("!")]
    patterns = [p for p in patterns if not p.startswith("!")]
    if any(re.fullmatch(b, line) for b in banned for line in lines):
        return 1
    at = 0
    for line in lines:
        if at < len(patterns) and re.fullmatch(patterns[at], line):
            at += 1
        elif line.startswith(("divergence ", "agreed ")):
            return 1
    return 0 if at == len(patterns) else 1


def send(path, commands):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(10)
        s.connect(path)
        s.sendall("".join(c + "\n" for c in commands).encode())
        s.shutdown(socket.SHUT_WR)
        data = b""
        while data.count(b"\n") < len(commands):
            more = s.recv(4096)
            if not more:
                break
            data += more
    answers = data.decode(errors="replace").splitlines()
    print("\n".join(answers))
    return 0 if len(answers) == len(commands) else 1


def main(argv):
    if len(argv) >= 3 and argv[0] == "check":
        return check(argv[1], argv[2], "--ended" in argv[3:])
    if len(argv) == 2 and argv[0] == "lines":
        for r in records(argv[1]):
            if r.get("record") == "entry":
                print(r["line"])
        return 0
    if len(argv) == 4 and argv[0] == "get":
        for r in records(argv[1]):
            if r.get("record") == argv[2]:
                value = r.get(argv[3])
                print("" if value is None else json.dumps(value) if isinstance(value, dict) else value)
                return 0
        print("")
        return 0
    if len(argv) == 2 and argv[0] == "count":
        print(len(records(argv[1])))
        return 0
    if len(argv) in (2, 3) and argv[0] == "layers":
        print("\n".join(layer_lines(argv[1], int(argv[2]) if len(argv) == 3 else 0)))
        return 0
    if len(argv) >= 3 and argv[0] == "layers-match":
        return layers_match(argv[1], int(argv[2]), argv[3:])
    if len(argv) >= 3 and argv[0] == "send":
        try:
            return send(argv[1], argv[2:])
        except OSError as e:
            print(f"{argv[1]}: {e}", file=sys.stderr)
            return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
