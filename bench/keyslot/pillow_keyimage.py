#!/usr/bin/python3
"""The same key images as bench_keyimage, composed and encoded with Pillow.

Usage: pillow_keyimage.py <font.ttf> <icon.png> <noise.png> <page-icon-folder> <runs>

Per key: the decoded icon scaled to the key size (kept between runs, as the
application keeps it), a title of 12 points (16 px) outlined in the inverse
colour, then JPEG at the highest quality of the ladder 100, 96, ... 0 that fits
in 9000 bytes, starting from the quality the key's last image ended at.
Prints one JSON object of medians in milliseconds.
"""
import io
import json
import os
import statistics
import sys
import time

from PIL import Image, ImageDraw, ImageFont

LIMIT = 9000


def ladder(image, hint):
    def encode(quality):
        out = io.BytesIO()
        image.save(out, "JPEG", quality=max(quality, 1))
        return out.getvalue()

    quality = hint
    data = encode(quality)
    if len(data) <= LIMIT:
        while quality < 100:
            better = encode(quality + 4)
            if len(better) > LIMIT:
                break
            quality += 4
            data = better
    else:
        while quality > 0 and len(data) > LIMIT:
            quality -= 4
            data = encode(quality)
    return data, quality


class Key:
    def __init__(self, icon, size, font):
        self.base = icon.convert("RGB").resize((size, size), Image.BICUBIC)
        self.font = font
        self.hint = 100

    def compose(self, title):
        image = self.base.copy()
        draw = ImageDraw.Draw(image)
        w = draw.textlength(title, font=self.font)
        size = image.size[0]
        draw.text(((size - w) / 2, size - 22), title, font=self.font, fill=(255, 255, 255),
                  stroke_width=1, stroke_fill=(0, 0, 0))
        data, self.hint = ladder(image, self.hint)
        return data


def median_ms(samples):
    return statistics.median(samples) * 1000.0


def main():
    font_path, icon_path, noise_path, page_folder, runs = sys.argv[1:6]
    runs = int(runs)
    font = ImageFont.truetype(font_path, 16)
    result = {}

    key = Key(Image.open(icon_path), 100, font)
    samples = []
    for i in range(runs):
        start = time.perf_counter()
        key.compose("Title %d" % i)
        samples.append(time.perf_counter() - start)
    result["titledKey100"] = median_ms(samples)

    noise = Key(Image.open(noise_path), 126, font)
    samples = []
    for i in range(runs):
        noise.hint = 100  # the whole ladder each time
        start = time.perf_counter()
        noise.compose("Noise %d" % i)
        samples.append(time.perf_counter() - start)
    result["noiseKey126FullLadder"] = median_ms(samples)

    icons = sorted(os.listdir(page_folder))
    page = [Key(Image.open(os.path.join(page_folder, name)), 100, font) for name in icons]
    samples = []
    for i in range(max(1, runs // 10)):
        start = time.perf_counter()
        for n, k in enumerate(page):
            k.compose("Key %d/%d" % (n, i))
        samples.append(time.perf_counter() - start)
    result["page15"] = median_ms(samples)
    print(json.dumps(result))


if __name__ == "__main__":
    main()
