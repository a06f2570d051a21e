#!/usr/bin/env python3
"""Turns the benchmark JSON into the markdown table of docs/benchmarks.md.

usage: report.py RESULTS.json OUT.md --machine M --cores N --compiler C --date D
                 [--windows WINDOWS.json] [--baseline COMMIT --baseline-results COUNTS.json]
Prints the same markdown to stdout.
"""
import argparse
import json

NAMES = {
    "tav": "BexoTavRingBuffer (own object)",
    "tav-exports": "BexoTavRingBuffer (plain exports)",
    "tav-read": "BexoTavRingBuffer, `Read` polling",
    "tav-read2": "BexoTavRingBuffer, `Read2` blocking",
    "tav-event": "BexoTavRingBuffer, `Read` + notify event",
    "jack": "JACK `jack_ringbuffer` (polling)",
    "boost": "Boost.Lockfree `spsc_queue` (polling)",
    "moodycamel": "moodycamel `BlockingReaderWriterCircularBuffer`",
    "moodycamel-wait": "moodycamel `BlockingReaderWriterCircularBuffer`, `wait_dequeue`",
    "naive": "naive mutex + condition variable ring",
    "naive-wait": "naive mutex + condition variable ring, blocking read",
    "memcpy": "memcpy in + out (limit)",
    "memcpy-in-only": "memcpy in only (one copy, for reference)",
    "condvar": "bare condition-variable ping (limit)",
    "win32-event": "bare kernel event ping, `SetEvent` / `WaitForSingleObject` (limit)",
    "tav-logged": "BexoTavRingBuffer (own object), discarding logger",
    "critical-section": "`CRITICAL_SECTION` ring, the same copies, no logger",
}
SIZES = [32, 640, 65536]
TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
# The heading of the section bench/tavstream/run writes; the page keeps it.
TAVSTREAM_SECTION = "## tavstream: memory and time"


def size_label(size):
    return "64 KiB" if size == 65536 else f"{size} B"


def load(path, aggregate="median"):
    """{(group, peer, size or None): run}: the aggregate (the median) of repeated runs, else
    the run."""
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for run in data["benchmarks"]:
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != aggregate:
            continue
        parts = [p for p in run["run_name"].split("/") if ":" not in p and not p.endswith("_time")]
        size = int(parts[2]) if len(parts) > 2 else None
        runs[(parts[0], parts[1], size)] = run
    return runs, data["context"]


def ns(run):
    return run["real_time"] * TO_NS[run["time_unit"]]


def gbps(run):
    return run["bytes_per_second"] / 1e9


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(lines)


def peers(runs, group):
    """The rings of a group in the order of NAMES: the runs come shuffled."""
    seen = {peer for g, peer, _ in runs if g == group}
    order = list(NAMES)
    return sorted(seen, key=lambda peer: order.index(peer) if peer in order else len(order))


def met(ok):
    return "met" if ok else "**missed**"


def logged_targets(get, win):
    """The target rows of the logged path: its cost beside the unlogged pair
    (Linux) and beside a plain locked ring (Wine), and its allocations."""
    rows = []
    plain, logged = get("single", "tav", 640), get("logged", "tav", 640)
    if plain and logged:
        ratio = ns(logged) / ns(plain)
        rows.append(["Single thread, 640 B `Write`+`Read`, discarding logger vs none",
                     f"{ns(logged):.1f} ns vs {ns(plain):.1f} ns", f"{ratio:.2f}×", "≤ 3×",
                     met(ratio <= 3)])
    for peer in ("tav-read-logged", "tav-read2-logged"):
        run = get("alloc", peer, None)
        if run:
            count = run["allocs_per_transfer"]
            rows.append([f"Heap allocations per transfer, discarding logger "
                         f"(`{'Read2' if 'read2' in peer else 'Read'}`)", f"{count:g}", "", "0",
                         met(count == 0)])
    if win:
        single = win["single"]
        pick = lambda ring: next((r for r in single if r["ring"] == ring and r["bytes"] == 640),
                                 None)
        logged, locked = pick("tav-logged"), pick("critical-section")
        if logged and locked:
            ratio = logged["ns"] / locked["ns"]
            rows.append(["Wine, 640 B `Write`+`Read`, discarding logger vs `CRITICAL_SECTION` ring",
                         f"{logged['ns']:.0f} ns vs {locked['ns']:.0f} ns", f"{ratio:.1f}×",
                         "≤ 4×", met(ratio <= 4)])
    return rows


def logged_reads(win):
    """Wine: the Read side alone, where no kernel event call is made."""
    reads = win.get("reads", [])
    if not reads:
        return ""
    text = ("The read side alone under Wine: 640 B `Read`s, the ring refilled by one "
            "`Write` of its whole capacity when empty, so that no per-write kernel call is "
            "timed (the refill's copy is, spread over 9,000 reads).\n\n")
    base = next((r for r in reads if r["ring"] == "critical-section"), None)
    rows = [[NAMES.get(r["ring"], r["ring"]), f"{r['ns']:.1f}",
             f"{r['ns'] / base['ns']:.2f}×" if base else ""] for r in reads]
    return text + table(["640 B `Read`", "ns per read", "vs `CRITICAL_SECTION` ring"],
                        rows) + "\n"


def windows_wake_up_targets(win):
    """The Windows targets of the Read2 wake-up work: no kernel call on a
    transfer that does not wait, and a wake-up close to a bare event ping."""
    pairs = {r["pair"]: r["ns"] for r in win.get("pairs", [])}
    wakeup = {r["ring"]: r["p50_us"] for r in win.get("wakeup", [])}
    rows = []
    bare = pairs.get("critical-section")
    for pair, label in (("tav-read", "`Write`+`Read`"), ("tav-read2", "`Write`+`Read2` (data there)")):
        if pair in pairs and bare:
            ratio = pairs[pair] / bare
            rows.append([f"Wine, 640 B {label}, vs `CRITICAL_SECTION` ring",
                         f"{pairs[pair]:.1f} ns vs {bare:.1f} ns", f"{ratio:.2f}×", "≤ 1.2×",
                         met(ratio <= 1.2)])
    if "tav-read2" in wakeup and "win32-event" in wakeup:
        ratio = wakeup["tav-read2"] / wakeup["win32-event"]
        rows.append(["Wine, `Read2` wake-up p50, vs bare kernel event ping",
                     f"{wakeup['tav-read2']:.1f} µs vs {wakeup['win32-event']:.1f} µs",
                     f"{ratio:.2f}×", "≤ 1.2×", met(ratio <= 1.2)])
    return rows


def windows_pairs_table(win):
    names = {"tav-read": "BexoTavRingBuffer `Write`+`Read`",
             "tav-read2": "BexoTavRingBuffer `Write`+`Read2` (data there)",
             "critical-section": "`CRITICAL_SECTION` ring, the same two copies"}
    pairs = win.get("pairs", [])
    bare = next((r["ns"] for r in pairs if r["pair"] == "critical-section"), None)
    rows = [[names.get(r["pair"], r["pair"]), f"{r['ns']:.1f}",
             f"{r['ns'] / bare:.2f}×" if bare else ""] for r in pairs]
    return table(["One thread, 640 B pair", "ns", "vs `CRITICAL_SECTION` ring"], rows)


STATUS_NAMES = {
    "get": "`TavGetStatus`",
    "lock": "one round trip of an uncontended recursive lock (`std::recursive_mutex`)",
    "empty-read": "the library's cheapest locked call: a `Read` that finds nothing",
}
PAIR_NAMES = {
    "read2": "`Write` + `Read2`",
    "read2ex": "`Write` + `TavRead2Ex`, no time-out, with a report",
    "read2ex-timed": "`Write` + `TavRead2Ex`, 1000 ms time-out, with a report",
}
BASELINE_NAMES = {
    "object-read": "`Write` + `Read`, own object",
    "exports-read": "`Write` + `Read`, plain exports",
    "exports-read2": "`Write` + `Read2`, plain exports",
}
BASELINE_STREAMS = {
    ("stream-read", 640): "640 B, `Read` polling",
    ("stream-read2", 65536): "64 KiB, `Read2` blocking",
}
STREAM_BYTES = 1 << 30


def baseline_pairs(baseline):
    """(label, base run, head run) of each pair both libraries ran."""
    if not baseline:
        return []
    found = []
    for name, label in BASELINE_NAMES.items():
        base = baseline.get(("counts", "base-" + name, 640))
        head = baseline.get(("counts", "head-" + name, 640))
        if base and head:
            found.append((label, base, head))
    return found


def baseline_streams(baseline):
    """(label, base GB/s, head GB/s) of each stream both libraries ran, from the fastest
    run's time (the rate's own "min" would be the slowest)."""
    if not baseline:
        return []
    found = []
    rate = lambda run: STREAM_BYTES / ns(run)
    for (name, size), label in BASELINE_STREAMS.items():
        base = baseline.get(("counts", "base-" + name, size))
        head = baseline.get(("counts", "head-" + name, size))
        if base and head:
            found.append((label, rate(base), rate(head)))
    return found


def status_targets(runs, get, baseline, commit, win):
    rows = []
    plain, reported = get("pair", "read2", 640), get("pair", "read2ex", 640)
    if plain and reported:
        ratio = ns(reported) / ns(plain)
        rows.append(["Single thread, 640 B `Write`+`TavRead2Ex` vs `Write`+`Read2`",
                     f"{ns(reported):.1f} ns vs {ns(plain):.1f} ns", f"{ratio:.2f}×", "≤ 1.05×",
                     met(ratio <= 1.05)])
    if win:
        calls = {r["call"]: r["ns"] for r in win.get("status", [])}
        if "read2" in calls and "read2ex" in calls:
            ratio = calls["read2ex"] / calls["read2"]
            rows.append(["Wine, 640 B `Write`+`TavRead2Ex` vs `Write`+`Read2`",
                         f"{calls['read2ex']:.1f} ns vs {calls['read2']:.1f} ns",
                         f"{ratio:.2f}×", "≤ 1.05×", met(ratio <= 1.05)])
    for label, base, head in baseline_pairs(baseline):
        ratio = ns(head) / ns(base)
        rows.append([f"640 B {label}, this tree vs `{commit}`",
                     f"{ns(head):.1f} ns vs {ns(base):.1f} ns", f"{ratio:.3f}×", "≤ 1.03×",
                     met(ratio <= 1.03)])
    for label, base, head in baseline_streams(baseline):
        ratio = head / base
        rows.append([f"Two threads, {label}, this tree vs `{commit}`",
                     f"{head:.2f} vs {base:.2f} GB/s", f"{ratio:.3f}×", "≥ 0.97×",
                     met(ratio >= 0.97)])
    paces = [(size, run["bytes_per_ms"]) for (g, _, size), run in runs.items() if g == "pace"]
    if paces:
        worst = max(abs(rate / 32 - 1) for _, rate in paces)
        rows.append(["`Read2` silence, no Writer, a loop of any count for 1 s: off 32 B/ms by",
                     f"{worst:.2%} at worst ({len(paces)} counts)", "", "≤ 5%",
                     met(worst <= 0.05)])
    if win and win.get("pace"):
        worst = max(abs(r["bytes_per_ms"] / 32 - 1) for r in win["pace"])
        rows.append(["Wine, the same pace: off 32 B/ms by",
                     f"{worst:.2%} at worst ({len(win['pace'])} counts)", "", "≤ 5%",
                     met(worst <= 0.05)])
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("out")
    for option in ("machine", "cores", "compiler", "date"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--windows")
    parser.add_argument("--windows-compiler", default="mingw-w64")
    parser.add_argument("--wine", default="Wine")
    parser.add_argument("--load", help="what else ran on the machine meanwhile")
    parser.add_argument("--baseline", help="the commit this tree is measured against")
    parser.add_argument("--baseline-results", help="tav_bench_counts' JSON of both libraries")
    args = parser.parse_args()
    baseline = load(args.baseline_results, "min")[0] if args.baseline_results else None
    runs, context = load(args.results)
    get = lambda *key: runs.get(key)
    out = []
    say = out.append

    say("# Benchmarks\n")
    say(f"Written by `scripts/bench` on {args.date}.\n")
    if args.load:
        say(f"- Load: {args.load}")
    say(f"- Machine: {args.machine}, {args.cores} cores (lscpu)")
    say(f"- Compiler: {args.compiler}, Release build")
    say(f"- Reader and Writer threads pinned to {context.get('pinned', 'no CPUs')} "
        "(`BEXO_BENCH_CPUS=reader,writer` picks others)")
    say("- Tables 1 and 4: the median of 9 short runs; table 2: the median of 3 streams; the "
        "runs of all benchmarks are shuffled together. The machine is shared and its load "
        "moves the figures, the two-thread ones most: read the ratios, not the last digit.\n")
    say("`scripts/bench` builds the benchmarks in Release (`out/bench`), runs them, then the "
        "Windows DLL's own under Wine, and writes this page; arguments go to the Google "
        "Benchmark binary (`scripts/bench --benchmark_filter=single`). The library, its own "
        "object and the plain exports, is measured against JACK's `jack_ringbuffer`, "
        "Boost.Lockfree's `spsc_queue`, moodycamel's `BlockingReaderWriterCircularBuffer`, a "
        "naive mutex and condition-variable ring (`bench/NaiveRing.h`) and `memcpy` as the "
        "limit. Speed is not tested: `scripts/test` only builds the benchmarks. Everything is "
        "measured in a process that has had a second thread (one is started and joined before "
        "the first benchmark), as every host has: glibc takes cheaper paths while a process "
        "never had one.\n")
    say("Reading the figures: every operation holds the lock from start to end, so a transfer "
        "costs two lock round trips that the lock-free rings do not make. On Linux the lock is "
        "a futex word entered and left with one locked instruction each, inline: those four "
        "locked instructions, each of which waits for the copy's stores before it, are most of "
        "the gap to JACK. The lock also keeps a write and a read from overlapping, so when the "
        "virtual machine puts the two threads on CPUs that do not share a cache, each copy pays "
        "the whole cross-core transfer and streaming drops to a few GB/s. Under Wine every "
        "kernel32 event call is a round trip to the wineserver (some tens of µs): `Write` sets "
        "its internal event only while a `Read2` waits, and the Reader's notify event, when it "
        "gave one, on every `Write`. A trace line is written straight into a buffer on the "
        "stack while the global locale is the classic one (always inside the DLL, which keeps "
        "its own); only a Linux host that has set another global locale pays for the wide "
        "string stream that formats its numbers the locale's way.\n")

    # Targets.
    say("## Targets\n")
    rows = []
    tav, jack = get("single", "tav", 640), get("single", "jack", 640)
    if tav and jack:
        ratio = ns(tav) / ns(jack)
        rows.append(["Single thread, 640 B `Write`+`Read`, own object, vs JACK",
                     f"{ns(tav):.1f} ns vs {ns(jack):.1f} ns", f"{ratio:.2f}×", "≤ 1.85×",
                     met(ratio <= 1.85)])
    exports = get("single", "tav-exports", 640)
    if tav and exports:
        ratio = ns(exports) / ns(tav)
        rows.append(["Single thread, 640 B `Write`+`Read`, plain exports vs own object",
                     f"{ns(exports):.1f} ns vs {ns(tav):.1f} ns", f"{ratio:.2f}×", "≤ 1.02×",
                     met(ratio <= 1.02)])
    read2 = get("pair", "read2", 640)
    if read2 and jack:
        ratio = ns(read2) / ns(jack)
        rows.append(["Single thread, 640 B `Write`+`Read2`, plain exports, vs JACK",
                     f"{ns(read2):.1f} ns vs {ns(jack):.1f} ns", f"{ratio:.2f}×", "≤ 1.95×",
                     met(ratio <= 1.95)])
    status = get("status", "get", None)
    if status:
        rows.append(["`TavGetStatus`", f"{ns(status):.1f} ns", "", "≤ 21 ns",
                     met(ns(status) <= 21)])
    limit = get("stream", "memcpy", 65536)
    for mode in ("tav-read2", "tav-read"):
        run = get("stream", mode, 65536)
        if run and limit:
            share = gbps(run) / gbps(limit)
            rows.append([f"Two threads, 64 KiB, {NAMES[mode].split(', ')[1]}, vs memcpy limit",
                         f"{gbps(run):.2f} vs {gbps(limit):.2f} GB/s", f"{share:.0%}", "≥ 50%",
                         met(share >= 0.5)])
    wake = get("wakeup", "all", None) or {}
    order = ["tav-read2", "tav-event", "moodycamel", "naive", "condvar"]
    wakers = sorted((k[: -len(".p50_us")] for k in wake if k.endswith(".p50_us")),
                    key=lambda name: order.index(name) if name in order else len(order))
    p50 = lambda name: wake[name + ".p50_us"]
    if "tav-read2" in wakers and "condvar" in wakers:
        ratio = p50("tav-read2") / p50("condvar")
        rows.append(["`Read2` wake-up p50, vs bare condition-variable ping",
                     f"{p50('tav-read2'):.1f} µs vs {p50('condvar'):.1f} µs", f"{ratio:.2f}×",
                     "≤ 1.5×", met(ratio <= 1.5)])
    allocs = [r for (g, p, _), r in runs.items() if g == "alloc" and "logged" not in p]
    if allocs:
        worst = max(r["allocs_per_transfer"] for r in allocs)
        rows.append(["Heap allocations per transfer, no logger", f"{worst:g}", "", "0",
                     met(worst == 0)])
    win = None
    if args.windows:
        with open(args.windows) as f:
            win = json.load(f)
    rows += logged_targets(get, win)
    if win:
        rows += windows_wake_up_targets(win)
    rows += status_targets(runs, get, baseline, args.baseline, win)
    say(table(["Target", "Measured", "Ratio", "Wanted", ""], rows) + "\n")

    # 1. Single thread.
    say("## 1. One thread, `Write` then `Read` of one block\n")
    say("No logger. ns per block (one write and one read) and GB/s of blocks moved.\n")
    rows = []
    for peer in peers(runs, "single"):
        row = [NAMES.get(peer, peer)]
        for size in SIZES:
            run = get("single", peer, size)
            row += [f"{ns(run):.1f}", f"{gbps(run):.2f}"] if run else ["", ""]
        if jack and get("single", peer, 640):
            row.append(f"{ns(get('single', peer, 640)) / ns(jack):.2f}×")
        rows.append(row)
    header = ["Ring"]
    for size in SIZES:
        header += [f"{size_label(size)} ns", f"{size_label(size)} GB/s"]
    say(table(header + ["640 B vs JACK"], rows) + "\n")

    # 2. Streaming.
    say("## 2. Two threads streaming 1 GiB\n")
    say("The Writer on one thread, the Reader on another; GB/s from the first write to the last "
        "read. Our ring never refuses a write (it overwrites the oldest bytes, as audio wants), "
        "so here its Writer holds back when it is a capacity ahead of the Reader. The memcpy "
        "limit copies the same blocks into storage of the ring's size and out again on one "
        "thread.\n")
    rows = []
    for peer in peers(runs, "stream"):
        row = [NAMES.get(peer, peer)]
        for size in (640, 65536):
            run, top = get("stream", peer, size), get("stream", "memcpy", size)
            row += [f"{gbps(run):.2f}", f"{gbps(run) / gbps(top):.0%}"] if run and top else ["", ""]
        rows.append(row)
    say(table(["Ring", "640 B GB/s", "of limit", "64 KiB GB/s", "of limit"], rows) + "\n")

    # 3. Wake-up.
    say("## 3. Wake-up latency\n")
    say("The Reader sleeps in its blocking read; the Writer stamps the time into a 640 B block "
        "and writes it; the Reader takes the time again when its read returns. "
        "10,000 wake-ups each, with a pause before each write so that the Reader is asleep; "
        "the rings take turns in 20 rounds of 500. JACK and Boost have no blocking read.\n")
    rows = []
    for name in wakers:
        rows.append([NAMES.get(name, name), f"{p50(name):.1f}", f"{wake[name + '.p99_us']:.1f}",
                     f"{p50(name) / p50('condvar'):.2f}×" if "condvar" in wakers else ""])
    say(table(["Reader", "p50 µs", "p99 µs", "p50 vs ping"], rows) + "\n")

    # 4. Logged path.
    say("## 4. The logged path\n")
    say("The same one-thread transfer with a logger that discards every message: each `Write` "
        "and `Read` now builds its trace line.\n")
    rows = []
    for size in SIZES:
        plain, logged = get("single", "tav", size), get("logged", "tav", size)
        if plain and logged:
            rows.append([size_label(size), f"{ns(plain):.1f}", f"{ns(logged):.1f}",
                         f"{ns(logged) - ns(plain):.0f}", f"{ns(logged) / ns(plain):.1f}×"])
    say(table(["Block", "no logger ns", "discarding logger ns", "extra ns", "ratio"], rows) + "\n")

    # 5. Allocations.
    say("## 5. Heap allocations per transfer\n")
    say("Counted by a replaced global allocator (malloc and operator new) over 100,000 "
        "640 B `Write` + read pairs.\n")
    labels = {"tav-read": "`Write` + `Read`, no logger", "tav-read2": "`Write` + `Read2`, no logger",
              "tav-exports": "plain exports `Write` + `Read`, no logger",
              "tav-read-logged": "`Write` + `Read`, discarding logger",
              "tav-read2-logged": "`Write` + `Read2`, discarding logger",
              "tav-read2ex": "plain exports `Write` + `TavRead2Ex` with a report, no logger",
              "tav-status": "`TavGetStatus` (per call)"}
    allocs = {p: r for (g, p, _), r in runs.items() if g == "alloc"}
    order = list(labels)
    rows = [[labels.get(p, p), f"{allocs[p]['allocs_per_transfer']:g}"]
            for p in sorted(allocs, key=lambda p: order.index(p) if p in order else len(order))]
    say(table(["Transfer", "allocations"], rows) + "\n")

    # 6. Status and reports.
    say("## 6. The status snapshot, the reporting read and the counts\n")
    say("Through the plain exports, one thread, the median of 9 short runs. `TavGetStatus` "
        "takes the ring's lock once and copies the snapshot; the pairs move a 640 B block "
        "that is there, so no read waits.\n")
    rows = [[STATUS_NAMES[name], f"{ns(get('status', name, None)):.1f}"]
            for name in STATUS_NAMES if get("status", name, None)]
    if rows:
        say(table(["Call", "ns"], rows) + "\n")
    plain = get("pair", "read2", 640)
    rows = [[PAIR_NAMES[name], f"{ns(get('pair', name, 640)):.1f}",
             f"{ns(get('pair', name, 640)) / ns(plain):.2f}×" if plain else ""]
            for name in PAIR_NAMES if get("pair", name, 640)]
    if rows:
        say(table(["640 B pair", "ns", "vs `Write` + `Read2`"], rows) + "\n")
    pairs = baseline_pairs(baseline)
    if pairs:
        say(f"This tree beside `{args.baseline}`: both libraries, each loaded into a link "
            "namespace of its own in one process (`bench/CountsCost.cpp`), their runs shuffled "
            "together so that the machine's load falls on both alike; the fastest of 21 short "
            "runs (load only ever slows a run down), and of 7 streams of 1 GiB.\n")
        rows = [[label, f"{ns(base):.1f}", f"{ns(head):.1f}", f"{ns(head) / ns(base):.3f}×"]
                for label, base, head in pairs]
        say(table(["640 B pair", f"`{args.baseline}` ns", "this tree ns", "ratio"], rows)
            + "\n")
        rows = [[label, f"{base:.2f}", f"{head:.2f}", f"{head / base:.3f}×"]
                for label, base, head in baseline_streams(baseline)]
        if rows:
            say(table(["Two threads, 1 GiB", f"`{args.baseline}` GB/s", "this tree GB/s",
                       "ratio"], rows) + "\n")
    paces = sorted((size, run) for (g, _, size), run in runs.items() if g == "pace")
    if paces:
        say("`Read2` with no Writer, called in a loop for one second with each count: the bytes "
            "of silence per millisecond it delivered (the stream's rate is 32).\n")
        rows = [[f"{size} B", f"{run['bytes_per_ms']:.3f}", f"{run['bytes_per_ms'] / 32:.2%}"]
                for size, run in paces]
        say(table(["Count", "B/ms", "of 32"], rows) + "\n")

    if win:
        say("## Windows DLL under Wine\n")
        say(f"The 32-bit DLL ({args.windows_compiler}, Release) and a small host timed with "
            f"`QueryPerformanceCounter` (`bench/windows/`), run under {args.wine}, threads "
            "pinned as above. Wine's timings are indicative only: every kernel32 event call "
            "is a round trip to the wineserver process, which a Windows kernel does not "
            "make.\n")
        sizes = [size for size in SIZES if any(r["bytes"] == size for r in win["single"])]
        rows = []
        for ring in dict.fromkeys(r["ring"] for r in win["single"]):
            row = [NAMES.get(ring, ring)]
            for size in sizes:
                run = next((r for r in win["single"] if r["ring"] == ring and r["bytes"] == size),
                           None)
                row += [f"{run['ns']:.1f}", f"{size / run['ns']:.2f}"] if run else ["", ""]
            rows.append(row)
        header = ["One thread, `Write` then `Read`"]
        for size in sizes:
            header += [f"{size_label(size)} ns", f"{size_label(size)} GB/s"]
        say(table(header, rows) + "\n")
        say(logged_reads(win))
        rows = [[f"`{r['call']}`", f"{r['ns']:.1f}"] for r in win.get("calls", [])]
        say(table(["kernel32 call alone", "ns per call"], rows) + "\n")
        if win.get("pairs"):
            say("640 B pairs, the median of 9 rounds in which the three take turns. With no "
                "`Read2` waiting, `Write` makes no event call.\n")
            say(windows_pairs_table(win) + "\n")
        if win.get("status"):
            names = {"get": "`TavGetStatus`", "read2": "640 B `Write` + `Read2`, plain exports",
                     "read2ex": "640 B `Write` + `TavRead2Ex`, 1000 ms time-out, with a report"}
            say("The status snapshot and the reporting read, the median of 9 rounds in which "
                "the three take turns.\n")
            rows = [[names.get(r["call"], r["call"]), f"{r['ns']:.1f}"] for r in win["status"]]
            say(table(["Call", "ns"], rows) + "\n")
        if win.get("pace"):
            say("`Read2` with no Writer in a loop for one second with each count.\n")
            rows = [[f"{r['bytes']} B", f"{r['bytes_per_ms']:.3f}", f"{r['bytes_per_ms'] / 32:.2%}"]
                    for r in win["pace"]]
            say(table(["Count", "B/ms", "of 32"], rows) + "\n")
        ping = next((r for r in win["wakeup"] if r["ring"] == "win32-event"), None)
        rows = [[NAMES.get(r["ring"], r["ring"]), f"{r['p50_us']:.1f}", f"{r['p99_us']:.1f}",
                 f"{r['p50_us'] / ping['p50_us']:.2f}×" if ping else ""] for r in win["wakeup"]]
        say(table(["Wake-up", "p50 µs", "p99 µs", "p50 vs event ping"], rows) + "\n")

    text = "\n".join(out)
    # bench/tavstream/run writes a section of its own: it stays.
    try:
        with open(args.out) as f:
            old = f.read()
    except OSError:
        old = ""
    kept = old.find(TAVSTREAM_SECTION)
    if kept >= 0:
        text = text.rstrip("\n") + "\n\n" + old[kept:]
    with open(args.out, "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
