#!/usr/bin/python3
"""Drives a file manager's context menu and reads a window's texts through the accessibility bus.

  accessibility.py open-entry APPLICATION VIEW-ROLE CAPTION
      Waits for APPLICATION's window, clicks into its first showing VIEW-ROLE (where no item lies,
      below the few there are), selects every item with Ctrl+A, opens the context menu with the Menu
      key and walks it with the Down key, each step confirmed by the focus event of the item it
      reached, until the item named CAPTION has the focus; then presses Return.
  accessibility.py wait-text PID TEXT
      Waits until a window of the process PID shows a label that reads TEXT.

Each wait ends on what the bus tells, bounded by TIMEOUT seconds (60 unless set) so that a slow
machine only takes longer. Keys and clicks go in through xdotool, as a user's would.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

TIMEOUT = float(os.environ.get("TIMEOUT", "60"))
MENU_ROLES = (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU, pyatspi.ROLE_CHECK_MENU_ITEM,
              pyatspi.ROLE_RADIO_MENU_ITEM)
# More steps than any context menu has items: past them the walk has gone round without the entry.
MAX_STEPS = 60


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=TIMEOUT)


def descendants(accessible, depth=0):
    if accessible is None or depth > 40:
        return
    yield accessible
    for i in range(accessible.childCount):
        try:
            child = accessible.getChildAtIndex(i)
        except Exception:
            continue
        yield from descendants(child, depth + 1)


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def applications(predicate):
    for application in pyatspi.Registry.getDesktop(0):
        try:
            if application is not None and predicate(application):
                yield application
        except Exception:
            # An application that left the bus between the listing and the question.
            continue


def wait_for(what, find):
    """Asks `find` again until it gives something, for at most TIMEOUT seconds."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.1)
    sys.exit(f"accessibility.py: no {what} within {TIMEOUT:.0f} s")


def find_view(application_name, role_name):
    for application in applications(lambda a: a.name == application_name):
        for accessible in descendants(application):
            if accessible.getRoleName() == role_name and showing(accessible):
                extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                if extents.width > 0 and extents.height > 0:
                    return extents
    return None


def event_application(event):
    try:
        application = event.source.getApplication()
        return application.name if application is not None else None
    except Exception:
        return None


def open_entry(application_name, role_name, caption):
    extents = wait_for(f"showing {role_name} in {application_name}", lambda: find_view(application_name, role_name))
    # The items fill the view from its top: its lowest tenth is empty, and a click there gives the
    # view the keyboard focus without choosing an item.
    x = extents.x + extents.width // 2
    y = extents.y + extents.height * 9 // 10
    xdotool("mousemove", "--sync", str(x), str(y), "click", "1")

    loop = GLib.MainLoop()
    state = {"phase": "menu", "steps": 0, "seen": [], "result": None}

    def finish(result):
        state["result"] = result
        loop.quit()

    def on_event(event):
        if state["result"] is not None or event.detail1 != 1:
            return
        try:
            role = event.source.getRole()
        except Exception:
            # Gone before it was asked: a menu of a moment ago.
            return
        if state["phase"] == "menu":
            # The menu is up once it shows or takes the focus, and only then do keys go to it.
            if role in (pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_MENU) and event_application(event) == application_name:
                state["phase"] = "walk"
                xdotool("key", "Down")
            return
        # The menu's own focus and the submenus' windows come by unnamed: only a named item is a step.
        name = event.source.name
        if event.type != "object:state-changed:focused" or role not in MENU_ROLES or not name:
            return
        if event_application(event) != application_name:
            return
        if name == caption:
            xdotool("key", "Return")
            finish(0)
        elif state["seen"][:1] == [name] or state["steps"] >= MAX_STEPS:
            # Back at the first item: the menu has been gone through without the entry.
            finish(f"no item {caption!r} in the menu: {state['seen']}")
        else:
            state["seen"].append(name)
            state["steps"] += 1
            xdotool("key", "Down")

    for kind in ("object:state-changed:showing", "object:state-changed:focused"):
        pyatspi.Registry.registerEventListener(on_event, kind)

    def start():
        # X delivers the two keys in order to the focused view: the menu opens for all of its items.
        xdotool("key", "ctrl+a", "Menu")
        return False

    def give_up():
        finish(f"the menu did not open or did not reach {caption!r} within {TIMEOUT:.0f} s; seen: {state['seen']}")
        return False

    GLib.idle_add(start)
    GLib.timeout_add(int(TIMEOUT * 1000), give_up)
    # pyatspi's own loop is GLib's default one, which this loop runs.
    loop.run()
    if state["result"] != 0:
        sys.exit(f"accessibility.py: {state['result']}")


def find_text(pid, text):
    for application in applications(lambda a: a.get_process_id() == pid):
        for accessible in descendants(application):
            if accessible.getRole() == pyatspi.ROLE_LABEL and accessible.name == text and showing(accessible):
                return accessible
    return None


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "open-entry":
        open_entry(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "wait-text":
        wait_for(f"label {sys.argv[3]!r} of process {sys.argv[2]}", lambda: find_text(int(sys.argv[2]), sys.argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
