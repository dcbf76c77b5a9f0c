#!/bin/sh
echo "tool from the DOS path: $*"
