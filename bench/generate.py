#!/usr/bin/env python3
"""Writes a benchmark input to standard output: CYCLES cycles whose B and K
are drawn, from a fixed seed, from the whole 32-bit signed range; every
continue reply is 1 but the last, which is 0.

usage: generate.py CYCLES [SEED]"""
import random
import sys


def main():
    cycles = int(sys.argv[1])
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 20261215)
    lines = []
    for i in range(cycles):
        b = rng.getrandbits(32) - (1 << 31)
        k = rng.getrandbits(32) - (1 << 31)
        lines.append(f"{b} {k} {0 if i == cycles - 1 else 1}\n")
    sys.stdout.write("".join(lines))


if __name__ == "__main__":
    main()
