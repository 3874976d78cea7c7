#!/bin/sh
# /init of the drivers guest: a busybox root in memory, Debian's kernel and its modules, the
# project's programs in /opt/trelvin2. It loads the USB serial stack, then serves commands on its
# console (ttyS0): each line from the host is a base64-encoded shell script; its output comes back
# between "@@out" and "@@status N". An empty line, the end of input or a quiet console ends the
# guest (poweroff), so a host that dies never leaves it running.
export PATH=/opt/trelvin2:/bin:/sbin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /tmp /var/lock /run
mount -t tmpfs tmp /tmp
# Kernel messages would mix into the command output on the console.
echo 1 > /proc/sys/kernel/printk

# The FTDI adapter: the host controller, then the USB serial core, then its driver, in this order.
for module in usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio; do
  insmod /lib/modules/$module.ko || echo "@@insmod $module failed"
done

stty -F /dev/ttyS0 -echo -icanon min 1 time 0 2>/dev/null || stty -echo
# Idle limit: the host sends its commands one after another; this long without one, it is gone.
idle_s=${TRELVIN2_GUEST_IDLE_S:-120}
echo "@@ready"
while read -r -t "$idle_s" line; do
  [ -z "$line" ] && break
  echo "$line" | base64 -d > /tmp/command.sh 2>/dev/null
  sh /tmp/command.sh > /tmp/command.out 2>&1 < /dev/null
  status=$?
  echo "@@out"
  cat /tmp/command.out
  echo "@@status $status"
done
echo "@@poweroff"
poweroff -f
