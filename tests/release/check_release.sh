#!/usr/bin/env bash
# check_release.sh ZIP VERSION OBJDUMP SOURCES: the release holds exactly
# README.txt, qova.exe + Settings.exe twice: for 64-bit Windows (PE32+) in
# 64-bit/ and for 32-bit Windows (PE32) in 32-bit/, each program with a
# version resource of VERSION, and the fleet's Prometheus files in
# prometheus/, as they are in SOURCES/packaging/prometheus. Every failure is
# listed before the exit.
set -u
zip=$1 version=$2 objdump=$3 sources=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -f "$zip" ] || { echo "FAIL: no release at $zip (scripts/release.sh makes it)"; exit 1; }
command -v exiftool >/dev/null || { echo "FAIL: exiftool is missing (scripts/deps.sh installs it)"; exit 1; }

top=qova-$version
want=$(printf '%s\n' "$top/README.txt" "$top/64-bit/qova.exe" "$top/64-bit/Settings.exe" \
  "$top/32-bit/qova.exe" "$top/32-bit/Settings.exe" \
  "$top/prometheus/prometheus-example.yml" "$top/prometheus/qova-alerts.yml" | LC_ALL=C sort)
got=$(cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)
[ "$got" = "$want" ] || fail "$zip holds:"$'\n'"$got"$'\n'"instead of:"$'\n'"$want"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && cmake -E tar xf "$zip") || { echo "FAIL: cannot unpack $zip"; exit 1; }

# folder, program, PE kind
while read -r folder name kind; do
  exe=$tmp/$top/$folder/$name
  [ -f "$exe" ] || continue
  magic=$("$objdump" -p "$exe" | awk '$1 == "Magic" { print $3 }')
  [ "$magic" = "($kind)" ] || fail "$folder/$name is ${magic:-not a PE program}, not ($kind)"
  info=$(exiftool -S -FileVersionNumber -ProductVersionNumber -FileVersion -ProductVersion \
    -ProductName -FileDescription -OriginalFileName "$exe")
  field() { sed -n "s/^$1: //p" <<<"$info"; }
  for tag in FileVersionNumber ProductVersionNumber; do
    [ "$(field $tag)" = "$version.0" ] || fail "$folder/$name: $tag is '$(field $tag)', not $version.0"
  done
  for tag in FileVersion ProductVersion; do
    [ "$(field $tag)" = "$version" ] || fail "$folder/$name: $tag is '$(field $tag)', not $version"
  done
  [ "$(field ProductName)" = qova ] || fail "$folder/$name: ProductName is '$(field ProductName)', not qova"
  [ -n "$(field FileDescription)" ] || fail "$folder/$name has no FileDescription"
  [ "$(field OriginalFileName)" = "$name" ] || fail "$folder/$name: OriginalFileName is '$(field OriginalFileName)'"
done <<'CASES'
64-bit qova.exe PE32+
64-bit Settings.exe PE32+
32-bit qova.exe PE32
32-bit Settings.exe PE32
CASES

for file in prometheus-example.yml qova-alerts.yml; do
  [ -f "$tmp/$top/prometheus/$file" ] || continue
  cmp -s "$tmp/$top/prometheus/$file" "$sources/packaging/prometheus/$file" ||
    fail "prometheus/$file is not the project's packaging/prometheus/$file"
done

readme=$tmp/$top/README.txt
if [ -f "$readme" ]; then
  # Notepad on older Windows shows a file without carriage returns as one line.
  [ "$(grep -c $'\r$' "$readme")" = "$(wc -l <"$readme")" ] || fail "README.txt has lines without Windows line ends"
  for word in "qova $version" 64-bit 32-bit brambleton.exe Settings.exe qova.cfg BrambletonFP.exe HIScore.dat \
    qova.prom windows_exporter 'Program Files\windows_exporter\textfile_inputs' qova-alerts.yml; do
    grep -qF "$word" "$readme" || fail "README.txt does not mention $word"
  done
fi

[ "$failures" = 0 ] || exit 1
echo "$zip: README.txt, 64-bit and 32-bit qova.exe and Settings.exe, version $version, the Prometheus files"
