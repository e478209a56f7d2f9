#!/usr/bin/env bash
# Log call cost against a bare write-and-flush, and with a collector that never answers.
set -euo pipefail
BUILD=$1
json=$(mktemp)
"$BUILD/bench/bench_log" --benchmark_format=json --benchmark_min_time=0.5 > "$json" 2>/dev/null
python3 - "$json" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def seconds(name):
    b = runs[name]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
    return b["real_time"] * scale
log, bare, silent = seconds("BM_Log"), seconds("BM_BareWriteAndFlush"), seconds("BM_LogWithSilentCollector")
print(f"log_call {log:.3e} s vs bare_write_flush {log / bare:.2f}")
print(f"log_call_silent_collector {silent:.3e} s vs log_call {silent / log:.2f}")
PY
rm -f "$json"
