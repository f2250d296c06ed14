#!/usr/bin/env python3
"""Writes a seed corpus for fuzz_rtfreader: the fixture files and the RTF literals of the
reader's test tables.  Usage: fuzz/seeds.py OUTPUT_DIR"""
import pathlib
import re
import shutil
import sys

root = pathlib.Path(__file__).resolve().parent.parent
out = pathlib.Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)

for f in sorted((root / 'tests/richtext/data').glob('*.rtf')):
    shutil.copy(f, out / f.name)

source = (root / 'tests/richtext/tst_rtfreader.cpp').read_text(encoding='utf-8')
literal = r'"(?:[^"\\]|\\.)*"'
count = 0
for m in re.finditer(r'QByteArray\(\s*((?:%s\s*)+)[,)]' % literal, source):
    parts = re.findall(literal, m.group(1))
    text = ''.join(p[1:-1] for p in parts)
    data = text.encode('latin-1', 'backslashreplace').decode('unicode_escape').encode('latin-1')
    if data.startswith(b'{\\rtf'):
        count += 1
        (out / ('test-%03d.rtf' % count)).write_bytes(data)
print('%d test rows and the fixtures written to %s' % (count, out))
