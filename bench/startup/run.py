#!/usr/bin/env python3
"""Start-up of the desktop program next to its floors, under a private Xvfb screen.

Each program is started by the probe (veldra-startup-probe), which times exec -> top-level window
mapped and exec -> the first frame showing the picture the window settles on (the welcome panel,
or the file's first rows). Runs of the programs alternate, so load on a shared machine hits them
alike; the medians and their ratios are printed, with the CPU time the program's processes had used
by the settled picture (and, of that, WebKit's web process, where the page runs), figures that load
on a shared machine barely moves.

With --baseline, another build's program (e.g. the one before a change) is timed in the same runs.

Usage: run.py BUILD_DIR [--runs N] [--file CSV] [--baseline OTHER_BUILD_DIR]
"""
import argparse
import json
import os
import statistics
import subprocess
import tempfile
import time


# x, y, width, height in the 1100 x 700 window: below the toolbar, above the grid's horizontal
# scrollbar and the status bar, left of the vertical scrollbar.
ROWS_REGION = "0,40,1080,620"


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as display:
        return xvfb, ":" + display.readline().strip()


def probe(build, env, program, args=(), settle_ms=1500, picture=None, region=None):
    # Only the plain window settles on a picture of one colour.
    detailed = "floor-gtk" not in program
    command = [os.path.join(build, "bench", "veldra-startup-probe"), "--settle-ms", str(settle_ms),
               "--detailed", str(int(detailed))]
    if picture:
        command += ["--picture", picture]
    if region:
        command += ["--region", region]
    result = json.loads(subprocess.run(command + [program, *args], env=env, capture_output=True, text=True,
                                       check=False).stdout)
    if result["final_frame_ms"] is None:
        raise RuntimeError(f"{program} never settled on a picture: {result}")
    return result


def core_open_seconds(build, path):
    """The core's own open of the file through the headless driver, without the window."""
    bridge = subprocess.Popen([os.path.join(build, "veldra-bridge")], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True)
    start = time.perf_counter()
    bridge.stdin.write(json.dumps({"id": 1, "cmd": "open_file_path", "args": {"path": path}}) + "\n")
    bridge.stdin.flush()
    while "event" in json.loads(line := bridge.stdout.readline()):
        pass
    seconds = time.perf_counter() - start
    bridge.stdin.close()
    bridge.wait()
    if "err" in json.loads(line):
        raise RuntimeError(line)
    return seconds


def print_load(when):
    # The machine may be shared: the ratios are read against how busy it was.
    print(f"load average at the {when}: " + " ".join(f"{load:.2f}" for load in os.getloadavg()))


def median(runs, key):
    return statistics.median(run[key] for run in runs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--file", help="a large CSV to time start -> first rows drawn")
    parser.add_argument("--baseline", help="another build whose veldra is timed beside this one")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    programs = {
        "plain GTK 3 window": os.path.join(build, "bench", "veldra-floor-gtk"),
        "bare WebKitGTK 4.1 view": os.path.join(build, "bench", "veldra-floor-webkit"),
        "Veldra": os.path.join(build, "veldra"),
    }
    veldras = ["Veldra"]
    if options.baseline:
        programs["Veldra (baseline)"] = os.path.join(os.path.abspath(options.baseline), "veldra")
        veldras.append("Veldra (baseline)")
    print_load("start")
    xvfb, display = start_xvfb()
    home = tempfile.mkdtemp(prefix="veldra-startup-")
    env = dict(os.environ, DISPLAY=display, GSETTINGS_BACKEND="memory", WEBKIT_DISABLE_DMABUF_RENDERER="1",
               XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache", XDG_CONFIG_HOME=f"{home}/config")
    env.pop("WAYLAND_DISPLAY", None)
    try:
        # A first start fills caches and creates the data folders; a user's usual start does not.
        for program in programs.values():
            probe(build, env, program)
        runs = {name: [] for name in programs}
        names = list(programs)
        for run in range(options.runs):
            for name in names[run % len(names):] + names[:run % len(names)]:
                picture = os.path.join(build, "bench", f"startup-{name.split()[0].lower()}"
                                       f"{'-baseline' if 'baseline' in name else ''}.ppm")
                runs[name].append(probe(build, env, programs[name], picture=picture))
        for name, results in runs.items():
            print(f"{name:26} window mapped {median(results, 'mapped_ms'):6.0f} ms   settled picture shown "
                  f"{median(results, 'final_frame_ms'):6.0f} ms   CPU by then {median(results, 'cpu_ms'):5.0f} ms "
                  f"(web process {median(results, 'web_process_cpu_ms'):4.0f} ms)   ({options.runs} runs, medians)")
        gtk, webkit = runs[names[0]], runs[names[1]]
        for name in veldras:
            print(f"window on screen: {name} / plain GTK 3 window = "
                  f"{median(runs[name], 'mapped_ms') / median(gtk, 'mapped_ms'):.2f}x (goal <= 3x)")
            print(f"first paint of the page: {name} / bare web view = "
                  f"{median(runs[name], 'final_frame_ms') / median(webkit, 'final_frame_ms'):.2f}x (goal <= 1.1x); "
                  f"CPU until then {median(runs[name], 'cpu_ms') / median(webkit, 'cpu_ms'):.2f}x, "
                  f"web process alone {median(runs[name], 'web_process_cpu_ms') / median(webkit, 'web_process_cpu_ms'):.2f}x")
        if options.file:
            file_runs, floor_runs = {name: [] for name in veldras}, []
            for _ in range(options.runs):
                floor_runs.append(probe(build, env, programs[names[1]]))
                for name in veldras:
                    # The table's rows only: the status bar's messages come and go after them, and
                    # the grid's overlay scrollbar at the right edge shows when the rows arrive and
                    # then fades out over seconds, frame by frame.
                    file_runs[name].append(probe(build, env, programs[name], [options.file], settle_ms=3000,
                                                 picture=os.path.join(build, "bench", "startup-file.ppm"),
                                                 region=ROWS_REGION))
            open_ms = statistics.median(core_open_seconds(build, options.file) for _ in range(3)) * 1000
            budget = median(floor_runs, "final_frame_ms") + 800 + open_ms + 200
            for name, results in file_runs.items():
                print(f"start with {os.path.basename(options.file)}: {name} first rows shown "
                      f"{median(results, 'final_frame_ms'):.0f} ms; goal <= bare web view + 800 ms + the core's open "
                      f"({open_ms:.0f} ms) + 200 ms = {budget:.0f} ms")
        print_load("end")
    finally:
        xvfb.kill()
        subprocess.run(["rm", "-rf", home], check=False)


if __name__ == "__main__":
    main()
