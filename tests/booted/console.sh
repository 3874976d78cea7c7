#!/bin/bash
# The booted guest's command console on ttyS0, run by trelvin2-test-console.service once the
# system is up. It speaks the drivers guest's protocol (tests/drivers/guest_init.sh): each line
# from the host is a base64-encoded shell script, run as root; its output comes back between
# "@@out" and "@@status N". Before that, "@@state S" tells what systemd says of the boot, then
# "@@ready". An empty line, the end of input or a quiet console power the guest off.
exec </dev/ttyS0 >/dev/ttyS0 2>&1
# Kernel messages would mix into the command output on the console.
echo 1 >/proc/sys/kernel/printk
stty -echo -icanon min 1 time 0
# This unit is started after multi-user.target: the wait ends once every other job is done.
echo "@@state $(systemctl is-system-running --wait)"
echo "@@ready"
idle_s=${TRELVIN2_GUEST_IDLE_S:-300}
while read -r -t "$idle_s" line; do
  [ -z "$line" ] && break
  echo "$line" | base64 -d >/tmp/command.sh 2>/dev/null
  sh /tmp/command.sh >/tmp/command.out 2>&1 </dev/null
  status=$?
  echo "@@out"
  cat /tmp/command.out
  echo "@@status $status"
done
echo "@@poweroff"
systemctl poweroff
