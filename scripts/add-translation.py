#!/usr/bin/env python3
"""Adds or replaces one translation key in the language tables.

    scripts/add-translation.py KEY en="Text" zh_CN="文本" [de=... ...]

Languages not named keep what they have (or lack the key: the caller's
default text is then shown). Keys are kept sorted, one per line, so that
changes from different branches rarely touch the same lines.
"""
import json, os, sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'JsonLanguage')
BOM = {'es', 'fr'}  # these two tables begin with a UTF-8 byte order mark


def load(code):
    path = os.path.join(root, code + '.json')
    with open(path, encoding='utf-8-sig') as f:
        return path, json.load(f)


def save(code, path, table):
    text = json.dumps(dict(sorted(table.items())), ensure_ascii=False, indent=4) + '\n'
    with open(path, 'w', encoding='utf-8-sig' if code in BOM else 'utf-8') as f:
        f.write(text)


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    key = argv[1]
    for item in argv[2:]:
        code, _, text = item.partition('=')
        path, table = load(code)
        table[key] = text
        save(code, path, table)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
