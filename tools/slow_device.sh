#!/bin/bash
# Mounts a modelled slow device at a folder, for trying the window on it by hand
# (as root): a USB stick (ext4, or exFAT through exfat-fuse) or a cold share (a
# folder of photos read through the layer); and takes it all down again.
#   tools/slow_device.sh ext4|exfat FOLDER [--write-mbps N] [--flush-ms N] [--size MB] [--owner USER]
#   tools/slow_device.sh share FOLDER --from PHOTOS [--read-ms N] [--request-ms N] [--cache-s N]
#                                   [--serial-dirops] [--owner USER]
#   tools/slow_device.sh counters     # what the device has been asked so far
#   tools/slow_device.sh fault LINE   # e.g. "hold read", "release", "bad-sectors 40", "enospc", "exit"
#   tools/slow_device.sh drop         # sync and drop the page cache: the next read is cold
#   tools/slow_device.sh stop
# Defaults: 20 MB/s, 30 ms per flush, 5 ms per read, a stick of 1024 MB. A share
# given --request-ms charges each request (lookup, getattr, open, listing, read...)
# a round trip, reads included unless --read-ms is given too. The
# layer is build/bench/ordalis-slow-device, or $ORDALIS_SLOW_DEVICE; each write,
# flush, hold and fault it meets is logged, timed, in /run/ordalis-slow-device/requests.log.
# The faults (ordalis-slow-device --help) stay until "fault clear" or stop; the
# stick's image is the layer's file /stick.img, a share's photos its /NAME.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
layer_program=${ORDALIS_SLOW_DEVICE:-$here/build/bench/ordalis-slow-device}
state=/run/ordalis-slow-device

usage() { sed -n '5,19s/^# \{0,1\}//p' "$0"; exit 2; }
fail() { echo "slow_device.sh: $*" >&2; exit 1; }

stop() {
  [ -d "$state" ] || { echo "no modelled device is mounted"; return 0; }
  local at loop
  # A held request let go first: an unmount would wait for it for ever.
  echo clear 2>/dev/null >"$state/layer/.slow-device-faults" || true
  at=$(cat "$state/at" 2>/dev/null || true)
  loop=$(cat "$state/loop" 2>/dev/null || true)
  if [ -n "$at" ] && mountpoint -q "$at"; then umount "$at" || umount -l "$at"; fi
  if [ -n "$loop" ]; then
    # exfat-fuse lets the device go a little after its unmount.
    for _ in $(seq 50); do losetup "$loop" >/dev/null 2>&1 || break; losetup -d "$loop" 2>/dev/null || true; sleep 0.1; done
  fi
  if mountpoint -q "$state/layer"; then fusermount3 -u "$state/layer" || umount -l "$state/layer"; fi
  if [ -f "$state/pid" ]; then
    local pid; pid=$(cat "$state/pid")
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null || true
  fi
  if mountpoint -q "$state/backing"; then umount "$state/backing" || umount -l "$state/backing"; fi
  rm -rf "$state"
  echo "stopped${at:+: $at is unmounted}"
}

[ $# -ge 1 ] || usage
kind=$1
shift
case $kind in
  stop) stop; exit 0 ;;
  counters) [ -d "$state" ] || fail "no modelled device is mounted"; cat "$state/layer/.slow-device-stats"; exit 0 ;;
  fault)
    [ -d "$state" ] || fail "no modelled device is mounted"
    [ $# -ge 1 ] || usage
    echo "$*" >"$state/layer/.slow-device-faults" || fail "the layer refused: $*"
    exit 0 ;;
  drop) sync; echo 3 > /proc/sys/vm/drop_caches; echo "page cache dropped"; exit 0 ;;
  ext4|exfat|share) ;;
  -h|--help) usage ;;
  *) usage ;;
esac
[ $# -ge 1 ] || usage
at=$(realpath -m "$1")
shift
write_mbps=20 flush_ms=30 read_ms="" request_ms=0 cache_s=0 dirops="" size=1024 from="" owner=${SUDO_USER:-}
while [ $# -gt 0 ]; do
  case $1 in
    --write-mbps) write_mbps=$2; shift 2 ;;
    --flush-ms) flush_ms=$2; shift 2 ;;
    --read-ms) read_ms=$2; shift 2 ;;
    --request-ms) request_ms=$2; shift 2 ;;
    --cache-s) cache_s=$2; shift 2 ;;
    --serial-dirops) dirops=--serial-dirops; shift ;;
    --size) size=$2; shift 2 ;;
    --from) from=$(realpath "$2"); shift 2 ;;
    --owner) owner=$2; shift 2 ;;
    *) usage ;;
  esac
done
[ "$(id -u)" = 0 ] || fail "needs root (FUSE, a loop device, mounts)"
[ -x "$layer_program" ] || fail "no layer at $layer_program: build the target ordalis-slow-device"
[ ! -d "$state" ] || fail "a modelled device is already mounted at $(cat "$state/at"): tools/slow_device.sh stop"
[ "$kind" != share ] || [ -d "$from" ] || fail "a share needs --from PHOTOS, a folder"
# A read costs 5 ms unless the share charges every request its round trip.
if [ -z "$read_ms" ]; then
  if [ "$request_ms" = 0 ]; then read_ms=5; else read_ms=$request_ms; fi
fi
if [ -d "$at" ] && [ -n "$(ls -A "$at")" ]; then fail "$at is not empty"; fi

# Whatever fails from here takes down what was mounted so far.
trap 'echo "slow_device.sh: failed; taking it down" >&2; stop >/dev/null' ERR
mkdir -p "$state/backing" "$state/layer" "$at"
echo "$at" > "$state/at"
# The backing folder is held in memory, so that a cold read costs the model's
# latency and not the disk's.
mount -t tmpfs -o mode=0755 ordalis-device "$state/backing"
if [ "$kind" = share ]; then
  cp -a "$from/." "$state/backing/"
  [ -z "$owner" ] || chown -R "$owner:" "$state/backing"
  write_mbps=0 flush_ms=0
else
  read_ms=0 request_ms=0
  truncate -s "${size}M" "$state/backing/stick.img"
  if [ "$kind" = ext4 ]; then
    mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$state/backing/stick.img"
  else
    mkfs.exfat "$state/backing/stick.img" >/dev/null
  fi
fi
"$layer_program" "$state/backing" "$state/layer" -o allow_other,default_permissions \
  --write-mbps="$write_mbps" --flush-ms="$flush_ms" --request-ms="$request_ms" --read-ms="$read_ms" \
  --cache-s="$cache_s" $dirops --log="$state/requests.log" \
  -f >"$state/layer.log" 2>&1 &
echo $! > "$state/pid"
for _ in $(seq 100); do [ -e "$state/layer/.slow-device-stats" ] && break; sleep 0.1; done
[ -e "$state/layer/.slow-device-stats" ] || { cat "$state/layer.log" >&2; false; }
renice -n -15 -p "$(cat "$state/pid")" >/dev/null

if [ "$kind" = share ]; then
  mount --bind "$state/layer" "$at"
else
  loop=$(losetup --find --show --direct-io=on "$state/layer/stick.img")
  echo "$loop" > "$state/loop"
  if [ "$kind" = ext4 ]; then
    mount "$loop" "$at"
    [ -z "$owner" ] || chown "$owner:" "$at"
  else
    uid=0 gid=0
    [ -z "$owner" ] || { uid=$(id -u "$owner"); gid=$(id -g "$owner"); }
    mount.exfat-fuse -o "uid=$uid,gid=$gid" "$loop" "$at"
  fi
fi
trap - ERR
case $kind in
  share) echo "a cold share of $from at $at: $read_ms ms a read, $request_ms ms each other request," \
    "names and attributes kept ${cache_s} s${dirops:+, lookups one at a time}; tools/slow_device.sh drop before each try" ;;
  *) echo "a $kind stick of $size MB at $at: $write_mbps MB/s, $flush_ms ms a flush" ;;
esac
echo "counters: tools/slow_device.sh counters; faults: tools/slow_device.sh fault LINE; take it down: tools/slow_device.sh stop"
