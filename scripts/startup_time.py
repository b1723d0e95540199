#!/usr/bin/env python3
"""Start-up to the first frame on screen: the game's menu against a minimal
SDL program that opens the same window, loads one font and presents, taken
turn about in the same run on the same display. A probe preloaded into both
(bench/baselines/first_present_probe.cpp) notes the time of the first
SDL_RenderPresent and ends the process there; the figure is the median from
starting the process to that moment. The two take turns, each going first
in every other round, so a busy moment of the machine falls on both alike;
the spread of each and the ratio over each half of the rounds show how
steady the figure is. Also counts the shared libraries each program lists
(ldd) and has loaded at its first frame.

usage: startup_time.py KELVASH MINIMAL_WINDOW PROBE [runs]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GOAL = 1.3


def first_frame(cmd, env, probe, mark):
    if os.path.exists(mark):
        os.unlink(mark)
    run_env = dict(env, LD_PRELOAD=probe, FIRST_PRESENT_FILE=mark)
    start = time.monotonic()  # CLOCK_MONOTONIC, as the probe's clock
    p = subprocess.Popen(cmd, env=run_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        p.wait(60)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        raise SystemExit("start-up: %s showed no frame within 60 s" % cmd[0])
    try:
        with open(mark) as f:
            shown, objects = f.read().split()
    except (OSError, ValueError):
        raise SystemExit("start-up: %s ended with %d before showing a frame" % (cmd[0], p.returncode))
    return (float(shown) - start) * 1000, int(objects)


def spread(ms):
    """Least, quartiles and most, in milliseconds."""
    q = statistics.quantiles(ms, n=4)
    return "(least %.1f, quartiles %.1f-%.1f, most %.1f)" % (min(ms), q[0], q[2], max(ms))


def listed_libraries(program):
    out = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
    return sum(1 for line in out.splitlines() if "=>" in line or line.strip().startswith("/"))


def main():
    kelvash, minimal, probe = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 25
    if runs < 4:
        raise SystemExit("start-up: the spread needs at least 4 rounds")
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    work = tempfile.mkdtemp(prefix="kelvash-startup-")
    mark = os.path.join(work, "first-present")
    game = [kelvash, "--data-dir", os.path.join(work, "data"), "--accounts-dir", os.path.join(work, "accounts")]
    try:
        # A first start of each warms the file cache and writes the game's
        # save; the timed starts are the everyday ones.
        first_frame([minimal], env, probe, mark)
        first_frame(game, env, probe, mark)
        base, ours = [], []
        for i in range(runs):
            if i % 2:
                ours.append(first_frame(game, env, probe, mark))
                base.append(first_frame([minimal], env, probe, mark))
            else:
                base.append(first_frame([minimal], env, probe, mark))
                ours.append(first_frame(game, env, probe, mark))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    b_ms, k_ms = [t for t, _ in base], [t for t, _ in ours]
    b, k = statistics.median(b_ms), statistics.median(k_ms)
    ratio = k / b if b > 0 else float("inf")
    half = runs // 2
    halves = [statistics.median(k_ms[s]) / statistics.median(b_ms[s]) for s in (slice(0, half), slice(half, runs))]
    held = ratio <= GOAL
    print("Start-up to the first frame on screen (median of %d starts each, turn about, same display)" % runs)
    print("  minimal SDL program (baseline): %6.1f ms %s, %d libraries listed, %d loaded at its first frame" %
          (b, spread(b_ms), listed_libraries(minimal), base[-1][1]))
    print("  kelvash main menu:              %6.1f ms %s, %d libraries listed, %d loaded at its first frame" %
          (k, spread(k_ms), listed_libraries(kelvash), ours[-1][1]))
    print("  ratio %.2f x baseline (first half of the rounds %.2f x, second half %.2f x)  (goal <= %.1f x: %s)" %
          (ratio, halves[0], halves[1], GOAL, "held" if held else "MISSED"))
    return 0 if held else 1


if __name__ == "__main__":
    sys.exit(main())
