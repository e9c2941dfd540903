#!/usr/bin/env python3
"""Renders the desktop icons of a release from the program's logo.

Writes build/desktop-icons/hicolor/<N>x<N>/apps/orvane-rezidez.png for the
usual sizes and hicolor/scalable/apps/orvane-rezidez.svg into the checkout that
holds this script; the install step puts them in share/icons, where the
desktop entry's Icon= finds them. Needs rsvg-convert (librsvg2-bin).

Usage: generate_desktop_icons.py [OUTPUT_FOLDER]
"""
import os
import shutil
import subprocess
import sys
import tempfile

SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
NAME = "orvane-rezidez"


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    logo = os.path.join(root, "app", "resources", "logo", "orvane_logo.svg")
    out = os.path.abspath(argv[1]) if len(argv) > 1 else os.path.join(root, "build", "desktop-icons")
    if not os.path.isfile(logo):
        print(f"The logo is missing: {logo}", file=sys.stderr)
        return 1
    renderer = shutil.which("rsvg-convert")
    if renderer is None:
        print("rsvg-convert was not found: install librsvg2-bin", file=sys.stderr)
        return 1
    # Rendered beside the old icons, then swapped in whole.
    parent = os.path.dirname(out)
    os.makedirs(parent, exist_ok=True)
    work = tempfile.mkdtemp(prefix=".desktop-icons-", dir=parent)
    try:
        for size in SIZES:
            folder = os.path.join(work, "hicolor", f"{size}x{size}", "apps")
            os.makedirs(folder)
            target = os.path.join(folder, NAME + ".png")
            done = subprocess.run([renderer, "-w", str(size), "-h", str(size), "-o", target, logo],
                                  capture_output=True, text=True)
            if done.returncode != 0 or not os.path.isfile(target):
                print(f"rsvg-convert failed for {size}x{size}: {done.stderr.strip()}", file=sys.stderr)
                return 1
        scalable = os.path.join(work, "hicolor", "scalable", "apps")
        os.makedirs(scalable)
        shutil.copyfile(logo, os.path.join(scalable, NAME + ".svg"))
        shutil.rmtree(out, ignore_errors=True)
        os.rename(work, out)
        work = None
    finally:
        if work:
            shutil.rmtree(work, ignore_errors=True)
    print(f"Desktop icons written to {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
