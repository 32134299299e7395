#!/usr/bin/env bash
# Runs velmora-bench and prints every figure beside its floor, as a ratio, with its target
# where the kiosk has one. Exits 1 when a target is missed.
#
#   bench/run.sh [velmora-bench options...]     e.g. --benchmark_filter=StartUp
#
# BUILD_DIR chooses the build folder (default: build). Times are medians when the benchmark
# repeats (--benchmark_repetitions=N), else the mean of its iterations. A limit in
# milliseconds is judged on wall-clock time (what a person waits); a ratio to the floor on
# CPU time ("cpu x"), since both sides are CPU-bound and wall-clock time on a shared machine
# also counts the time other processes took; except where the benchmark spreads its work
# over threads (the template decoding), whose ratio is judged on wall-clock time ("ratio"),
# the only time that shows the threads' gain. Those are worth running on a quiet machine
# (see `uptime`), with --benchmark_repetitions=5 for medians.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
bench="$build/velmora-bench"
if [ ! -x "$bench" ]; then
    echo "no $bench: build it first (cmake --build $build --target velmora-bench)" >&2
    exit 2
fi

# Other work on the machine slows wall times and, through shared caches, processor times too.
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# The start-up benchmark uses the real sound player; without a sound server it only warns.
QT_LOGGING_RULES="${QT_LOGGING_RULES:-qt.multimedia.*=false}" \
    "$bench" --benchmark_out="$out/bench.json" --benchmark_out_format=json "$@" \
    2>"$out/stderr.log" || {
    cat "$out/stderr.log" >&2
    exit 1
}

# The table. Floors and targets are set in END: maxMs a limit in ms, maxRatio one against the floor.
awk '
function ms(value, unit) {
    if (unit == "ns") return value / 1e6
    if (unit == "us") return value / 1e3
    if (unit == "s") return value * 1e3
    return value + 0
}
function field(line) {
    sub(/^[^:]*: */, "", line); sub(/,$/, "", line); gsub(/"/, "", line); return line
}
/^    \{/ { name = ""; agg = ""; real = ""; cpu = ""; unit = ""; first = ""; err = 0; rssKb = "" }
/"name":/ { name = field($0) }
/"aggregate_name":/ { agg = field($0) }
/"real_time":/ { real = field($0) }
/"cpu_time":/ { cpu = field($0) }
/"time_unit":/ { unit = field($0) }
/"first_ms":/ { first = field($0) + 0 }
/"rss_kb":/ { rssKb = field($0) + 0 }
/"in_use_kb":/ { inUseKb = field($0) + 0 }
/"heap_kb":/ { heapKb = field($0) + 0 }
/"customers":/ { customers = field($0) + 0 }
/"error_occurred": true/ { err = 1 }
/^    \}/ {
    if (name == "") next
    base = name
    sub(/\/(iterations|repeats):[0-9]+.*/, "", base)
    sub(/\/real_time/, "", base)
    sub(/\/manual_time/, "", base)
    sub(/_(mean|median|stddev|cv)$/, "", base)
    if (err) { failed[base] = 1; if (!(base in seen)) { seen[base] = 1; order[++n] = base }; next }
    if (real == "") next
    if (agg != "" && agg != "median") next
    if (agg == "" && (base in fromMedian)) next
    if (agg == "median") fromMedian[base] = 1
    wall[base] = ms(real, unit); proc[base] = ms(cpu, unit)
    if (first != "") cold[base] = first
    if (rssKb != "") { growth[base] = rssKb; growthInUse[base] = inUseKb; growthHeap[base] = heapKb
                       growthOver[base] = customers }
    if (!(base in seen)) { seen[base] = 1; order[++n] = base }
}
END {
    floorOf["BM_Compose"] = "BM_DecodeWarm";          maxRatio["BM_Compose"] = 0.8; byWall["BM_Compose"] = 1
    floorOf["BM_ComposeA4At600"] = "BM_DecodeWarm";   maxMs["BM_ComposeA4At600"] = 1000
    floorOf["BM_DecodeOnly"] = "BM_DecodeWarm"
    floorOf["BM_BuildOnly"] = "BM_DecodeWarm";        floorOf["BM_BuildOnlyAt1920"] = "BM_DecodeWarm"
    floorOf["BM_DragStep"] = "BM_FramingCopy";        maxRatio["BM_DragStep"] = 10; maxMs["BM_DragStep"] = 1
    floorOf["BM_CornerDragStep"] = "BM_FramingCopy"
    # A drag step at a 1920 x 1080 screen renders the sharp picture too; its floor copies both.
    floorOf["BM_ScaledDragStep"] = "BM_FramingCopyAt1920"
    maxRatio["BM_ScaledDragStep"] = 10; maxMs["BM_ScaledDragStep"] = 1
    floorOf["BM_ReadBoardContainer"] = "BM_DecodeBoardJpeg"; maxRatio["BM_ReadBoardContainer"] = 1.2
    byWall["BM_ReadBoardContainer"] = 1
    floorOf["BM_CountAndSave"] = "BM_WriteStatsFloor"
    floorOf["BM_StartUp"] = "BM_ListLibraries";       maxMs["BM_StartUp"] = 300
    floorOf["BM_SnapshotToFraming1080"] = "BM_FrameCopy1080"; maxMs["BM_SnapshotToFraming1080"] = 100
    # A 1920x1080 camera at 30 frames a second: each frame converted within its 33 ms.
    maxMs["BM_PreviewFrameToImage1080"] = 33;         maxMs["BM_PreviewPaint1080"] = 8
    # Camera previews: processor time per second of 30 frames-a-second video ("wall ms" there),
    # the share of the virtual camera itself taken off; 150 ms is 15 % of a core.
    maxMs["BM_PreviewMjpeg1080"] = 150;  maxMs["BM_PreviewMjpeg4k"] = 300
    maxMs["BM_PreviewBgrx1080"] = 250;   maxMs["BM_PreviewHiddenMjpeg4k"] = 30
    maxMs["BM_PreviewHiddenBgrx1080"] = 30
    # The same camera on a 1920 x 1080 screen, whose preview panel has 692 x 519 pixels.
    maxMs["BM_PreviewMjpeg1080At1920"] = 150
    maxMs["BM_EnterToFraming1080"] = 100; maxMs["BM_EnterToFraming4k"] = 100
    # F2 to the page written at full resolution, against composing the picture alone; the
    # share of the kiosk itself at A4 600 dpi within half a second.
    floorOf["BM_PrintA6At300"] = "BM_PrintComposeA6At300"; floorOf["BM_PrintA6At600"] = "BM_PrintComposeA6At600"
    floorOf["BM_PrintA4At300"] = "BM_PrintComposeA4At300"; floorOf["BM_PrintA4At600"] = "BM_PrintComposeA4At600"
    maxMs["BM_PrintA4At600"] = 500
    # The soak: its time is per customer; its target the resident memory a customer adds (the
    # slope through a reading a customer, which swings by tens of kB from run to run; the
    # creep this bounds was about 100 kB).
    maxKb["BM_SoakCustomers"] = 50
    isFloor["BM_PrintComposeA6At300"] = isFloor["BM_PrintComposeA6At600"] = 1
    isFloor["BM_PrintComposeA4At300"] = isFloor["BM_PrintComposeA4At600"] = 1
    isFloor["BM_DecodeWarm"] = isFloor["BM_FramingCopy"] = isFloor["BM_DecodeBoardJpeg"] = 1
    isFloor["BM_FramingCopyAt1920"] = 1
    isFloor["BM_WriteStatsFloor"] = isFloor["BM_ListLibraries"] = isFloor["BM_FrameCopy1080"] = 1

    printf "%-22s %11s %11s  %-19s %11s %8s %8s  %-24s %s\n", "benchmark", "wall ms", "cpu ms", \
        "floor", "floor ms", "ratio", "cpu x", "target", "verdict"
    missed = 0
    for (i = 1; i <= n; ++i) {
        b = order[i]
        if (b in isFloor) continue
        f = floorOf[b]; ratio = ""; cpuRatio = ""; floorMs = ""
        if (f != "" && (f in wall) && wall[f] > 0) {
            floorMs = sprintf("%.4f", wall[f]); ratio = sprintf("%.2f", wall[b] / wall[f])
            if (proc[f] > 0) cpuRatio = sprintf("%.2f", proc[b] / proc[f])
        }
        target = ""; verdict = ""
        if (b in maxMs) target = sprintf("<= %g ms", maxMs[b])
        if (b in maxRatio)
            target = target (target == "" ? "" : ", ") sprintf("<= %gx %s", maxRatio[b], (b in byWall) ? "wall" : "cpu")
        if (target != "") {
            ok = 1
            if ((b in maxMs) && wall[b] > maxMs[b]) ok = 0
            judged = (b in byWall) ? ratio : cpuRatio
            if ((b in maxRatio) && (judged == "" || judged + 0 > maxRatio[b])) ok = 0
            if (b in failed) ok = 0
            verdict = ok ? "met" : "MISSED"
            if (!ok) missed = 1
        }
        if (b in failed) { verdict = "ERROR (see the benchmark output)"; missed = 1 }
        printf "%-22s %11.4f %11.4f  %-19s %11s %8s %8s  %-24s %s\n", b, wall[b], proc[b], \
            (f == "" ? "-" : f), floorMs, ratio, cpuRatio, target, verdict
        if (b in cold) printf "%-22s %11.4f   (first start of the process)\n", b " cold", cold[b]
        if (b in growth) {
            ok = !(b in maxKb) || growth[b] <= maxKb[b]
            if (!ok) missed = 1
            printf "%-22s resident %+.1f kB a customer over %d customers (malloc in use %+.1f kB, " \
                "its heaps %+.1f kB)%s\n", b " memory", growth[b], growthOver[b], growthInUse[b],
                growthHeap[b], (b in maxKb) ? sprintf("; target <= %g kB: %s", maxKb[b], ok ? "met" : "MISSED") : ""
        }
    }
    exit missed
}
' "$out/bench.json"
