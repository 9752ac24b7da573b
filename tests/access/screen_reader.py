"""What a screen reader is told about the program's windows: the accessibility
bus of at-spi2-core on a private session bus, read with pyatspi.

The toolkit exposes its widgets on the accessibility bus when told to
(QT_LINUX_ACCESSIBILITY_ALWAYS_ON, as an assistive technology running would).
It finds that bus through the session bus (org.a11y.Bus), but only after it
has begun to expose its widgets, to a connection not yet made, and then never
again: so each display also names the bus on its root window (AT_SPI_BUS, as a
desktop session does), which the toolkit reads first (Bus.announce).
pyatspi finds the same bus through DBUS_SESSION_BUS_ADDRESS when it is first
imported, so a test process starts one Bus before it reads any window and
keeps it for all its runs.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass


def program_env():
    """What the updater needs to be read, inside a Bus: the toolkit's bridge on,
    and the private session bus (the harness gives a run none of its own, and
    without one the toolkit never looks for the accessibility bus)."""
    return {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1",
            "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"]}


BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class Bus:
    """A private session bus with the accessibility bus on it; stops both when left."""

    def __enter__(self):
        self._processes = []
        # The launcher puts the accessibility bus's socket in the runtime
        # directory (else in ~/.cache, where another run's would be).
        self._runtime = tempfile.mkdtemp(prefix="updater-a11y-")
        read_end, write_end = os.pipe()
        self._processes.append(subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=%d" % write_end], pass_fds=(write_end,),
            start_new_session=True, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(write_end)
        with os.fdopen(read_end) as address:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = address.readline().strip()
        self._processes.append(subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], start_new_session=True,
                                                env=dict(os.environ, XDG_RUNTIME_DIR=self._runtime),
                                                stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        deadline = time.monotonic() + 20
        while subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                              "org.a11y.Bus.GetAddress"], capture_output=True).returncode != 0:
            if time.monotonic() > deadline:
                raise AssertionError("the accessibility bus did not start")
            time.sleep(0.2)
        return self

    def announce(self, harness):
        """Names the accessibility bus on the root window of harness's display."""
        address = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                                  "/org/a11y/bus", "org.a11y.Bus.GetAddress"], check=True, capture_output=True,
                                 text=True).stdout.strip()
        subprocess.run(["xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", address],
                       env=dict(os.environ, DISPLAY=harness.display), check=True)

    def __exit__(self, *exc):
        # The launcher's bus and registry daemon are in its process group.
        for process in reversed(self._processes):
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            process.wait(timeout=10)
        os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
        shutil.rmtree(self._runtime, ignore_errors=True)
        return False


@dataclass(frozen=True)
class Node:
    """One accessible object as a screen reader announces it."""
    role: str
    name: str
    description: str
    text: str          # a label's or a text field's content ("" for others)
    states: frozenset  # "focused", "default", "focusable", "showing", ...
    value: float = None  # a progress bar's, and its range's end
    maximum: float = None
    depth: int = 0


def _atspi():
    import pyatspi  # only once the bus is known (see the module's text)
    return pyatspi


def _node(accessible, depth):
    pyatspi = _atspi()
    states = frozenset(pyatspi.stateToString(s) for s in accessible.getState().getStates())
    text = ""
    try:
        text_part = accessible.queryText()
        text = text_part.getText(0, text_part.characterCount)
    except NotImplementedError:
        pass
    value = maximum = None
    try:
        value_part = accessible.queryValue()
        value, maximum = value_part.currentValue, value_part.maximumValue
    except NotImplementedError:
        pass
    return Node(accessible.getRoleName(), accessible.name or "", accessible.description or "", text, states, value,
                maximum, depth)


def _walk(accessible, depth=0):
    yield accessible, depth
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            yield from _walk(child, depth + 1)


class Window:
    """A top-level window of the program, read afresh on each call."""

    def __init__(self, accessible):
        self.accessible = accessible

    @property
    def role(self):
        return self.accessible.getRoleName()

    @property
    def name(self):
        return self.accessible.name

    def nodes(self):
        """Every object of the window in the order a reader walks it, the window first."""
        return [_node(a, d) for a, d in _walk(self.accessible)]

    def showing(self, role=None):
        return [n for n in self.nodes() if "showing" in n.states and (role is None or n.role == role)]

    def buttons(self):
        return [n for n in self.showing("push button")]

    def focused(self):
        """The object the keyboard is on: the innermost of those said to have the
        focus, but for a text field's viewport (a filler), which shares it."""
        found = [n for n in self.nodes() if "focused" in n.states and n.role != "filler"]
        return found[-1] if found else None

    def extents(self):
        """(x, y, width, height) on the screen of the window and of each showing
        object in it, with its role and name."""
        pyatspi = _atspi()
        found = []
        for accessible, _ in _walk(self.accessible):
            if accessible.getState().contains(pyatspi.STATE_SHOWING):
                box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                found.append((accessible.getRoleName(), accessible.name or "",
                              (box.x, box.y, box.width, box.height)))
        return found

    def dump(self):
        return "\n".join("%s%s %r %r text=%r value=%r %s" % ("  " * n.depth, n.role, n.name, n.description,
                                                             n.text, n.value, sorted(n.states))
                         for n in self.nodes())


def find_window(title, run, timeout=30):
    """The program's window named title, once it shows; fails early if the program ends."""
    pyatspi = _atspi()
    deadline = time.monotonic() + timeout
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is None:
                continue
            try:
                for child_index in range(application.childCount):
                    window = application.getChildAtIndex(child_index)
                    if window is not None and window.name == title and window.getState().contains(
                            pyatspi.STATE_SHOWING):
                        return Window(window)
            except Exception:  # an application that went away while read
                continue
        if run.process.poll() is not None:
            raise AssertionError("the updater ended (exit %s) before a window %r showed to a screen reader; its "
                                 "log:\n%s" % (run.process.returncode, title, run.log()))
        if time.monotonic() > deadline:
            raise AssertionError("no window %r on the accessibility bus within %ss" % (title, timeout))
        time.sleep(0.2)
