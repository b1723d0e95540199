#!/usr/bin/env python3
"""CPU an idle window costs: the game's menu and game scene against a minimal
SDL program that presents at 60 Hz, run one after the other in the same run on
the same display. Each program runs `warm` seconds, then its CPU time (all its
threads) is read over `span` seconds from /proc.

usage: idle_cpu.py KELVASH MINIMAL_WINDOW [span] [warm]
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

GOAL = 1.5


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line; 12 and 13 here
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def measure(cmd, span, warm, env):
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(warm)
        if p.poll() is not None:
            raise SystemExit("idle cpu: %s exited early with %d" % (cmd[0], p.returncode))
        c0, t0 = cpu_seconds(p.pid), time.monotonic()
        time.sleep(span)
        c1, t1 = cpu_seconds(p.pid), time.monotonic()
    finally:
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
    return (c1 - c0) / (t1 - t0)


def main():
    kelvash, minimal = sys.argv[1], sys.argv[2]
    span = float(sys.argv[3]) if len(sys.argv) > 3 else 6
    warm = float(sys.argv[4]) if len(sys.argv) > 4 else 3
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    data = tempfile.mkdtemp(prefix="kelvash-idle-")
    try:
        base = measure([minimal], span, warm, env)
        runs = []
        for scene in ("MainMenu", "Game"):
            d = os.path.join(data, scene)
            cpu = measure([kelvash, "--scene", scene, "--data-dir", d, "--accounts-dir", os.path.join(d, "acc")],
                          span, warm, env)
            runs.append((scene, cpu))
    finally:
        shutil.rmtree(data, ignore_errors=True)
    print("Idle window CPU (cores busy over %.0f s, same display, same run)" % span)
    print("  minimal SDL program at 60 Hz (baseline): %.3f" % base)
    ok = True
    for scene, cpu in runs:
        ratio = cpu / base if base > 0 else float("inf")
        held = ratio <= GOAL
        ok = ok and held
        print("  idle %-8s %.3f  = %.2f x baseline  (goal <= %.1f x: %s)" %
              (scene, cpu, ratio, GOAL, "held" if held else "MISSED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
