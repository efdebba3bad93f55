"""Shared parts of the bench/compare-* scripts: running a whole process under /usr/bin/time,
the samples of one command, and ratios."""
import statistics
import subprocess
import tempfile


def run(args, out_path):
    """Runs a process with stdout to out_path; returns (CPU seconds, wall seconds, peak RSS in
    KiB) as /usr/bin/time reports them."""
    with tempfile.NamedTemporaryFile("r") as report, open(out_path, "wb") as out:
        subprocess.run(["/usr/bin/time", "-f", "%U %S %e %M", "-o", report.name] + args,
                       stdout=out, check=True)
        user, system, wall, peak = report.read().split()[-4:]
        return float(user) + float(system), float(wall), int(peak)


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
