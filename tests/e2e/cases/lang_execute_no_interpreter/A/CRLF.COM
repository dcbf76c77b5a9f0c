#!/bin/sh
echo CRLF
