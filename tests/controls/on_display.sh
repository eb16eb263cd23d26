#!/bin/sh
# Runs a test program on a private virtual display (24-bit colour).
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
