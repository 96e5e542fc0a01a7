"""Where kxtune's resident memory goes at the moment its window maps, against the bare dialog:
the resident KiB of each mapped file and of the anonymous memory, medians of alternating runs,
largest difference first. Each process is stopped at its MapNotify while its maps are read.

Usage: rss_breakdown.py KXTUNE REFERENCE_DIALOG [RUNS]

The peak (VmHWM) may lie above the resident set at the map when memory was given back before;
the first rows show both.
"""

import collections
import os
import signal
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_bench import (REFERENCE_TITLE, TITLE, MapWatch, Program, XServer,  # noqa: E402
                          close_and_wait, run_once)

STATUS_FIELDS = ("VmHWM", "VmRSS", "RssAnon", "RssFile", "RssShmem")


def status(pid):
    figures = {}
    with open(f"/proc/{pid}/status") as lines:
        for line in lines:
            name, _, value = line.partition(":")
            if name in STATUS_FIELDS:
                figures[name] = int(value.split()[0])
    return figures


def resident_by_mapping(pid):
    """Resident KiB of each mapped file (all its mappings together) and of anonymous memory."""
    resident = collections.Counter()
    name = None
    with open(f"/proc/{pid}/smaps") as lines:
        for line in lines:
            fields = line.split()
            if "-" in fields[0] and not fields[0].endswith(":"):
                name = fields[5] if len(fields) > 5 else "[anon]"
                name = os.path.basename(name) if name.startswith("/") else name
            elif fields[0] == "Rss:":
                resident[name] += int(fields[1])
    return resident


def sample(x_server, watch, program):
    process = program.start(x_server)
    try:
        window = watch.wait_for(program.title, process)[1]
        os.kill(process.pid, signal.SIGSTOP)
        try:
            figures = dict(status(process.pid))
            figures.update(resident_by_mapping(process.pid))
        finally:
            os.kill(process.pid, signal.SIGCONT)
        close_and_wait(x_server, window, process)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return figures


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    runs = int(sys.argv[3]) if len(sys.argv) == 4 else 9
    with tempfile.TemporaryDirectory(prefix="kxtune-rss-") as folder:
        kxtune = Program(sys.argv[1], TITLE, env={
            "KXTUNE_CARD": "virtual", "XDG_CONFIG_HOME": os.path.join(folder, "config")})
        reference = Program(sys.argv[2], REFERENCE_TITLE)
        samples = {kxtune: [], reference: []}
        with XServer() as x_server:
            watch = MapWatch(x_server)
            try:
                # The first runs write the profile and bring the files into the page cache.
                run_once(x_server, watch, kxtune)
                run_once(x_server, watch, reference)
                for _ in range(runs):
                    for program in (kxtune, reference):
                        samples[program].append(sample(x_server, watch, program))
            finally:
                watch.close()

    def median(program, key):
        return statistics.median(figures.get(key, 0) for figures in samples[program])

    keys = set().union(*(figures.keys() for values in samples.values() for figures in values))
    rows = [(key, median(kxtune, key), median(reference, key)) for key in keys]
    rows.sort(key=lambda row: (row[0] not in STATUS_FIELDS,
                               STATUS_FIELDS.index(row[0]) if row[0] in STATUS_FIELDS else 0,
                               -abs(row[1] - row[2])))
    print(f"{'KiB, median of ' + str(runs):<48}{'kxtune':>9}{'dialog':>9}{'extra':>9}")
    for key, ours, theirs in rows:
        if ours != theirs:
            print(f"{key[:48]:<48}{ours:>9.0f}{theirs:>9.0f}{ours - theirs:>+9.0f}")


if __name__ == "__main__":
    main()
