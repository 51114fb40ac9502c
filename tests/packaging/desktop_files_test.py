#!/usr/bin/env python3
"""The desktop's view of an installation: the desktop entry opens the editor with a file and names
the preset types, and the shared MIME types installed beside it map each preset extension to its
type, as a file manager finds them once the MIME database is built.

    desktop_files_test.py CMAKE BUILD    (installs BUILD with CMAKE into a folder of its own)
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

NS = {"m": "http://www.freedesktop.org/standards/shared-mime-info"}
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
EXTENSIONS = {
    "DataFile": "application/x-ktv-program",
    "ALLDataFile": "application/x-ktv-all-programs",
    "EffFile": "application/x-ktv-effect",
    "ALLEffFile": "application/x-ktv-all-effects",
}

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def main(prefix):
    run = subprocess.run([sys.argv[1], "--install", sys.argv[2], "--prefix", prefix], capture_output=True, text=True)
    check(run.returncode == 0, f"cmake --install: {run.stderr}")
    share = pathlib.Path(prefix) / "share"
    entry = share / "applications" / "ktv-editor.desktop"
    package = share / "mime" / "packages" / "ktv-editor.xml"
    for path in (entry, package, share / "icons/hicolor/scalable/apps/ktv-editor.svg"):
        check(path.is_file(), f"not installed: {path}")
    if failures:
        return

    keys = dict(line.split("=", 1) for line in entry.read_text(encoding="utf-8").splitlines() if "=" in line)
    check(keys.get("Exec") == "ktv-editor %f", f"Exec is {keys.get('Exec')!r}, not one file")
    listed = [t for t in keys.get("MimeType", "").split(";") if t]
    check(sorted(listed) == sorted(EXTENSIONS.values()), f"MimeType lists {listed}")
    if shutil.which("desktop-file-validate"):
        run = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
        check(run.returncode == 0, f"desktop-file-validate: {run.stdout}{run.stderr}")

    # Every type has its name in both languages and the editor's icon.
    for node in ET.parse(package).getroot().findall("m:mime-type", NS):
        name = node.get("type")
        langs = {c.get(XML_LANG) for c in node.findall("m:comment", NS) if c.text}
        check(langs == {None, "zh_CN"}, f"{name}: comments in {langs}")
        icon = node.find("m:icon", NS)
        check(icon is not None and icon.get("name") == "ktv-editor", f"{name}: no editor icon")

    # The database a desktop builds from the package (Debian's trigger runs the same program).
    with tempfile.TemporaryDirectory() as tmp:
        mime = pathlib.Path(tmp) / "mime"
        shutil.copytree(package.parent, mime / "packages")
        # With the folder on the search path, anything on stderr is about the package.
        env = dict(os.environ, XDG_DATA_HOME=tmp, XDG_DATA_DIRS=tmp)
        run = subprocess.run(["update-mime-database", str(mime)], capture_output=True, text=True, env=env)
        check(run.returncode == 0 and not run.stderr.strip(), f"update-mime-database: {run.stderr}")
        globs = {}
        for line in (mime / "globs2").read_text().splitlines():
            fields = line.split(":")
            if not line.startswith("#") and len(fields) >= 4 and "cs" in fields[3].split(","):
                globs[fields[2]] = fields[1]
        for extension, mime_type in EXTENSIONS.items():
            # Case-sensitive, as the editor's load is: "a.datafile" is not a program file.
            found = globs.get(f"*.{extension}")
            check(found == mime_type, f"*.{extension} is {found}, not {mime_type} (case-sensitive)")


with tempfile.TemporaryDirectory() as installed:
    main(installed)
for failure in failures:
    print(f"FAIL {failure}")
sys.exit(1 if failures else 0)
