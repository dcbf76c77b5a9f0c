#!/bin/sh
echo "README $1"
