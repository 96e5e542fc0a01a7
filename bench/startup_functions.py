"""Lists the functions of kxtune that run from exec until its window maps, for the linker to lay
side by side (shell/startup_functions.txt): the pages the window maps with then hold little else.

Usage: startup_functions.py KXTUNE OUTPUT

kxtune runs on the virtual card with a populated profile, written by a first run, under
valgrind's callgrind, which is told to write its counts the moment the window maps.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_bench import TITLE, MapWatch, Program, XServer, close_and_wait, run_once  # noqa: E402

# Callgrind runs the program some fifty times slower.
CALLGRIND_TIMEOUT = 300.0
NAME_LINE = re.compile(r"^(ob|fn)=(?:\(\d+\) ?)?(.*)$")


def functions_run(counts, binary):
    """Mangled names of the functions of `binary` with instructions counted in `counts`."""
    names, in_binary = set(), False
    with open(counts, errors="replace") as lines:
        for line in lines:
            match = NAME_LINE.match(line.rstrip("\n"))
            if not match:
                continue
            kind, name = match.groups()
            if kind == "ob":
                in_binary = os.path.realpath(name) == os.path.realpath(binary)
            elif in_binary and name and not name.startswith(("0x", "(below main)")):
                # A recursive call is counted under the name with a depth after a quote.
                names.add(name.split("'")[0])
    return sorted(names)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    binary, output = sys.argv[1:]
    folder = tempfile.mkdtemp(prefix="kxtune-startup-")
    counts = os.path.join(folder, "callgrind.out")
    environment = {"KXTUNE_CARD": "virtual", "XDG_CONFIG_HOME": os.path.join(folder, "config")}
    try:
        kxtune = Program(binary, TITLE, env=environment)
        traced = Program("valgrind", TITLE, env=environment, args=[
            "--tool=callgrind", "--demangle=no", "--compress-strings=no",
            f"--callgrind-out-file={counts}", binary])
        with XServer() as x_server:
            watch = MapWatch(x_server)
            try:
                run_once(x_server, watch, kxtune)
                process = traced.start(x_server)
                try:
                    window = watch.wait_for(TITLE, process, CALLGRIND_TIMEOUT)[1]
                    subprocess.run(["callgrind_control", "--dump", str(process.pid)], check=True,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    close_and_wait(x_server, window, process)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
            finally:
                watch.close()
        names = functions_run(f"{counts}.1", binary)
        if not names:
            sys.exit(f"no function of {binary} was counted")
        with open(output, "w") as listing:
            listing.write("".join(name + "\n" for name in names))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
