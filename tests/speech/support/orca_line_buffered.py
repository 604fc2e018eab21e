#!/usr/bin/python3
# Runs Orca (/usr/bin/orca, with the arguments given) on the tests' own
# desktop, with two changes to its launcher:
# - its debug file written a line at a time: Orca opens it block-buffered,
#   so its last lines would come late or be lost when it is stopped, and
#   the tests read what it said while it runs;
# - no refusal to start when another Orca of the same user runs anywhere on
#   the machine (Orca looks for one by name): each desktop here has its own
#   display, D-Bus session and AT-SPI bus, so two runs of the tests at once
#   do not meet.
import builtins
import runpy
import sys

debug_file = sys.argv[sys.argv.index('--debug-file') + 1]
plain_open = builtins.open


def line_buffered_open(file, mode='r', *args, **kwargs):
    if file == debug_file and 'w' in mode:
        return plain_open(file, mode, buffering=1, encoding='utf-8')
    return plain_open(file, mode, *args, **kwargs)


builtins.open = line_buffered_open
sys.argv[0] = '/usr/bin/orca'
launcher = runpy.run_path('/usr/bin/orca', run_name='orca_launcher')
launcher['otherOrcas'] = lambda: []
sys.exit(launcher['main']())
