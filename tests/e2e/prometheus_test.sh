#!/usr/bin/env bash
# prometheus_test.sh RUNNER...: qova under Wine, watched by the real
# node_exporter and Prometheus (Debian's, from scripts/deps.sh). Starts
# node_exporter with its textfile collector on a folder of its own, and
# Prometheus scraping it every second, both on 127.0.0.1 on free ports; runs
# the Wine test Prometheus.* (RUNNER... is the Wine runner and the test
# program), which lets qova write qova.prom there through drive Z:, inserts
# a coin and asks Prometheus's HTTP API for it; then promtool check metrics
# on the qova.prom of the run and of its end. Both servers are stopped at
# the end, whatever happens; every wait is bounded.
set -u
for tool in prometheus promtool prometheus-node-exporter; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing: run scripts/deps.sh"; exit 1; }
done
tmp=$(mktemp -d /tmp/qova-prometheus-XXXXXX)
textfile="$tmp/Кабинет 日本"
mkdir -p "$textfile"
pids=()
runner=""
cleanup() {
  # The runner in a group of its own: the Wine runner under it gets the
  # stop too, and ends its Wine processes.
  [ -n "$runner" ] && kill -TERM -- "-$runner" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# A port nothing listens on now, from a range of its own.
free_port() {
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 30000))
    listening "$port" || { echo "$port"; return 0; }
  done
  return 1
}
# Starts "$@" in the background, logging to $tmp/$name.log, and waits up to
# 30 s for it to listen on $port; false when it ended or did not.
start() {
  local name=$1 port=$2; shift 2
  "$@" >"$tmp/$name.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 300); do
    listening "$port" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$name did not come up on 127.0.0.1:$port:"; cat "$tmp/$name.log"
  return 1
}

up=""
for _ in 1 2 3; do
  exporter_port=$(free_port) && prometheus_port=$(free_port) || break
  start node_exporter "$exporter_port" prometheus-node-exporter --web.listen-address="127.0.0.1:$exporter_port" \
    --collector.disable-defaults --collector.textfile --collector.textfile.directory="$textfile" || continue
  cat >"$tmp/prometheus.yml" <<CONFIG
global:
  scrape_interval: 1s
  evaluation_interval: 1s
scrape_configs:
  - job_name: cabinets
    static_configs:
      - targets: ["127.0.0.1:$exporter_port"]
        labels:
          instance: wine-cabinet
CONFIG
  start prometheus "$prometheus_port" prometheus --config.file="$tmp/prometheus.yml" \
    --storage.tsdb.path="$tmp/data" --web.listen-address="127.0.0.1:$prometheus_port" && { up=yes; break; }
done
[ -n "$up" ] || { echo "FAIL: could not start node_exporter and Prometheus"; exit 1; }
echo "node_exporter on 127.0.0.1:$exporter_port reads $textfile; Prometheus on 127.0.0.1:$prometheus_port"

failures=0
# In the background, waited for: a stop (ctest's time-out) runs the traps at
# once, which end the servers; the runner ends its Wine processes itself.
QOVA_TEXTFILE_DIR=$textfile QOVA_PROMETHEUS_PORT=$prometheus_port setsid "$@" --gtest_filter='Prometheus.*' &
runner=$!
pids+=("$runner")
wait "$runner" || failures=$((failures + 1))
runner=""

# qova.prom during play (the Wine test's copy) and after the end.
for file in "$tmp/running.txt" "$textfile/qova.prom"; do
  if [ ! -f "$file" ]; then
    echo "FAIL: no $file"; failures=$((failures + 1)); continue
  fi
  problems=$(promtool check metrics <"$file" 2>&1)
  rc=$?
  if [ "$rc" != 0 ] || [ -n "$problems" ]; then
    echo "FAIL: promtool check metrics finds in $file (exit $rc):"; echo "$problems"; failures=$((failures + 1))
  else
    echo "promtool check metrics: nothing wrong with $(basename "$file")"
  fi
done
[ "$failures" = 0 ] || { echo "node_exporter's log:"; tail -20 "$tmp/node_exporter.log"; exit 1; }
