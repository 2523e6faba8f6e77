#!/usr/bin/env python3
"""Times whole commands by the operating system's own accounting of each finished child.

usage: measure.py ROUNDS FILE_BYTES LABEL COMMAND [LABEL COMMAND ...]

The first command is the yardstick. Each round starts every command once, in turn, so that a
change in the machine's speed during the call weighs on all of them alike; one round before them
is not counted (it fills the page cache). CPU time is user + system in microseconds from the
child's rusage (os.wait4), the figure that holds on a shared machine; wall time is a monotonic
clock around the child. A ratio to the yardstick is taken round by round, and its median is the
figure to quote. Peak memory is the child's largest resident set (ru_maxrss).
"""
import os
import shlex
import statistics
import sys
import time


def run_once(argv):
    """(cpu seconds, wall seconds, peak KiB) of one run; exits when the command fails."""
    null = os.open(os.devnull, os.O_RDWR)
    try:
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ,
                              file_actions=[(os.POSIX_SPAWN_DUP2, null, 0),
                                            (os.POSIX_SPAWN_DUP2, null, 1),
                                            (os.POSIX_SPAWN_DUP2, null, 2)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    finally:
        os.close(null)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("measure.py: '%s' ended with %d" % (shlex.join(argv), code))
    return usage.ru_utime + usage.ru_stime, wall, usage.ru_maxrss


def main():
    if len(sys.argv) < 5 or len(sys.argv) % 2 == 0:
        sys.exit(__doc__.split("\n\n")[1])
    rounds = int(sys.argv[1])
    size = int(sys.argv[2])
    commands = [(sys.argv[i], shlex.split(sys.argv[i + 1])) for i in range(3, len(sys.argv), 2)]

    for _, argv in commands:
        run_once(argv)
    runs = {label: [] for label, _ in commands}
    for _ in range(rounds):
        for label, argv in commands:
            runs[label].append(run_once(argv))

    base_label = commands[0][0]
    base = runs[base_label]
    print("%d rounds (each command once per round, in turn), CPU = user + system from rusage"
          % rounds)
    print("%-22s %27s %8s %10s %8s" % ("", "cpu s min / median / max", "wall s", "peak MiB",
                                       "peak"))
    figures = {}
    for label, _ in commands:
        cpu = [r[0] for r in runs[label]]
        wall = [r[1] for r in runs[label]]
        peak = max(r[2] for r in runs[label])
        ratio = statistics.median(r[0] / b[0] for r, b in zip(runs[label], base) if b[0] > 0)
        figures[label] = (ratio, peak * 1024 / size)
        line = "%-22s %8.4f %8.4f %8.4f %9.4f %10.1f %7.2fx" % (
            label, min(cpu), statistics.median(cpu), max(cpu), statistics.median(wall),
            peak / 1024, peak * 1024 / size)
        if label != base_label:
            line += "   cpu %.2fx %s" % (ratio, base_label.split()[0])
        print(line)
    print("file %d bytes; ratios are medians of the per-round ratios; peak is to the file size"
          % size)
    # The targets of the task model: each command within 3x the yardstick, memory within 3x the
    # file.
    verdicts = []
    for label, _ in commands[1:]:
        ratio, peak = figures[label]
        verdicts.append("%s %.2fx (<= 3x: %s), peak %.2fx file (<= 3x: %s)" % (
            label, ratio, "met" if ratio <= 3 else "NOT met", peak,
            "met" if peak <= 3 else "NOT met"))
    print("targets: " + "; ".join(verdicts))


if __name__ == "__main__":
    main()
