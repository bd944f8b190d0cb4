#!/usr/bin/env python3
"""Start-up of the real application beside a minimal Qt Widgets window.

Starts the real executable as a process under the X server of $DISPLAY
(e.g. inside xvfb-run) and, in the same run and alternating with it, the
reference program bench/bench_minimalwindow, built by the same build. An
outside X client (bench/bench_windowmapwatch) sees each window mapped. Per
start it reports:

  map     process start to its main window mapped (ms)
  peak    peak resident memory (VmHWM) once idle (MB)
  cpu     CPU time (all threads and child processes) until it idles (ms):
          idle is the first second in which the process tree uses at most
          one clock tick

Cases: the application on a data folder with 20 profiles (prepared once by
bench/bench_startdata), the application on an empty data folder (a first
start, fresh each round), and the minimal window. With --against OTHER_BUILD,
the case "against" starts OTHER_BUILD's executable on the same 20-profile
folder, alternating with the others start by start (every other round in
reverse order), and the paired differences of the map times against
"profiles" are printed: a change is compared with the build before it in
one run, under the same load.

    bench_start.py BUILD_DIR [--rounds 5] [--profiles 20] [--case NAME ...]
                   [--against OTHER_BUILD]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TICKS = os.sysconf("SC_CLK_TCK")


class MapWatch:
    """The outside watcher: every map with its time, pid, size and title."""

    def __init__(self, build):
        self.proc = subprocess.Popen([os.path.join(build, "bench", "bench_windowmapwatch")],
                                     stdout=subprocess.PIPE, text=True, bufsize=1)
        if self.proc.stdout.readline().strip() != "ready":
            sys.exit("the window-map watcher did not start")
        self.maps = []
        self.lock = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            parts = line.rstrip("\n").split(" ", 3)
            if len(parts) < 3:
                continue
            width, height = (int(v) for v in parts[2].split("x"))
            with self.lock:
                self.maps.append((int(parts[0]), int(parts[1]), width, height,
                                  parts[3] if len(parts) > 3 else ""))
                self.lock.notify_all()

    def wait_for_window(self, pid, min_width, timeout):
        """Time (ns) the first window of pid at least min_width wide was mapped."""
        end = time.monotonic() + timeout
        with self.lock:
            while True:
                for when, map_pid, width, _height, _title in self.maps:
                    if map_pid == pid and width >= min_width:
                        return when
                left = end - time.monotonic()
                if left <= 0:
                    return None
                self.lock.wait(left)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def tree_pids(root):
    """The process and its descendants alive now."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
                pass
    pids, todo = [], [root]
    while todo:
        pid = todo.pop()
        pids.append(pid)
        todo.extend(children.get(pid, []))
    return pids


def tree_ticks(root):
    """utime+stime of the tree, with the reaped children of each member."""
    ticks = 0
    for pid in tree_pids(root):
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks += sum(int(v) for v in fields[11:15])
        except (FileNotFoundError, ProcessLookupError, IndexError):
            pass
    return ticks


def peak_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def wait_idle(pid, timeout=60.0):
    """CPU ticks of the tree when it first spends a second using at most one tick."""
    samples = []
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        samples.append(tree_ticks(pid))
        if len(samples) > 4 and samples[-1] - samples[-5] <= 1:
            return samples[-5]
        time.sleep(0.25)
    return samples[-1] if samples else 0


def app_environment(home):
    env = dict(os.environ)
    env.update({
        "HOME": home, "XDG_DATA_HOME": home + "/.local/share",
        "XDG_CONFIG_HOME": home + "/.config", "XDG_CACHE_HOME": home + "/.cache",
        "TMPDIR": home, "QT_QPA_PLATFORM": "xcb", "LANG": "en_US.UTF-8",
        "CORVALINTH_PLATFORM": "record",
    })
    env.pop("CORVALINTH_PAD_SOCKET", None)
    return env


def start_once(watch, args, env, min_width):
    t0 = time.monotonic_ns()
    proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        mapped = watch.wait_for_window(proc.pid, min_width, 120)
        if mapped is None or proc.poll() is not None:
            print(f"{args[0]}: no window mapped", file=sys.stderr)
            return None
        ticks = wait_idle(proc.pid)
        return ((mapped - t0) / 1e6, peak_mb(proc.pid), ticks * 1000.0 / TICKS)
    finally:
        proc.terminate()
        try:
            proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--profiles", type=int, default=20)
    parser.add_argument("--case", action="append",
                        choices=["profiles", "empty", "minimal", "against"])
    parser.add_argument("--against", help="another build whose executable is compared")
    options = parser.parse_args()
    cases = options.case or ["profiles", "empty", "minimal"]
    if options.against and "against" not in cases:
        cases.append("against")
    if "against" in cases and not options.against:
        parser.error("the case against needs --against OTHER_BUILD")
    build = os.path.abspath(options.build)
    app = os.path.join(build, "bin", "Corvalinth")
    minimal = os.path.join(build, "bench", "bench_minimalwindow")

    prepared = tempfile.mkdtemp(prefix="corvalinth-start-")
    env = app_environment(prepared)
    env["QT_QPA_PLATFORM"] = "offscreen"
    subprocess.run([os.path.join(build, "bench", "bench_startdata"), str(options.profiles)],
                   env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    watch = MapWatch(build)
    results = {case: [] for case in cases}
    pairs = []
    print(f"load: {open('/proc/loadavg').read().strip()}")
    try:
        for round_index in range(options.rounds):
            # Every other round in reverse order, so that no case always
            # follows the same one.
            maps = {}
            for case in (cases if round_index % 2 == 0 else cases[::-1]):
                if case == "profiles":
                    result = start_once(watch, [app], app_environment(prepared), 400)
                elif case == "against":
                    other = os.path.join(os.path.abspath(options.against), "bin", "Corvalinth")
                    result = start_once(watch, [other], app_environment(prepared), 400)
                elif case == "empty":
                    home = tempfile.mkdtemp(prefix="corvalinth-start-")
                    result = start_once(watch, [app], app_environment(home), 400)
                    shutil.rmtree(home, ignore_errors=True)
                else:
                    result = start_once(watch, [minimal], app_environment(prepared), 400)
                if result:
                    results[case].append(result)
                    maps[case] = result[0]
            if "profiles" in maps and "against" in maps:
                pairs.append(maps["profiles"] - maps["against"])
    finally:
        watch.stop()
        shutil.rmtree(prepared, ignore_errors=True)

    names = {"profiles": f"application, {options.profiles} profiles",
             "empty": "application, empty data folder", "minimal": "minimal Qt window",
             "against": f"other build, {options.profiles} profiles"}
    medians = {}
    for case in cases:
        rows = results[case]
        if not rows:
            print(f"{names[case]:34s} no result")
            continue
        medians[case] = [statistics.median(r[i] for r in rows) for i in range(3)]
        m = medians[case]
        print(f"{names[case]:34s} map {m[0]:7.0f} ms (min {min(r[0] for r in rows):.0f})  "
              f"peak {m[1]:5.1f} MB  cpu to idle {m[2]:6.0f} ms  ({len(rows)} starts)")
    if "minimal" in medians:
        for case in ("profiles", "empty"):
            if case in medians:
                print(f"{names[case]:34s} / minimal: map {medians[case][0] / medians['minimal'][0]:.2f}x"
                      f"  peak {medians[case][1] / medians['minimal'][1]:.2f}x"
                      f"  cpu {medians[case][2] / max(medians['minimal'][2], 1):.2f}x")
    if pairs:
        faster = sum(1 for d in pairs if d < 0)
        print(f"profiles - against, paired map: median {statistics.median(pairs):+.1f} ms, "
              f"this build faster in {faster} of {len(pairs)} rounds")
    print(f"load: {open('/proc/loadavg').read().strip()}")


if __name__ == "__main__":
    main()
