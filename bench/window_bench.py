"""Start-up and idle of the real kxtune window, measured against bench/reference_dialog in one
private X server. Prints rows for bench/run-all: name, figure, reference, ratio, target.

Usage: window_bench.py startup|idle KXTUNE REFERENCE_DIALOG

  startup  exec to MapNotify and peak RSS (VmHWM right after mapping), alternating kxtune and the
           reference; KXTUNE_BENCH_STARTUP_PAIRS pairs (default 15), medians.
  idle     both windows side by side, unfocused, for KXTUNE_BENCH_IDLE_SECONDS (default 60):
           CPU time, wake-ups and the port reads of kxtune's trace.

kxtune runs on the virtual card with a populated profile, written by a first run that is not
counted.
"""

import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from Xlib import X  # noqa: E402
from xsession import TITLE, XServer  # noqa: E402

REFERENCE_TITLE = "kxtune reference dialog"
TIMEOUT = 20.0
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
STATUS_TICK_SECONDS = 0.5


def row(name, figure, reference="-", ratio="-", target="-"):
    print("\t".join([name, figure, reference, ratio, target]))


class Program:
    """How to start one of the two windows, and the title it maps with."""

    def __init__(self, binary, title, args=(), env=None):
        self.binary, self.title, self.args, self.env = binary, title, list(args), env or {}

    def start(self, x_server, extra_env=None):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(self.env)
        env.update(extra_env or {})
        env["DISPLAY"] = x_server.name
        return subprocess.Popen([self.binary, *self.args], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class MapWatch:
    """MapNotify of top-level windows, seen by a client of its own that selected them on the
    root before the program starts."""

    def __init__(self, x_server):
        from Xlib import display
        self.connection = display.Display(x_server.name)
        self.connection.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.connection.sync()

    def wait_for(self, title, process, timeout=TIMEOUT):
        """Seconds of monotonic clock when a window with this title mapped, and its id."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and process.poll() is None:
            if not self.connection.pending_events():
                select.select([self.connection.fileno()], [], [], 0.05)
                continue
            event = self.connection.next_event()
            if event.type != X.MapNotify:
                continue
            mapped_at = time.monotonic()
            try:
                if event.window.get_wm_name() == title:
                    return mapped_at, event.window.id
            except Exception:  # the window went away meanwhile
                pass
        raise RuntimeError(f"{title!r} never mapped")

    def close(self):
        self.connection.close()


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM")


def close_and_wait(x_server, window_id, process):
    x_server.request_close(x_server.connection.create_resource_object("window", window_id))
    if process.wait(timeout=TIMEOUT) != 0:
        raise RuntimeError(f"{process.args[0]} exited with {process.returncode}")


def run_once(x_server, watch, program, extra_env=None):
    """(seconds from exec to mapped, peak RSS in KiB) of one run, closed as the user would."""
    started = time.monotonic()
    process = program.start(x_server, extra_env)
    try:
        mapped_at, window = watch.wait_for(program.title, process)
        rss = peak_rss_kib(process.pid)
        close_and_wait(x_server, window, process)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return mapped_at - started, rss


def startup(x_server, watch, kxtune, reference):
    pairs = int(os.environ.get("KXTUNE_BENCH_STARTUP_PAIRS", "15"))
    times = {kxtune: [], reference: []}
    peaks = {kxtune: [], reference: []}
    for _ in range(pairs):
        for program in (kxtune, reference):
            seconds, rss = run_once(x_server, watch, program)
            times[program].append(seconds)
            peaks[program].append(rss)

    def figures(name, unit, values, scale, digits):
        ours, theirs = statistics.median(values[kxtune]), statistics.median(values[reference])
        row(name, f"{ours * scale:.{digits}f} {unit}", f"{theirs * scale:.{digits}f} {unit}",
            f"{ours / theirs:.3f}", f"<= 1.05, median of {pairs} pairs")

    figures("startup/exec-to-mapped", "ms", times, 1e3, 1)
    figures("startup/peak-rss", "MiB", peaks, 1 / 1024, 1)


def cpu_sample(pid):
    """(utime+stime in seconds, on-CPU nanoseconds, voluntary context switches) of all threads."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    on_cpu = switches = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as schedstat:
                on_cpu += int(schedstat.read().split()[0])
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith("voluntary_ctxt_switches:"):
                        switches += int(line.split()[1])
        except FileNotFoundError:  # a thread that ended meanwhile
            pass
    return ticks / CLOCK_TICKS, on_cpu, switches


def port_reads(trace):
    with open(trace) as lines:
        return sum(1 for line in lines if line.startswith("r "))


def idle(x_server, watch, kxtune, reference, trace):
    seconds = float(os.environ.get("KXTUNE_BENCH_IDLE_SECONDS", "60"))
    processes = {}
    try:
        for program in (kxtune, reference):
            processes[program] = program.start(x_server, {"KXTUNE_TRACE": trace}
                                               if program is kxtune else None)
            processes[program].window = watch.wait_for(program.title, processes[program])[1]
        # Unfocused, and the pointer over neither window.
        connection = x_server.connection
        connection.set_input_focus(X.NONE, X.RevertToNone, X.CurrentTime)
        screen = connection.screen()
        screen.root.warp_pointer(screen.width_in_pixels - 1, screen.height_in_pixels - 1)
        connection.sync()
        time.sleep(1.0)

        before = {program: cpu_sample(process.pid) for program, process in processes.items()}
        reads_before = port_reads(trace)
        time.sleep(seconds)
        after = {program: cpu_sample(process.pid) for program, process in processes.items()}
        reads = port_reads(trace) - reads_before
        for program, process in processes.items():
            close_and_wait(x_server, process.window, process)
    finally:
        for process in processes.values():
            if process.poll() is None:
                process.kill()
                process.wait()

    def used(program, index):
        return after[program][index] - before[program][index]

    span = f"over {seconds:g} s"
    row("idle/cpu (utime+stime)", f"{used(kxtune, 0) * 1e3:.0f} ms",
        f"{used(reference, 0) * 1e3:.0f} ms", "-", f"close to reference, {span}")
    ours, theirs = used(kxtune, 1), used(reference, 1)
    row("idle/cpu (schedstat)", f"{ours / 1e6:.1f} ms", f"{theirs / 1e6:.1f} ms",
        f"{ours / theirs:.2f}" if theirs else "-", f"close to reference, {span}")
    row("idle/wake-ups", f"{used(kxtune, 2)}", f"{used(reference, 2)}",
        f"{used(kxtune, 2) / max(used(reference, 2), 1):.2f}", f"voluntary switches, {span}")
    expected = seconds / STATUS_TICK_SECONDS
    row("idle/port reads", f"{reads}", f"{expected:.0f} ticks", f"{reads / expected:.3f}",
        f"one read per 500 ms tick, {span}")


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("startup", "idle"):
        sys.exit(__doc__)
    section, kxtune_binary, reference_binary = sys.argv[1:]
    folder = tempfile.mkdtemp(prefix="kxtune-bench-")
    try:
        kxtune = Program(kxtune_binary, TITLE, env={
            "KXTUNE_CARD": "virtual", "XDG_CONFIG_HOME": os.path.join(folder, "config")})
        reference = Program(reference_binary, REFERENCE_TITLE,
                            args=["--timer"] if section == "idle" else [])
        with XServer() as x_server:
            watch = MapWatch(x_server)
            try:
                # The first runs write the profile and bring the files into the page cache.
                run_once(x_server, watch, kxtune)
                run_once(x_server, watch, reference)
                if section == "startup":
                    startup(x_server, watch, kxtune, reference)
                else:
                    idle(x_server, watch, kxtune, reference, os.path.join(folder, "trace"))
            finally:
                watch.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
