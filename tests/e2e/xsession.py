"""A private X server and the means to drive kxtune in it as a user would."""

import os
import shutil
import subprocess
import tempfile
import time

from Xlib import X, Xatom, display, protocol

TITLE = "Norvik/KX FM Radio Card"


class XServer:
    """Xvfb on a free display number, for the length of a `with` block."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            self.name = ":" + numbers.readline().strip()
        self.connection = display.Display(self.name)
        return self

    def __exit__(self, *exc):
        self.connection.close()
        self.process.terminate()
        self.process.wait()

    def find_window(self, title=TITLE, timeout=20.0):
        """The top-level window with this title once it is mapped, or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for window in self.connection.screen().root.query_tree().children:
                try:
                    if window.get_wm_name() == title and \
                            window.get_attributes().map_state == X.IsViewable:
                        return window
                except Exception:  # the window went away meanwhile
                    pass
            time.sleep(0.05)
        return None

    def request_close(self, window):
        """What a title-bar close button sends: WM_DELETE_WINDOW."""
        protocols = self.connection.intern_atom("WM_PROTOCOLS")
        delete = self.connection.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(
            window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.connection.flush()

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.name, "-window", "root", path], check=True)


class Tuner:
    """One run of kxtune on the virtual card, with its own profile folder and port trace."""

    def __init__(self, binary, x_server=None, args=(), stations=None, config_home=None):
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
