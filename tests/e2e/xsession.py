"""A private X server and the means to drive kxtune in it as a user would."""

import os
import re
import secrets
import shutil
import struct
import subprocess
import tempfile
import time

from Xlib import X, display, protocol

TITLE = "Norvik/KX FM Radio Card"
TEMPLATE = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "dialog_template.cpp")
# The window's client area in dialog units.
DIALOG_WIDTH, DIALOG_HEIGHT = 189, 66
# Each status picture is drawn at this size, centred on its place in the layout.
ICON_SIZE = 32


def write_xauthority(path, cookie):
    """An authority file holding one MIT-MAGIC-COOKIE-1 for any display."""
    def field(data):
        return struct.pack(">H", len(data)) + data
    with open(path, "wb") as authority:
        authority.write(struct.pack(">H", 0xFFFF) + field(b"") + field(b"") +
                        field(b"MIT-MAGIC-COOKIE-1") + field(cookie))


class XServer:
    """Xvfb on a free display number, for the length of a `with` block. With `authority`, it
    admits only clients that show the cookie in that file."""

    def __init__(self, authority=None):
        self.authority = authority

    def __enter__(self):
        read_end, write_end = os.pipe()
        options = []
        if self.authority:
            write_xauthority(self.authority, secrets.token_bytes(16))
            options = ["-auth", self.authority]
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-noreset", *options],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            self.name = ":" + numbers.readline().strip()
        # A server that wants a cookie is there to refuse clients: no connection of our own.
        self.connection = None if self.authority else display.Display(self.name)
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            if self.connection:
                self.connection.close()
            self.process.terminate()
        self.process.wait()

    def die(self):
        """The X server goes away at once, as when it crashes or an ssh -X link drops."""
        self.process.kill()
        self.process.wait()

    def find_window(self, title=TITLE, timeout=20.0, pid=None):
        """The top-level window with this title (of the process pid, when given) once it is
        mapped, or None."""
        pid_atom = self.connection.intern_atom("_NET_WM_PID")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for window in self.connection.screen().root.query_tree().children:
                try:
                    if window.get_wm_name() == title and \
                            window.get_attributes().map_state == X.IsViewable and \
                            (pid is None or
                             window.get_full_property(pid_atom, X.AnyPropertyType).value[0] == pid):
                        return window
                except Exception:  # the window went away meanwhile
                    pass
            time.sleep(0.05)
        return None

    def answer(self, box):
        """Press Enter in a message box, which takes its one button."""
        self.xdotool("windowfocus", "--sync", box.id)
        self.xdotool("key", "Return")

    def request_close(self, window):
        """What a title-bar close button sends: WM_DELETE_WINDOW."""
        protocols = self.connection.intern_atom("WM_PROTOCOLS")
        delete = self.connection.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(
            window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.connection.flush()

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env={**os.environ, "DISPLAY": self.name},
                       check=True, timeout=60)

    def pixels(self, left, top, width, height):
        """The screen's pixels in this rectangle, as rows of (r, g, b)."""
        raw = subprocess.run(
            ["import", "-display", self.name, "-window", "root",
             "-crop", f"{width}x{height}+{left}+{top}", "+repage", "-depth", "8", "rgb:-"],
            check=True, capture_output=True, timeout=60).stdout
        assert len(raw) == width * height * 3, "short screenshot"
        return [[tuple(raw[(row * width + column) * 3:(row * width + column) * 3 + 3])
                 for column in range(width)] for row in range(height)]

    # No window manager runs, so nobody answers a minimise request: play its part, which is to
    # unmap the window and say so in WM_STATE, from which Qt learns the window is minimised.
    def iconify(self, window):
        wm_state = self.connection.intern_atom("WM_STATE")
        window.unmap()
        window.change_property(wm_state, wm_state, 32, [ICONIC_STATE, X.NONE])
        self.connection.flush()

    def deiconify(self, window):
        wm_state = self.connection.intern_atom("WM_STATE")
        window.change_property(wm_state, wm_state, 32, [NORMAL_STATE, X.NONE])
        window.map()
        self.connection.flush()


NORMAL_STATE, ICONIC_STATE = 1, 3


def wait_until(condition, timeout=20.0, interval=0.05):
    """The first true value of condition() within timeout seconds, or the last false one."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def control_rects(template=TEMPLATE):
    """Each control's name to its (x, y, cx, cy) in dialog units from the lower-left corner,
    read from the layout table so the clicks follow the layout."""
    rects = {}
    with open(template) as source:
        for line in source:
            match = re.search(r'"(\w+)",\s*\w+,\s*"[^"]*",\s*\w+,\s*(\d+),\s*(\d+),'
                              r'\s*(\d+),\s*(\d+)\}', line)
            if match:
                rects[match.group(1)] = tuple(int(n) for n in match.groups()[1:])
    # A row the pattern missed (rewrapped, say) would only show later as a click on nothing.
    assert len(rects) == 28, f"read {len(rects)} of the 28 controls from {template}"
    return rects


class TunerWindow:
    """The tuner window on screen: where its controls are, and a user's hand on them."""

    def __init__(self, x_server, window):
        self.x = x_server
        self.window = window
        self.rects = control_rects()
        geometry = window.get_geometry()
        origin = window.translate_coords(x_server.connection.screen().root, 0, 0)
        # translate_coords gives the root's origin in window coordinates.
        self.left, self.top = -origin.x, -origin.y
        self.width, self.height = geometry.width, geometry.height
        self.height = self.described_height()

    def described_height(self):
        """The height of the described controls: the whole window, or down to the rule across
        the top of a station strip, the one row of a single colour other than the window's."""
        rows = self.x.pixels(self.left, self.top, self.width, self.height)
        background = rows[0][0]
        return next((index for index, row in enumerate(rows)
                     if row[0] != background and len(set(row)) == 1), self.height)

    def rect(self, name):
        """A control's (left, top, width, height) in screen pixels."""
        x, y, cx, cy = self.rects[name]
        sx, sy = self.width / DIALOG_WIDTH, self.height / DIALOG_HEIGHT
        return (self.left + round(x * sx), self.top + round((DIALOG_HEIGHT - y - cy) * sy),
                round(cx * sx), round(cy * sy))

    def centre(self, name):
        left, top, width, height = self.rect(name)
        return left + width // 2, top + height // 2

    def click(self, name):
        self.x.xdotool("mousemove", "--sync", *self.centre(name), "click", "1")

    def focus(self):
        self.x.xdotool("windowfocus", "--sync", self.window.id)

    def enter_frequency(self, text):
        """Click into the frequency field, replace its text and press Enter."""
        self.click("ENT_FREQUENCY")
        self.focus()
        self.x.xdotool("key", "ctrl+a")
        self.x.xdotool("type", "--delay", "30", text)
        self.x.xdotool("key", "Return")

    def drag_slider(self, name, fractions):
        """Press on the arm at the right end of the slider, move it by these fractions of the
        slider's width (negative is leftward) one after another, and let go."""
        left, top, width, height = self.rect(name)
        x, y = left + width - 4, top + height // 2
        self.x.xdotool("mousemove", "--sync", x, y, "mousedown", "1")
        for fraction in fractions:
            x += round(fraction * width)
            self.x.xdotool("mousemove", "--sync", x, y)
        self.x.xdotool("mouseup", "1")

    def label_mask(self, name, inset=4):
        """Where a control's label is drawn: its dark pixels inside the rim, which the focus
        frame and the pressed or hovered look leave alone."""
        left, top, width, height = self.rect(name)
        rows = self.x.pixels(left + inset, top + inset, width - 2 * inset, height - 2 * inset)
        return frozenset((column, row) for row, pixels in enumerate(rows)
                         for column, pixel in enumerate(pixels) if max(pixel) < 100)

    def icon_pixels(self, name):
        """The pixels of a status picture, centred on its control's place."""
        left, top, width, height = self.rect(name)
        return self.x.pixels(left + width // 2 - ICON_SIZE // 2, top + height // 2 - ICON_SIZE // 2,
                             ICON_SIZE, ICON_SIZE)


class Tuner:
    """One run of kxtune on the virtual card, with its own profile folder and port trace."""

    def __init__(self, binary, x_server=None, args=(), stations=None, config_home=None,
                 platform=None, environment=None):
        """`environment` adds variables, or removes those whose value is None."""
        self.folder = tempfile.mkdtemp(prefix="kxtune-e2e-")
        self.config_home = config_home or os.path.join(self.folder, "config")
        self.trace = os.path.join(self.folder, "trace")
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(KXTUNE_CARD="virtual", KXTUNE_TRACE=self.trace,
                   XDG_CONFIG_HOME=self.config_home)
        if stations is not None:
            env["KXTUNE_VIRTUAL_STATIONS"] = stations
        if x_server:
            env["DISPLAY"] = x_server.name
        if platform:
            env["QT_QPA_PLATFORM"] = platform
        for key, value in (environment or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        self.process = subprocess.Popen([binary, *args], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)

    @property
    def profile(self):
        return os.path.join(self.config_home, "kxtune", "profile.sqlite")

    def wait(self, timeout=20):
        stdout, stderr = self.process.communicate(timeout=timeout)
        return self.process.returncode, stdout.decode(), stderr.decode()

    def trace_lines(self):
        with open(self.trace) as lines:
            return [line.rstrip("\n") for line in lines]

    def cleanup(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def seed_profile(path, entries):
    """A profile file holding these ZENTUNE entries, key to bytes."""
    import sqlite3
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with sqlite3.connect(path) as connection:
        connection.execute(
            "CREATE TABLE profile (application TEXT NOT NULL, key TEXT NOT NULL, "
            "value BLOB NOT NULL, PRIMARY KEY (application, key)) WITHOUT ROWID;")
        connection.executemany("INSERT INTO profile VALUES ('ZENTUNE', ?, ?)",
                               list(entries.items()))
    connection.close()


def profile_values(path):
    """The profile's values under ZENTUNE, key to bytes."""
    import sqlite3
    with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as connection:
        rows = connection.execute(
            "SELECT key, value FROM profile WHERE application = 'ZENTUNE'").fetchall()
    return {key: bytes(value) for key, value in rows}


def tuned_frequencies(trace_lines):
    """The frequencies (10 kHz units, on the 50 kHz grid) that the port trace tuned, decoded from
    the serial words."""
    writes = [int(line.split()[2], 16) for line in trace_lines if line.startswith("w ")]
    tuned = []
    index = 0
    while index + 49 <= len(writes):
        chunk = writes[index:index + 49]
        if all(byte & 0x02 for byte in chunk[:48]) and not chunk[48] & 0x02:
            word = sum(((chunk[2 * bit] >> 7) & 1) << bit for bit in range(24))
            n = word & 0x3FFF
            # On the grid the divider is one below 2s/5, s being the frequency plus 10.70 MHz.
            tuned.append((n + 1) * 5 // 2 - 1070)
            index += 49
        else:
            index += 1
    return tuned


def port_events(trace_lines):
    """The trace as what the program did: ("tune", frequency in 10 kHz units), ("latch", byte)
    for a write outside a tuning word (the volume), ("read", byte) for a status read."""
    events = []
    index = 0
    while index < len(trace_lines):
        kind, _, value = trace_lines[index].split()
        if kind == "r":
            events.append(("read", int(value, 16)))
            index += 1
            continue
        tuned = tuned_frequencies(trace_lines[index:index + 49])
        # A read inside the slice leaves fewer than 49 writes, so nothing decodes.
        if len(tuned) == 1:
            events.append(("tune", tuned[0]))
            index += 49
        else:
            events.append(("latch", int(value, 16)))
            index += 1
    return events


# The indicators' coloured lines: yellow radio lines, red sound lines.
def is_yellow(pixel):
    r, g, b = pixel
    return r >= 230 and g >= 230 and b <= 60


def is_red(pixel):
    r, g, b = pixel
    return r >= 230 and g <= 40 and b <= 40
