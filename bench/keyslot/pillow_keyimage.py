#!/usr/bin/python3
"""The same key images as bench_keyimage, composed and encoded with Pillow.

Usage: pillow_keyimage.py <font file> <title px> <icon.png> <noise.png>
                          <page-icon-folder> <runs> <side:angle,...>

Per key, as the application's key slot does it when its title changes: the
decoded icon scaled to the key size (kept between images, as the application
keeps it), the title in the same font at the same pixel size near the bottom,
outlined one pixel each side in the inverse colour, the on-screen preview with
rounded corners of radius 15 (the corner mask made once per size, as the
application keeps it), the picture turned as the model wants it (angle
clockwise), then JPEG at the highest step of the ladder 100, 96, ... 0 that
fits in 9000 bytes, searched exactly as the application does, with the same
memory of where the key's last image ended.
Driven by bench_keyimage through its standard input, so that both sides
take turns in blocks and a machine whose load changes during the run slows
both alike: "ready" once the keys are made and warm, then for each line
"key <side> <count>" (that many images of that key) or "page <rounds>" (that
many refreshes of the page of 15 keys) the samples are kept and "ok" is
printed; after "end", the noise key is timed and one JSON object of medians
in milliseconds is printed.
"""
import io
import json
import os
import statistics
import sys
import time

from PIL import Image, ImageDraw, ImageFont

LIMIT = 9000
STEP = 4
TOP = 100
RADIUS = 15


ENCODES = [0]


def encode(image, quality):
    ENCODES[0] += 1
    out = io.BytesIO()
    image.save(out, "JPEG", quality=max(quality, 1))
    return out.getvalue()


class LadderMemory:
    def __init__(self):
        self.size = None
        self.quality = TOP
        self.bytes = 0
        self.bytes_above = 0


def step_at_or_below(quality):
    if quality >= TOP:
        return TOP
    if quality <= 0:
        return 0
    return quality - quality % STEP


def ladder(image, memory):
    """The application's search: from the remembered step, the step above
    first, then halving; the step up is skipped when the last image was too
    large there and this one is not much smaller."""
    remembered = memory.size == image.size
    quality = step_at_or_below(memory.quality) if remembered else TOP
    data = encode(image, quality)
    low, high = 0, TOP
    best, best_quality, above = None, -1, 0
    if len(data) <= LIMIT:
        best, best_quality, low = data, quality, quality + STEP
        if (remembered and memory.quality == quality and memory.bytes > 0
                and memory.bytes_above > LIMIT and low <= high
                and len(data) * 10 >= memory.bytes * 9
                and len(data) * memory.bytes_above / memory.bytes > LIMIT):
            return best
    else:
        above, high = len(data), quality - STEP
    if best_quality >= 0 and low <= high:
        data = encode(image, low)
        if len(data) <= LIMIT:
            best, best_quality, low = data, low, low + STEP
        else:
            above, high = len(data), low - STEP
    while low <= high:
        middle = step_at_or_below(low + ((high - low) // STEP // 2) * STEP)
        data = encode(image, middle)
        if len(data) <= LIMIT:
            best, best_quality, low = data, middle, middle + STEP
        else:
            above, high = len(data), middle - STEP
    memory.size = image.size
    memory.quality = best_quality
    memory.bytes = len(best)
    memory.bytes_above = above if best_quality < TOP and high == best_quality else 0
    return best


def corner_mask(side):
    # Antialiased: drawn four times larger and reduced.
    big = Image.new("L", (side * 4, side * 4), 0)
    ImageDraw.Draw(big).rounded_rectangle((0, 0, side * 4 - 1, side * 4 - 1), RADIUS * 4,
                                          fill=255)
    return big.resize((side, side), Image.BOX)


TURNS = {0: None, 90: Image.Transpose.ROTATE_270, 180: Image.Transpose.ROTATE_180,
         270: Image.Transpose.ROTATE_90}


class Key:
    def __init__(self, icon, side, font, angle=0):
        self.base = icon.convert("RGB").resize((side, side), Image.BICUBIC)
        self.font = font
        self.mask = corner_mask(side)
        self.turn = TURNS[angle]
        self.memory = LadderMemory()
        ascent, descent = font.getmetrics()
        height = ascent + descent
        baseline = side - height // 4 + height // 6
        over = baseline + descent + 1 - side
        self.baseline = baseline - max(over, 0)

    def compose(self, title):
        image = self.base.copy()
        draw = ImageDraw.Draw(image)
        size = image.size[0]
        draw.text((size / 2, self.baseline), title, font=self.font, fill=(255, 255, 255),
                  stroke_width=1, stroke_fill=(0, 0, 0), anchor="ms")
        preview = image.copy()
        preview.putalpha(self.mask)
        oriented = image.transpose(self.turn) if self.turn is not None else image
        return preview, ladder(oriented, self.memory)


def median_ms(samples):
    return statistics.median(samples) * 1000.0


COUNTER = [0]


def new_title(prefix=""):
    """As the benchmark's titles: a number, or a word and a number."""
    COUNTER[0] += 1
    return "%s %d" % (prefix, COUNTER[0]) if prefix else "%d" % COUNTER[0]


CPU = [0.0]


def time_key(key, runs, prefix=""):
    """Median wall time in ms; the median CPU time is left in CPU[0]."""
    samples, cpu = key_samples(key, runs, prefix)
    CPU[0] = median_ms(cpu)
    return median_ms(samples)


def key_samples(key, runs, prefix=""):
    """Wall and CPU seconds of each of runs images, each with a new title."""
    samples = []
    cpu = []
    for i in range(runs):
        title = new_title(prefix)
        cpu_start = time.thread_time()
        start = time.perf_counter()
        key.compose(title)
        samples.append(time.perf_counter() - start)
        cpu.append(time.thread_time() - cpu_start)
    return samples, cpu


def main():
    font_path, title_px, icon_path, noise_path, page_folder, runs, sizes = sys.argv[1:8]
    runs = int(runs)
    font = ImageFont.truetype(font_path, int(title_px))
    icon = Image.open(icon_path)
    icon.load()
    result = {"keys": {}, "keysCpu": {}, "encodesPerImage": {}}

    keys = {}
    samples = {}
    for entry in sizes.split(","):
        side, angle = (int(value) for value in entry.split(":"))
        keys[side] = Key(icon, side, font, angle)
        time_key(keys[side], 50)
        samples[side] = ([], [], [0, 0])  # wall, CPU, [encodes, images]

    icons = sorted(os.listdir(page_folder))
    page = [Key(Image.open(os.path.join(page_folder, name)), 100, font) for name in icons]
    for k in page:
        k.compose(new_title("Key"))
    page_samples = []
    page_cpu = []
    print("ready", flush=True)

    for line in sys.stdin:
        words = line.split()
        if not words or words[0] == "end":
            break
        if words[0] == "key":
            side, count = int(words[1]), int(words[2])
            ENCODES[0] = 0
            wall, cpu = key_samples(keys[side], count)
            samples[side][0].extend(wall)
            samples[side][1].extend(cpu)
            samples[side][2][0] += ENCODES[0]
            samples[side][2][1] += count
        elif words[0] == "page":
            for i in range(int(words[1])):
                cpu_start = time.thread_time()
                start = time.perf_counter()
                for k in page:
                    k.compose(new_title("Key"))
                page_samples.append(time.perf_counter() - start)
                page_cpu.append(time.thread_time() - cpu_start)
        print("ok", flush=True)

    for side, (wall, cpu, count) in samples.items():
        if wall:
            result["keys"][str(side)] = median_ms(wall)
            result["keysCpu"][str(side)] = median_ms(cpu)
            result["encodesPerImage"][str(side)] = count[0] / count[1]
    if page_samples:
        result["page15"] = median_ms(page_samples)
        result["page15Cpu"] = median_ms(page_cpu)

    noise = Key(Image.open(noise_path), 126, font)
    time_key(noise, 10, "Noise")
    ENCODES[0] = 0
    result["noiseKey126FromMemory"] = time_key(noise, max(1, runs // 4), "Noise")
    result["noiseEncodesPerImage"] = ENCODES[0] / max(1, runs // 4)
    wall = []
    for i in range(max(1, runs // 4)):
        noise.memory = LadderMemory()  # the whole ladder each time
        start = time.perf_counter()
        noise.compose(new_title("Noise"))
        wall.append(time.perf_counter() - start)
    result["noiseKey126FullLadder"] = median_ms(wall)
    print(json.dumps(result), flush=True)


if __name__ == "__main__":
    main()
