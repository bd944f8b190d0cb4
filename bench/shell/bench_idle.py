#!/usr/bin/env python3
"""CPU use of the idle application, counted from /proc over a minute.

Runs the real executable as a process (under the X server of $DISPLAY, e.g.
inside xvfb-run) against the pad simulator (CORVALINTH_PAD_SOCKET), lets it
settle, then reads the user and system time of the process and the context
switches of its threads at the start and the end of the measuring window. Cases:

  pad, window shown      the simulator has a pad plugged; the window stays
  pad, window hidden     the same, started with --RunInBackground
  no pad                 the simulator runs with nothing plugged

    bench_idle.py BUILD_DIR [--seconds 60] [--settle 15] [--case NAME ...]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

TICKS = os.sysconf("SC_CLK_TCK")


def process_ticks(pid):
    """utime+stime of the whole process, threads that ended included."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def thread_switches(pid):
    """Context switches per live thread."""
    switches = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            count = 0
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        count += int(line.split()[1])
            switches[tid] = count
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return switches


def switches_between(before, after):
    """Switches in the window: of the threads alive at its end (a thread
    started meanwhile counts from 0; one that ended is not counted)."""
    return sum(count - before.get(tid, 0) for tid, count in after.items())


class Lines:
    """Every line of a process's output, read on a thread of its own (so the
    process never blocks on a full pipe)."""

    def __init__(self, stream):
        self.lines = []
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for line in stream:
            self.lines.append(line)

    def wait_for(self, text, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if any(text in line for line in list(self.lines)):
                return True
            time.sleep(0.05)
        return False


def run_case(build, name, plug, hidden, seconds, settle):
    home = tempfile.mkdtemp(prefix="corvalinth-idle-")
    socket = os.path.join(home, "pad.sock")
    sim_args = [os.path.join(build, "bin", "corvalinth-padsim"), "--socket", socket]
    if plug:
        sim_args += ["--model", "Q3"]
    sim = subprocess.Popen(sim_args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, bufsize=1)
    sim_lines = Lines(sim.stdout)
    deadline = time.monotonic() + 30
    while not os.path.exists(socket) and time.monotonic() < deadline:
        time.sleep(0.05)
    env = dict(os.environ)
    env.update({
        "HOME": home, "XDG_DATA_HOME": home + "/.local/share",
        "XDG_CONFIG_HOME": home + "/.config", "XDG_CACHE_HOME": home + "/.cache",
        "TMPDIR": home, "QT_QPA_PLATFORM": "xcb", "LANG": "en_US.UTF-8",
        "CORVALINTH_PAD_SOCKET": socket, "CORVALINTH_PLATFORM": "record",
    })
    args = [os.path.join(build, "bin", "Corvalinth")] + (["--RunInBackground"] if hidden else [])
    app = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if plug and not sim_lines.wait_for("Application opened the pad.", 90):
            print(f"{name}: the application did not open the pad", file=sys.stderr)
            return None
        time.sleep(settle)  # start-up work, the key images, the hide of --RunInBackground
        t0 = time.monotonic()
        ticks0, switches0 = process_ticks(app.pid), thread_switches(app.pid)
        time.sleep(seconds)
        ticks1, switches1 = process_ticks(app.pid), thread_switches(app.pid)
        elapsed = time.monotonic() - t0
        if app.poll() is not None:
            print(f"{name}: the application ended", file=sys.stderr)
            return None
        cpu = (ticks1 - ticks0) / TICKS
        return (100.0 * cpu / elapsed, cpu * 1000.0, switches_between(switches0, switches1) * 60.0 / elapsed)
    finally:
        app.terminate()
        try:
            app.wait(20)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()
        sim.terminate()
        sim.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--settle", type=float, default=15)
    parser.add_argument("--case", action="append",
                        choices=["shown", "hidden", "nopad"])
    options = parser.parse_args()
    cases = options.case or ["shown", "hidden", "nopad"]
    table = {"shown": ("pad, window shown", True, False),
             "hidden": ("pad, window hidden", True, True),
             "nopad": ("no pad", False, False)}
    print(f"load: {open('/proc/loadavg').read().strip()}")
    for case in cases:
        name, plug, hidden = table[case]
        result = run_case(options.build, name, plug, hidden, options.seconds, options.settle)
        if result:
            percent, cpu_ms, switches = result
            print(f"{name:20s} {percent:7.3f} % of a core  ({cpu_ms:.0f} ms CPU in "
                  f"{options.seconds:.0f} s, {switches:.0f} context switches a minute)")
    print(f"load: {open('/proc/loadavg').read().strip()}")


if __name__ == "__main__":
    main()
