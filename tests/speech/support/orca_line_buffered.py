#!/usr/bin/python3
# Runs Orca (/usr/bin/orca, with the arguments given) with its debug file
# written a line at a time. Orca opens the file block-buffered, so its last
# lines would come late or be lost when it is stopped; the tests read what
# it said while it runs.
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
runpy.run_path('/usr/bin/orca', run_name='__main__')
