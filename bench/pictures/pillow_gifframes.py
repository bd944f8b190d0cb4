#!/usr/bin/env python3
"""Decodes a GIF into its fully composited frames with Pillow, as the
application's decoder does (every frame a picture of its own, in RGB), and
prints the median time of one decoding in milliseconds.

    pillow_gifframes.py FILE RUNS
"""
import sys
import time

from PIL import Image, ImageSequence


def decode(path):
    with Image.open(path) as image:
        return [frame.convert("RGB") for frame in ImageSequence.Iterator(image)]


def main():
    path, runs = sys.argv[1], int(sys.argv[2])
    frames = len(decode(path))
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        decode(path)
        times.append((time.perf_counter() - start) * 1000)
    times.sort()
    print(f"{times[len(times) // 2]:.4f} {frames}")


if __name__ == "__main__":
    main()
