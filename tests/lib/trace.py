#!/usr/bin/env python3
"""The trace and the control channel of focus-bench, for the tests.

usage:
  trace.py check SCHEMA FILE [--ended]
      every line of FILE is a record the schema accepts; a start record
      first, entries numbered one after another, no window record of a
      window destroyed until it is shown again, an end record last
      (with --ended, there must be one); says what is wrong and exits 1
  trace.py lines FILE
      the log lines of FILE's entry records, one per line
  trace.py get FILE RECORD KEY
      the value of KEY in FILE's first record of that kind ("" for none)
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
    for f in faults:
        print(f"{path}: {f}", file=sys.stderr)
    return 1 if faults else 0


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
