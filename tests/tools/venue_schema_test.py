#!/usr/bin/env python3
"""Checks schemas/venue.schema.json against what ktvctl itself accepts.

usage: venue_schema_test.py SCHEMA KTVCTL

Every document is validated with the schema and given to `ktvctl venue status` on a port that
does not exist: a document the schema accepts must get past ktvctl's own check (exit status 3,
the port), one it refuses must be refused by ktvctl as a bad file (exit status 1), nothing sent.
"""
import json
import os
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    sys.exit("venue_schema_test: python3-jsonschema is missing (scripts/setup installs it)")

NO_PORT = "/dev/ttyKTV-none"


def room(**fields):
    r = {"name": "Room 1", "port": NO_PORT, "id": 1}
    r.update(fields)
    return {k: v for k, v in r.items() if v is not None}


def venue(*rooms, **fields):
    doc = {"format": "ktv-venue", "version": 1, "name": "Hall", "rooms": list(rooms)}
    doc.update(fields)
    return doc


GOOD = [
    venue(room()),
    venue(room(name="包厢 1", area="二楼", notes="by the stairs\n\tleft", reference={"file": "ref.DataFile"}),
          room(name="Room 2", id=2, frame_port=7301, reference={"room": "包厢 1"}), backup_dir="saved/venue"),
    venue(room(port="tcp://127.0.0.1:1", reference={"file": "refs/all.ALLDataFile"})),
    venue(room(name="x" * 200, reference={"file": "fx.ALLEffFile"})),
]
BAD = [
    venue(),
    venue(room(id=0)),
    venue(room(id=251)),
    venue(room(id="1")),
    venue(room(name="")),
    venue(room(name="A\u001b[31m")),
    venue(room(name="x" * 201)),
    venue(room(port=None)),
    venue(room(colour="red")),
    venue(room(frame_port=0)),
    venue(room(frame_port=65536)),
    venue(room(frame_port="7301")),
    venue(room(reference={"file": "../ref.DataFile"})),
    venue(room(reference={"file": "/etc/ref.DataFile"})),
    venue(room(reference={"file": "ref.EffFile"})),
    venue(room(reference={"file": "ref.DataFile", "room": "Room 1"})),
    venue(room(notes="bell\u0007")),
    venue(room(), backup_dir="../elsewhere"),
    dict(venue(room()), format="other"),
    dict(venue(room()), version=2),
    dict(venue(room()), extra=1),
]


def main():
    schema_path, ktvctl = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        os.makedirs(os.path.join(folder, "refs"))
        for name, size in (("ref.DataFile", 1072), ("refs/all.ALLDataFile", 10720), ("fx.ALLEffFile", 2240)):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(bytes(size))
        path = os.path.join(folder, "venue.json")
        for expect_valid, docs in ((True, GOOD), (False, BAD)):
            for doc in docs:
                with open(path, "w", encoding="utf-8") as f:
                    json.dump(doc, f, ensure_ascii=False)
                valid = validator.is_valid(doc)
                run = subprocess.run([ktvctl, "venue", "status", path, "--lang", "en", "--timeout-scale", "0.1"],
                                     capture_output=True, text=True)
                accepted = run.returncode == 3
                if valid != expect_valid or accepted != expect_valid or (not accepted and run.returncode != 1):
                    failures += 1
                    print(f"FAIL schema {'valid' if valid else 'invalid'}, ktvctl exit {run.returncode}: "
                          f"{json.dumps(doc, ensure_ascii=False)}\n  {run.stderr.strip()}")
    print(f"{len(GOOD) + len(BAD) - failures} of {len(GOOD) + len(BAD)} documents as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
