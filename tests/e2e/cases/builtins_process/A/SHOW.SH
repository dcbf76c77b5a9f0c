#!/bin/sh
echo "show: $1 in $(basename "$PWD") DVWERT=$DVWERT"
read x && echo "read: $x" || echo "stdin empty"
exit 4
