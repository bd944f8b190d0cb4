#!/usr/bin/env python3
"""Loading cost of a start: process exec to its first connect to the X server.

The part of a start before the X connection (made inside QApplication's
constructor) is mostly the dynamic loader mapping and relocating the linked
libraries and their constructors. Each start runs under
`strace --seccomp-bpf -f -ttt -e trace=execve,connect` (only those two calls
stop the process) and the time from the execve to the connect to the X
socket is taken from the trace; the process is killed right after. The real
executable alternates with the minimal Qt window bench/bench_minimalwindow
of the same build, in the same run, with the same environment as
bench_start.py (empty data folder). Run inside an X server:

    xvfb-run -a -s "-screen 0 1600x1000x24" /usr/bin/python3 \\
        bench/shell/bench_start_xconnect.py BUILD [--rounds 9] [--app EXECUTABLE]

--app compares another build's executable (e.g. one without a change) in the
same run, as a third row.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_start import app_environment  # noqa: E402


def exec_to_connect(program, env, work):
    trace = os.path.join(work, "trace")
    if os.path.exists(trace):
        os.remove(trace)
    proc = subprocess.Popen(["strace", "--seccomp-bpf", "-f", "-ttt", "-e", "trace=execve,connect",
                             "-o", trace, program], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started = connected = None
    traced = None  # the program's pid, from the trace
    end = time.monotonic() + 60
    try:
        while time.monotonic() < end and connected is None and proc.poll() is None:
            time.sleep(0.05)
            if not os.path.exists(trace):
                continue
            with open(trace) as f:
                for line in f:
                    parts = line.split(None, 2)
                    if len(parts) < 3:
                        continue
                    if started is None and parts[2].startswith("execve("):
                        started = float(parts[1])
                        traced = int(parts[0])
                    elif "connect(" in parts[2] and ".X11-unix" in parts[2]:
                        connected = float(parts[1])
                        break
    finally:
        # Ending strace would only detach it: the program itself is ended, and
        # strace leaves with it.
        if traced is not None:
            try:
                os.kill(traced, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    if started is None or connected is None:
        print(f"{program}: no X connection seen", file=sys.stderr)
        return None
    return (connected - started) * 1000.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--app", help="another executable to compare, started in turn")
    options = parser.parse_args()
    if not shutil.which("strace"):
        sys.exit("strace is needed")
    build = os.path.abspath(options.build)
    programs = {"application": os.path.join(build, "bin", "Corvalinth"),
                "minimal Qt window": os.path.join(build, "bench", "bench_minimalwindow")}
    if options.app:
        programs["other application"] = os.path.abspath(options.app)
    results = {name: [] for name in programs}
    print(f"load: {open('/proc/loadavg').read().strip()}")
    for _ in range(options.rounds):
        for name, program in programs.items():
            home = tempfile.mkdtemp(prefix="corvalinth-xconnect-")
            try:
                value = exec_to_connect(program, app_environment(home), home)
            finally:
                shutil.rmtree(home, ignore_errors=True)
            if value is not None:
                results[name].append(value)
    for name, values in results.items():
        if values:
            print(f"{name:20s} exec to X connect: median {statistics.median(values):6.1f} ms  "
                  f"(min {min(values):.1f}, {len(values)} starts)")
    print(f"load: {open('/proc/loadavg').read().strip()}")


if __name__ == "__main__":
    main()
