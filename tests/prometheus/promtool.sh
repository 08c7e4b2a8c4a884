#!/bin/sh
# Prometheus's promtool, or a failure that says where it comes from.
command -v promtool >/dev/null || { echo "promtool is missing: run scripts/deps.sh" >&2; exit 1; }
exec promtool "$@"
