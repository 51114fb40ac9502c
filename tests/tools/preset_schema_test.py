#!/usr/bin/env python3
"""Exports preset files with ktvctl and validates the JSON against the repository's schema.

usage: preset_schema_test.py SCHEMA KTVCTL FILE...

Files of random bytes of every kind are exported and validated too: their exports carry the raw
codes, spare bytes and name bytes that the examples never need.

Documents the schema must refuse (a gain or an output delay out of range without its raw code)
prove that the schema checks values, not only shapes.
"""
import json
import os
import random
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    sys.exit("preset_schema_test: python3-jsonschema is missing (scripts/setup installs it)")


def main():
    schema_path, ktvctl, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failures = 0
    scratch = tempfile.TemporaryDirectory()
    rng = random.Random(11)
    for ext, size in ((".DataFile", 1072), (".ALLDataFile", 10720), (".EffFile", 112), (".ALLEffFile", 2240)):
        path = os.path.join(scratch.name, "random" + ext)
        with open(path, "wb") as f:
            f.write(bytes(rng.randrange(256) for _ in range(size)))
        files.append(path)
    for path in files:
        out = subprocess.run([ktvctl, "export", path], capture_output=True, check=True).stdout
        doc = json.loads(out)
        errors = sorted(validator.iter_errors(doc), key=lambda e: list(e.absolute_path))
        for e in errors[:5]:
            print(f"{path}: /{'/'.join(map(str, e.absolute_path))}: {e.message}")
        failures += bool(errors)
        print(f"{path}: {'invalid' if errors else 'valid'}")

    doc = json.loads(subprocess.run([ktvctl, "export", files[0]], capture_output=True, check=True).stdout)
    program = doc["programs"][0] if "programs" in doc else doc
    program["mic"]["bands"][0]["gain_db"] = 99
    if validator.is_valid(doc):
        print("a gain of 99 dB passed the schema")
        failures += 1

    # The output panel's longest delay is 60 ms; beyond it a value needs its raw code.
    for delay, valid in ((60, True), (59.5, False), (61, False)):
        program["mic"]["bands"][0]["gain_db"] = 0
        program["outputs"][0]["delay_ms"] = delay
        if validator.is_valid(doc) != valid:
            print(f"an output delay of {delay} ms {'failed' if valid else 'passed'} the schema")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
