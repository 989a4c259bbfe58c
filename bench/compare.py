#!/usr/bin/env python3
"""Whole-program comparisons of Vistrel against what the machine does plainly.

Each comparison runs both sides on the same data in one run: each side once to warm
the page cache and the program files, then REPS rounds that alternate the order of
the two sides. It prints the medians of wall-clock and processor time (user + system,
from wait4) and their ratios; a target is judged by the processor-time ratio, which
the other work of a shared machine disturbs least.

Usage: compare.py --build DIR [--reps N] [--only NAME,...] [--megabytes MB] [--files N]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RESULTS = []


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as info:
        total = int(info.readline().split()[1]) // 1024
    load = open("/proc/loadavg").read().split()[:3]
    return f"{os.cpu_count()} processors, {model}, {total} MiB memory, load average {' '.join(load)}"


def run_once(command, stdout=None, env=None):
    """Runs one command; returns (wall seconds, processor seconds, peak memory KiB, output).
    Without a stdout path the output is returned; VISTREL_BENCH_SPAWN_NS tells the program
    the moment it was started (CLOCK_MONOTONIC)."""
    out = open(stdout, "wb") if stdout else tempfile.TemporaryFile()
    errors = tempfile.TemporaryFile()
    env = dict(env if env is not None else os.environ)
    try:
        env["VISTREL_BENCH_SPAWN_NS"] = str(time.monotonic_ns())
        start = time.perf_counter()
        process = subprocess.Popen(command, stdout=out, stderr=errors, env=env)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        output = ""
        if not stdout:
            out.seek(0)
            output = out.read().decode(errors="replace")
    finally:
        out.close()
    process.returncode = os.waitstatus_to_exitcode(status)
    errors.seek(0)
    text = errors.read().decode(errors="replace")
    if process.returncode != 0:
        raise RuntimeError(f"{' '.join(command[:4])} ... failed ({process.returncode}): {text}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, output


def shown_times(output):
    """The wall and processor seconds that a "shown wall_ns=... cpu_ns=..." line reports."""
    for line in output.splitlines():
        if line.startswith("shown "):
            fields = dict(item.split("=") for item in line.split()[1:])
            return int(fields["wall_ns"]) * 1e-9, int(fields["cpu_ns"]) * 1e-9
    raise RuntimeError("no shown line in: " + output)


class Side:
    """One side of a comparison: commands run one after another and timed together,
    with untimed preparation before and cleaning after every run."""

    def __init__(self, label, commands, prepare=None, clean=None, env=None, until_shown=False):
        self.label = label
        self.until_shown = until_shown   # time up to the program's "shown" line
        self.commands = commands      # list of (argv, stdout path or None)
        self.prepare = prepare
        self.clean = clean
        self.env = env
        self.wall = []
        self.cpu = []
        self.rss = []
        self.outputs = []

    def run(self, keep=True):
        if self.prepare:
            self.prepare()
        wall = cpu = 0.0
        rss = 0
        texts = []
        for command, stdout in self.commands:
            w, c, r, text = run_once(command, stdout, self.env)
            if self.until_shown:
                w, c = shown_times(text)
            wall += w
            cpu += c
            rss = max(rss, r)
            texts.append(text)
        if self.clean:
            self.clean()
        if keep:
            self.wall.append(wall)
            self.cpu.append(cpu)
            self.rss.append(rss)
            self.outputs.append("".join(texts))


def compare(title, subject, baseline, reps, target=None, command_text=""):
    for side in (subject, baseline):
        side.run(keep=False)
    for i in range(reps):
        order = (subject, baseline) if i % 2 == 0 else (baseline, subject)
        for side in order:
            side.run()
    s_wall, b_wall = statistics.median(subject.wall), statistics.median(baseline.wall)
    s_cpu, b_cpu = statistics.median(subject.cpu), statistics.median(baseline.cpu)
    ratio = s_cpu / b_cpu
    verdict = ""
    if target is not None:
        verdict = f"  target <= {target:.2f}: {'met' if ratio <= target else 'MISSED'}"
    line = (f"  {title:<44} {subject.label:<30} {s_wall * 1e3:9.1f} ms (cpu {s_cpu * 1e3:8.1f} ms)"
            f"  vs {baseline.label:<28} {b_wall * 1e3:9.1f} ms (cpu {b_cpu * 1e3:8.1f} ms)"
            f"  ratio wall {s_wall / b_wall:5.2f} cpu {ratio:5.2f}{verdict}")
    print(line, flush=True)
    RESULTS.append((title, ratio, target))
    return subject, baseline


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path, ignore_errors=True)
    elif os.path.lexists(path):
        os.unlink(path)


def archive_comparisons(args, tool, cli, scratch):
    folder = os.path.join(scratch, "track")
    os.mkdir(folder)
    run_once([tool, "make-track", folder, str(args.megabytes), str(args.files)])
    files = [os.path.join(folder, name) for name in os.listdir(folder)]   # the listing order
    archive = os.path.join(folder, "track.dat")
    joined = os.path.join(scratch, "cat.out")
    print(f"  data: {len(files)} files, {sum(os.path.getsize(f) for f in files) / 2**20:.1f} MiB "
          f"in {folder}", flush=True)

    compare("pack a track folder (library builder)",
            Side("vize_benchtool pack FOLDER", [([tool, "pack", folder], None)],
                 clean=lambda: remove(archive)),
            Side("cat FILES > OUT", [(["cat"] + files, joined)], clean=lambda: remove(joined)),
            args.reps, target=1.2)

    if cli:
        # The tool makes the archive durable (fsync) and reads it back before it puts it
        # in place; the baseline makes its copy durable too.
        compare("pack a track folder (vistrel-cli, durable)",
                Side("vistrel-cli dat pack FOLDER", [([cli, "dat", "pack", folder], None)],
                     clean=lambda: remove(archive)),
                Side("cat FILES > OUT; sync OUT", [(["cat"] + files, joined), (["sync", joined], None)],
                     clean=lambda: remove(joined)),
                args.reps, target=1.1)

    run_once([tool, "pack", folder])
    out = os.path.join(scratch, "extracted")
    if cli:
        def extract():
            return Side("vistrel-cli dat extract -C DIR", [([cli, "dat", "extract", archive, "-C", out], None)],
                        clean=lambda: remove(out))

        compare("extract every member (vistrel-cli)", extract(),
                Side("cat ARCHIVE > DIR/all", [(["cat", archive], os.path.join(out, "all"))],
                     prepare=lambda: os.mkdir(out), clean=lambda: remove(out)),
                args.reps)
        # The least that writing the members into files of their own costs here: one
        # open and one in-kernel copy per member, nothing else (split); and the same with
        # what makes each file durable before it takes its name, as the tool does
        # (split-durable: temporary name, fsync, rename, the folder flushed at the end).
        for title, command, target in (("extract every member (vistrel-cli)", "split", None),
                                       ("extract every member (vistrel-cli, durable)", "split-durable", 1.1)):
            compare(title, extract(),
                    Side(f"vize_benchtool {command} (syscalls)", [([tool, command, archive, out], None)],
                         clean=lambda: remove(out)),
                    args.reps, target=target)
    remove(archive)


def editor_comparisons(args, tool, build, scratch):
    bench = os.path.join(build, "bench", "vistrel_bench")
    bare = os.path.join(build, "bench", "bare_window")
    if not (os.path.exists(bench) and os.path.exists(bare)):
        print("  (the editor benchmarks are not built)")
        return
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    cams = os.path.join(scratch, "cams10000", "cams.cam")
    os.mkdir(os.path.dirname(cams))
    run_once([tool, "make-cam", cams, "10000"])

    compare("editor start, until the main window is shown",
            Side("vistrel_bench start", [([bench, "start"], None)], env=env, until_shown=True),
            Side("bare_window", [([bare], None)], env=env, until_shown=True),
            args.reps, target=1.2)
    # Beside the least window with text (a menu bar and a label): the part of the
    # start that any such window pays (fonts, the style's icons) is on both sides.
    compare("editor start, beside a window with text",
            Side("vistrel_bench start", [([bench, "start"], None)], env=env, until_shown=True),
            Side("bare_window --text", [([bare, "--text"], None)], env=env, until_shown=True),
            args.reps)
    editor, window = compare("editor start with 10,000 cameras, until shown",
                             Side("vistrel_bench start FILE", [([bench, "start", cams], None)], env=env,
                                  until_shown=True),
                             Side("bare_window", [([bare], None)], env=env, until_shown=True),
                             args.reps)
    extra = (statistics.median(editor.rss) - statistics.median(window.rss)) / 1024
    verdict = "met" if extra <= 20 else "MISSED"
    print(f"  {'peak memory (ru_maxrss), 10,000 cameras':<44} {'vistrel_bench start FILE':<30} "
          f"{statistics.median(editor.rss) / 1024:9.1f} MiB  vs {'bare_window':<28} "
          f"{statistics.median(window.rss) / 1024:9.1f} MiB  difference {extra:6.1f} MiB  "
          f"target <= 20 MiB: {verdict}", flush=True)
    RESULTS.append(("peak memory above the bare window", extra, 20))

    print("\nIn the editor (vistrel_bench edit):", flush=True)
    subprocess.run([bench, "edit", "--reps", str(max(args.reps, 15))], env=env, check=True)
    print("\nThe track map (vistrel_bench map):", flush=True)
    subprocess.run([bench, "map", "--reps", str(max(args.reps, 15))], env=env, check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the Release build folder (build-bench)")
    parser.add_argument("--reps", type=int, default=9)
    parser.add_argument("--only", default="archive,editor")
    parser.add_argument("--megabytes", type=int, default=200)
    parser.add_argument("--files", type=int, default=300)
    args = parser.parse_args()
    only = args.only.split(",")

    build = os.path.abspath(args.build)
    tool = os.path.join(build, "bench", "vize_benchtool")
    cli = os.path.join(build, "tools", "vistrel-cli")
    cli = cli if os.path.exists(cli) else None

    print(f"Machine: {machine()}")
    print(f"Whole-program comparisons (medians of {args.reps} alternating rounds after one warm-up run "
          f"of each side; ratio = subject / baseline)", flush=True)
    scratch = tempfile.mkdtemp(prefix="vistrel-compare-")
    try:
        if "archive" in only:
            archive_comparisons(args, tool, cli, scratch)
        if "editor" in only:
            editor_comparisons(args, tool, build, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    missed = [title for title, ratio, target in RESULTS if target is not None and ratio > target]
    print("Every target of the whole-program comparisons is met." if not missed
          else "MISSED: " + "; ".join(missed))
    print(f"Machine after the runs: {machine()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
