#!/usr/bin/env python3
"""Pad key to action, through the real executable: the time from a key
report's send on the pad socket to the built-in action's line in the platform
journal (CORVALINTH_PLATFORM_JOURNAL), and to the keyDown frame received by a
plugin running as its own process.

The timing is done by small C++ programs built with the benchmarks (this script
only starts them and sums up what they print; it is never on a timed path):
- bench_keypathpad plays a "Q3" pad on CORVALINTH_PAD_SOCKET. It takes
  CLOCK_MONOTONIC right before it writes a press report, then blocks until the
  action is seen: on inotify for the journal's folder (the time of the wake-up
  that brought the line), or on the plugin's report socket.
- bench_keypathplugin is the plugin: it reads its WebSocket with blocking reads
  and takes CLOCK_MONOTONIC when the read that completed a keyDown returns.
- bench_keypathrelay stands in for the application in the floor rows: the same
  client, journal watch and plugin, with a process between them that only reads
  the report and writes the journal line or the keyDown frame.

The application runs under the X server of $DISPLAY (e.g. inside xvfb-run).
A first start makes the model's scenes; their keys are then bound either all
to a built-in action (multimedia: a key event journalled by the platform) or
all to the plugin's action, and the application is started again for each.
Each press is sent only once the previous one has been seen and released.

With --stuck N (1 to 5), the plugin row is run twice, each time on a fresh
start: without, and then with N more plugins (bench_keypathstuck), each with
its own key in the top row (keys 11 to 15 of the pad, which are then not
pressed in either run) whose settings are 256 KB: such a plugin asks for its
key's settings every 5 ms and never reads, the application drops it once what
waits for it passes its limit, and the supervision starts it again (80 s
after the window's first show, then every 60 s), when it gets stuck again.
Give enough presses to span two or more supervision passes (e.g. --presses
1500 at the default --hold of 120 ms).

    bench_keypath.py BUILD_DIR [--presses 1000] [--settle 5] [--rows app,floor]
                     [--paths journal,plugin] [--stuck N] [--hold MS] [--samples FILE]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def stop(process):
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def bind_all_keys(data, action_of, stuck=0):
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
                action_id = f"0000{column}{row}-bench-key-{count}"
                actions[f"{column},{row}"] = (stuck_action(action_id, column)
                                              if row == 0 and column < stuck
                                              else action_of(action_id))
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


def stuck_action(action_id, index):
    return {"ActionID": action_id, "Name": "Stuck", "Settings": {"blob": "x" * (256 * 1024)},
            "State": 0, "States": [{}], "Controller": "Keypad",
            "UUID": f"com.bench.stuck{index}.action"}


def install_stuck_plugins(plugins, build, count):
    """Plugin folders whose program stops reading (bench_keypathstuck)."""
    for i in range(count):
        folder = os.path.join(plugins, f"com.bench.stuck{i}.sdPlugin")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(os.path.join(build, "bench", "bench_keypathstuck"),
                    os.path.join(folder, "stuck"))
        with open(os.path.join(folder, "manifest.json"), "w") as f:
            json.dump({"Name": f"Stuck {i}", "CodePath": "stuck", "Version": "1",
                       "Actions": [{"UUID": f"com.bench.stuck{i}.action", "Name": "Stuck",
                                    "States": [{}]}]}, f)


def remove_stuck_plugins(plugins):
    for name in os.listdir(plugins):
        if name.startswith("com.bench.stuck"):
            shutil.rmtree(os.path.join(plugins, name), ignore_errors=True)


def plugin_events(data):
    """What the application's log of its last run says about plugins that lost
    their connection (a stuck one is dropped) and plugins restarted."""
    logs = os.path.join(data, "logs")
    if not os.path.isdir(logs):
        return ""
    names = sorted(n for n in os.listdir(logs) if n.startswith("log-"))
    if not names:
        return ""
    with open(os.path.join(logs, names[-1]), errors="replace") as f:
        text = f.read()
    return (f"; {text.count('lost its connection')} connections of plugins lost, "
            f"{text.count('Restarting plugin')} restarts")


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class Bench:
    def __init__(self, build, home, env, options):
        self.build, self.home, self.env, self.options = build, home, env, options
        self.socket = os.path.join(home, "pad.sock")
        self.journal = env["CORVALINTH_PLATFORM_JOURNAL"]
        self.report = env["CORVALINTH_BENCH_KEYPATH_REPORT"]

    def program(self, name):
        return os.path.join(self.build, "bench", name)

    def client(self, observe, presses):
        command = [self.program("bench_keypathpad"), "--socket", self.socket,
                   "--presses", str(presses), "--settle", str(self.options.settle)]
        if self.options.hold is not None:
            command += ["--hold", str(self.options.hold)]
        if self.options.stuck > 0:
            command += ["--keys", "10"]
        if observe == "journal":
            command += ["--journal", self.journal]
        elif observe == "plugin":
            command += ["--plugin-report", self.report]
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   env=self.env, text=True, bufsize=1)
        if process.stdout.readline().strip() != "listening":
            raise RuntimeError("the pad client did not start")
        return process

    def app(self):
        return subprocess.Popen([os.path.join(self.build, "bin", "Corvalinth")], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def relay(self, observe):
        target = (["--journal", self.journal] if observe == "journal"
                  else ["--plugin", self.program("bench_keypathplugin")])
        return subprocess.Popen([self.program("bench_keypathrelay"), "--socket", self.socket]
                                + target, env=self.env)

    def first_start(self):
        client = self.client(None, 0)
        app = self.app()
        try:
            return client.stdout.readline().strip() == "opened"
        finally:
            stop(app)
            client.stdin.close()
            stop(client)

    def samples(self, observe, server):
        """Presses timed by the client while `server` (the application or the
        relay) serves the other end; in microseconds."""
        if os.path.exists(self.journal):
            os.remove(self.journal)
        client = self.client(observe, self.options.presses)
        other = server()
        samples = []
        try:
            for line in client.stdout:
                if line.startswith("sample "):
                    samples.append(float(line.split()[1]) / 1000.0)
                elif line.strip() == "done":
                    break
            client.wait(30)
        finally:
            stop(client)
            stop(other)
        if len(samples) < self.options.presses:
            print(f"  only {len(samples)} of {self.options.presses} presses were seen",
                  file=sys.stderr)
        return samples


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--presses", type=int, default=1000)
    parser.add_argument("--settle", type=float, default=5)
    parser.add_argument("--rows", default="app,floor",
                        help="app, floor or both (the floor needs no application)")
    parser.add_argument("--paths", default="journal,plugin",
                        help="journal (the built-in action), plugin or both")
    parser.add_argument("--stuck", type=int, default=0,
                        help="also runs the plugin row with this many plugins that stop reading")
    parser.add_argument("--hold", type=int, help="ms between a release and the next press")
    parser.add_argument("--samples", help="writes every sample to this JSON file")
    options = parser.parse_args()
    if not 0 <= options.stuck <= 5:
        parser.error("--stuck takes 0 to 5")
    build = os.path.abspath(options.build)
    rows = options.rows.split(",")

    home = tempfile.mkdtemp(prefix="corvalinth-keypath-")
    data = os.path.join(home, ".local/share/Vostrel/Corvalinth")
    plugin = os.path.join(data, "plugins", "com.tests.native.sdPlugin")
    os.makedirs(plugin)
    os.makedirs(os.path.join(home, "journal"))
    fixture = os.path.join(SOURCE, "tests/plugins/fixtures/com.tests.native.sdPlugin")
    for name in ("manifest.json", "plugin.sh"):
        shutil.copy(os.path.join(fixture, name), plugin)
    os.chmod(os.path.join(plugin, "plugin.sh"), 0o755)
    env = dict(os.environ)
    env.update({
        "HOME": home, "XDG_DATA_HOME": home + "/.local/share",
        "XDG_CONFIG_HOME": home + "/.config", "XDG_CACHE_HOME": home + "/.cache",
        "TMPDIR": home, "QT_QPA_PLATFORM": "xcb", "LANG": "en_US.UTF-8",
        "CORVALINTH_PAD_SOCKET": os.path.join(home, "pad.sock"),
        "CORVALINTH_PLATFORM": "record",
        "CORVALINTH_PLATFORM_JOURNAL": os.path.join(home, "journal", "journal.jsonl"),
        # The fixture's plugin.sh starts this program.
        "CORVALINTH_TESTCLIENT": os.path.join(build, "bench", "bench_keypathplugin"),
        "CORVALINTH_BENCH_KEYPATH_REPORT": os.path.join(home, "plugin.sock"),
    })
    bench = Bench(build, home, env, options)
    results = []
    try:
        if "app" in rows and not bench.first_start():
            print("the application did not open the pad", file=sys.stderr)
            return 1
        plugins = os.path.join(data, "plugins")
        runs = [("journal line of the built-in action", "journal", builtin_action, "app", 0),
                ("floor, journal line through the relay", "journal", None, "floor", 0),
                ("keyDown in the plugin process", "plugin", plugin_action, "app", 0)]
        if options.stuck > 0:
            runs.append((f"keyDown in the plugin process, {options.stuck} stuck plugins beside it",
                         "plugin", plugin_action, "app", options.stuck))
        runs.append(("floor, keyDown through the relay", "plugin", None, "floor", 0))
        for name, observe, action, row, stuck in runs:
            if row not in rows or observe not in options.paths.split(","):
                continue
            before = load()
            remove_stuck_plugins(plugins)
            install_stuck_plugins(plugins, build, stuck)
            if action:
                bind_all_keys(data, action, stuck)
                samples = bench.samples(observe, bench.app)
            else:
                samples = bench.samples(observe, lambda o=observe: bench.relay(o))
            results.append((name, samples, before, load() + (plugin_events(data) if action else "")))
    finally:
        shutil.rmtree(home, ignore_errors=True)
    for name, samples, before, after in results:
        if not samples:
            print(f"{name}: no presses seen")
            continue
        print(f"{name}: {len(samples)} presses, median {statistics.median(samples):.3f} ms, "
              f"p90 {percentile(samples, 90):.3f} ms, p99 {percentile(samples, 99):.3f} ms, "
              f"max {max(samples):.3f} ms, above 100 ms {sum(1 for v in samples if v > 100)} "
              f"(load {before} -> {after})")
    if options.samples:
        with open(options.samples, "w") as f:
            json.dump({name: samples for name, samples, _, _ in results}, f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
