"""Shared parts of the bench/compare-* scripts: running a whole process and taking its times,
the samples of one command, and ratios."""
import os
import statistics
import subprocess
import tempfile
import time


def run(args, out_path):
    """Runs a process with stdout to out_path under /usr/bin/time; returns (CPU seconds, wall
    seconds, peak RSS in KiB). The peak is what /usr/bin/time reports for the process; the CPU
    time is what the kernel reports for /usr/bin/time with the process it waited for (wait4),
    to the microsecond instead of time's hundredths."""
    with tempfile.NamedTemporaryFile("r") as report, open(out_path, "wb") as out:
        start = time.monotonic()
        child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report.name] + args,
                                 stdout=out)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.monotonic() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            raise subprocess.CalledProcessError(child.returncode, args)
        peak = int(report.read().split()[-1])
        return usage.ru_utime + usage.ru_stime, wall, peak


class Sample:
    """The rounds of one command: CPU and wall seconds, the largest peak memory."""

    def __init__(self):
        self.cpu, self.wall, self.peak = [], [], 0

    def add(self, result):
        self.cpu.append(result[0])
        self.wall.append(result[1])
        self.peak = max(self.peak, result[2])

    def median_cpu(self):
        return statistics.median(self.cpu)

    def median_wall(self):
        return statistics.median(self.wall)


def ratio(a, b):
    return a / b if b > 0 else float("nan")


def pair_ratio(ours, ref, field):
    """The median of the ratios of the rounds' pairs (ours and the reference run one after
    the other) of field "cpu" or "wall"."""
    return statistics.median([ratio(o, r) for o, r in zip(getattr(ours, field),
                                                           getattr(ref, field))])
