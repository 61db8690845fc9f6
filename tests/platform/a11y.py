"""The bench as an assistive technology sees it, through AT-SPI.

  a11y.py controls          the controls, found by role and name
  a11y.py log LINE...       wait until the event log's text is these lines

Waits up to 10 s for what it looks for; exit status 0 when found.
"""

import sys
import time

import pyatspi

DEADLINE = time.monotonic() + 10
APP_NAME = "focus-bench"


def fail(message):
    print(f"a11y: FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def wait_for(what, probe):
    last_error = None
    while True:
        try:
            found = probe()
            if found:
                return found
        except Exception as error:  # the tree changes while it is read
            last_error = error
        if time.monotonic() >= DEADLINE:
            fail(f"{what} not found within 10 s" + (f" ({last_error})" if last_error else ""))
        time.sleep(0.1)


def application():
    def probe():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == APP_NAME:
                return app
        return None
    return wait_for(f"application {APP_NAME!r}", probe)


def find(app, role, name=None):
    def probe():
        return pyatspi.findDescendant(
            app, lambda o: o.getRole() == role and (name is None or o.name == name))
    return wait_for(f"{role} named {name!r}" if name else str(role), probe)


def event_log(app):
    log = find(app, pyatspi.ROLE_TEXT, "Event log")
    if "event log" not in log.description.lower():
        fail(f"the event log's description does not say what it is: {log.description!r}")
    return log


def check_controls(app):
    find(app, pyatspi.ROLE_PUSH_BUTTON, "SetAppFocus(Sle1)")
    for name in ("Sle1", "Sle2"):
        field = find(app, pyatspi.ROLE_TEXT, name)
        if pyatspi.STATE_EDITABLE not in field.getState().getStates():
            fail(f"edit field {name!r} is not editable")
        if not field.description:
            fail(f"edit field {name!r} has no description")
    # On Linux Qt names a combo box after the text it shows, which is what a
    # screen reader reads out, so it is found by its role.
    combo = find(app, pyatspi.ROLE_COMBO_BOX)
    if "combo box" not in combo.description.lower():
        fail(f"the combo box's description is {combo.description!r}")
    items = [o.name for o in pyatspi.findAllDescendants(
        combo, lambda o: o.getRole() == pyatspi.ROLE_LIST_ITEM)]
    if len(items) != 11 or items[0] != "XbpComboBox" or items[-1] != "Item 10":
        fail(f"the combo box's list holds {items}")
    event_log(app)
    print("a11y: push button, Sle1, Sle2, combo box and event log found")


def check_log(app, lines):
    log = event_log(app)
    want = "\n".join(lines)
    seen = [None]

    def probe():
        text = log.queryText()
        seen[0] = text.getText(0, text.characterCount)
        return seen[0] == want
    try:
        wait_for("the log text", probe)
    except SystemExit:
        print(f"a11y: expected {want!r}\na11y: read     {seen[0]!r}", file=sys.stderr)
        raise
    print(f"a11y: the event log reads {len(lines)} lines as expected")


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("controls", "log"):
        fail(__doc__)
    app = application()
    if sys.argv[1] == "controls":
        check_controls(app)
    else:
        check_log(app, sys.argv[2:])


if __name__ == "__main__":
    main()
