#!/bin/sh
# Runs a test program on a private virtual display (24-bit colour, large enough for dialogs).
# The search for a free display starts at this script's process id, so that test programs
# started side by side do not race for the same display number.
exec xvfb-run -n $(( $$ % 30000 + 1000 )) -a -s "-screen 0 1280x1024x24" "$@"
