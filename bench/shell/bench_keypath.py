#!/usr/bin/env python3
"""Pad key to action, through the real executable: the time from the key
report's send on the pad simulator's socket (corvalinth-padsim --send-times,
on CORVALINTH_PAD_SOCKET, prints when it wrote each report) to the built-in
action's line in the platform journal (CORVALINTH_PLATFORM_JOURNAL), and to
the keyDown frame received by a plugin running as its own process (the plugin
test client, recording its frames).

The application runs under the X server of $DISPLAY (e.g. inside xvfb-run).
A first start makes the model's scenes; their keys are then bound either all
to a built-in action (multimedia: a key event journalled by the platform) or
all to the plugin's action, and the application is started again for each.
Each press is sent only once the previous one has been seen and released.
Both sides read the monotonic clock (Python's perf_counter is CLOCK_MONOTONIC).

A third row gives the floor of this machine for the same kind of path: the
same send, wait and poll, through a chain of two small processes that only pass
the line on (the first writes it to a local socket and notes the send time, the
second appends what the socket brings to a file), with no application in
between.

    bench_keypath.py BUILD_DIR [--presses 300]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Lines:
    """Every line of a process's output, read on a thread of its own."""

    def __init__(self, stream):
        self.lines = []
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self.lines.append(line)

    def wait_for(self, text, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if any(text in line for line in list(self.lines)):
                return True
            time.sleep(0.02)
        return False


def file_lines(path):
    try:
        with open(path, "rb") as f:
            return f.read().count(b"\n")
    except FileNotFoundError:
        return 0


ACTION_CALLS = (b'"postAuxKey"', b'"postKey"', b'"postUnicodeUnit"', b'"postMouseEvent"',
                b'"openUrl"')


def action_calls(path):
    """Journal lines of calls an action makes (not of the application's own queries)."""
    try:
        with open(path, "rb") as f:
            return sum(1 for line in f if any(call in line for call in ACTION_CALLS))
    except FileNotFoundError:
        return 0


def relay_main(mode, path, record):
    """The floor's processes: 'pass' reads lines from stdin and writes them to a local
    socket, 'keep' appends what that socket brings to a file."""
    import socket
    if mode == "pass":
        sock = socket.socket(socket.AF_UNIX)
        sock.connect(path)
        for line in sys.stdin:
            sent = time.perf_counter()
            sock.sendall(line.encode())
            print(f"sent {line.strip()} at {sent:.6f}", flush=True)
        return 0
    server = socket.socket(socket.AF_UNIX)
    server.bind(path)
    server.listen(1)
    connection, _ = server.accept()
    with open(record, "ab", buffering=0) as f:
        while True:
            data = connection.recv(4096)
            if not data:
                return 0
            f.write(data)


def floor_samples(home, presses, settle):
    """Two-process relay timed exactly as the application is."""
    path = os.path.join(home, "floor.sock")
    record = os.path.join(home, "floor.jsonl")
    keep = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--relay", "keep", path,
                             record])
    deadline = time.monotonic() + 10
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.01)
    relay = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--relay", "pass", path,
                              record], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                             bufsize=1)
    relay_lines = Lines(relay.stdout)

    def lines_kept():
        try:
            with open(record, "rb") as f:
                return f.read().count(b"\n")
        except FileNotFoundError:
            return 0
    try:
        return measure(relay, SendTimes(relay_lines, "sent press {key} at "), lines_kept,
                       presses, settle)
    finally:
        relay.stdin.close()
        relay.wait(10)
        keep.wait(10)


def keydowns(path):
    count = 0
    try:
        with open(path, "rb") as f:
            for line in f:
                if b'"keyDown"' in line:
                    count += 1
    except FileNotFoundError:
        pass
    return count


class Run:
    def __init__(self, build, home, socket, env):
        self.build, self.home, self.socket, self.env = build, home, socket, env

    def start_app(self):
        return subprocess.Popen([os.path.join(self.build, "bin", "Corvalinth")], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(process):
    process.terminate()
    try:
        process.wait(20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def bind_all_keys(data, action_of):
    profiles = os.path.join(data, "profiles")
    count = 0
    for folder in os.listdir(profiles):
        if not folder.endswith(".sdProfile"):
            continue
        path = os.path.join(profiles, folder, "manifest.json")
        with open(path) as f:
            manifest = json.load(f)
        actions = {}
        for column in range(5):
            for row in range(3):
                count += 1
                actions[f"{column},{row}"] = action_of(f"0000{column}{row}-bench-key-{count}")
        manifest["Actions"] = actions
        with open(path, "w") as f:
            json.dump(manifest, f)
    return count


def builtin_action(action_id):
    return {"ActionID": action_id, "Name": "Multimedia", "Settings": {"actionIdx": 1},
            "State": 0, "States": [{}], "Controller": "Keypad",
            "UUID": "com.vostrel.corvalinth.system.multimedia"}


def plugin_action(action_id):
    return {"ActionID": action_id, "Name": "Native", "Settings": {}, "State": 0,
            "States": [{}], "Controller": "Keypad", "UUID": "com.tests.native.action"}


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


class SendTimes:
    """The send times a sender prints, one line per report: the first line
    after a given position that starts with the expected text, then " at "
    and the monotonic time."""

    def __init__(self, lines, pattern):
        self.lines, self.pattern = lines, pattern

    def position(self):
        return len(self.lines.lines)

    def after(self, position, key, timeout=5):
        prefix = self.pattern.format(key=key)
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for line in self.lines.lines[position:]:
                at = line.find(prefix)
                if at >= 0:
                    return float(line[at + len(prefix):].split()[0])
            time.sleep(0.001)
        return None


def measure(sender, send_times, count_of, presses, settle):
    samples = []
    time.sleep(settle)
    for i in range(presses):
        key = 1 + i % 15
        before = count_of()
        position = send_times.position()
        written = time.perf_counter()
        sender.stdin.write(f"press {key}\n")
        sender.stdin.flush()
        deadline = written + 10
        while count_of() == before:
            if time.perf_counter() > deadline:
                print(f"press {i}: nothing seen in 10 s", file=sys.stderr)
                return samples
            time.sleep(0.0001)
        seen = time.perf_counter()
        sent = send_times.after(position, key)
        if sent is None:
            print(f"press {i}: no send time printed", file=sys.stderr)
            return samples
        samples.append((seen - sent) * 1000.0)
        sender.stdin.write(f"release {key}\n")
        sender.stdin.flush()
        time.sleep(0.12)  # the press and release work ends (a built-in key is held 60 ms)
    return samples


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--relay":
        return relay_main(sys.argv[2], sys.argv[3], sys.argv[4])
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--presses", type=int, default=300)
    parser.add_argument("--settle", type=float, default=10)
    options = parser.parse_args()
    build = os.path.abspath(options.build)

    home = tempfile.mkdtemp(prefix="corvalinth-keypath-")
    data = os.path.join(home, ".local/share/Vostrel/Corvalinth")
    plugin = os.path.join(data, "plugins", "com.tests.native.sdPlugin")
    os.makedirs(plugin)
    fixture = os.path.join(SOURCE, "tests/plugins/fixtures/com.tests.native.sdPlugin")
    for name in ("manifest.json", "plugin.sh"):
        shutil.copy(os.path.join(fixture, name), plugin)
    os.chmod(os.path.join(plugin, "plugin.sh"), 0o755)
    socket = os.path.join(home, "pad.sock")
    journal = os.path.join(home, "journal.jsonl")
    record = os.path.join(home, "plugin-frames.jsonl")
    env = dict(os.environ)
    env.update({
        "HOME": home, "XDG_DATA_HOME": home + "/.local/share",
        "XDG_CONFIG_HOME": home + "/.config", "XDG_CACHE_HOME": home + "/.cache",
        "TMPDIR": home, "QT_QPA_PLATFORM": "xcb", "LANG": "en_US.UTF-8",
        "CORVALINTH_PAD_SOCKET": socket, "CORVALINTH_PLATFORM": "record",
        "CORVALINTH_PLATFORM_JOURNAL": journal,
        "CORVALINTH_TESTCLIENT": os.path.join(build, "bin", "corvalinth-plugintestclient"),
        "CORVALINTH_TESTCLIENT_RECORD": record,
    })
    sim = subprocess.Popen([os.path.join(build, "bin", "corvalinth-padsim"), "--socket", socket,
                            "--model", "Q3", "--send-times"], stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, bufsize=1)
    sim_lines = Lines(sim.stdout)
    run = Run(build, home, socket, env)
    print(f"load: {open('/proc/loadavg').read().strip()}")
    try:
        first = run.start_app()
        if not sim_lines.wait_for("Application opened the pad.", 90):
            print("the application did not open the pad", file=sys.stderr)
            return 1
        stop(first)
        results = {}
        for name, action, count_of, wait_text in (
                ("journal line of the built-in action", builtin_action,
                 lambda: action_calls(journal), None),
                ("keyDown in the plugin process", plugin_action,
                 lambda: keydowns(record), "keyDown")):
            bind_all_keys(data, action)
            sim_lines.lines.clear()
            app = run.start_app()
            try:
                if not sim_lines.wait_for("Application opened the pad.", 90):
                    print("the application did not open the pad", file=sys.stderr)
                    return 1
                if wait_text:  # the plugin has registered and been told of its keys
                    deadline = time.monotonic() + 60
                    while file_lines(record) == 0 and time.monotonic() < deadline:
                        time.sleep(0.05)
                samples = measure(sim, SendTimes(sim_lines, "-> key {key}, event 1 (press) at "),
                                  count_of, options.presses, options.settle)
            finally:
                stop(app)
            if samples:
                results[name] = samples
        floor = floor_samples(home, options.presses, 1)
        if floor:
            results["floor: the same send and wait through two relay processes"] = floor
        for name, samples in results.items():
            print(f"{name}: {len(samples)} presses, median {statistics.median(samples):.2f} ms, "
                  f"p90 {percentile(samples, 90):.2f} ms, p99 {percentile(samples, 99):.2f} ms, "
                  f"max {max(samples):.2f} ms")
    finally:
        stop(sim)
        shutil.rmtree(home, ignore_errors=True)
    print(f"load: {open('/proc/loadavg').read().strip()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
