#!/usr/bin/env python3
"""Render comparison: one line per check, "ROW WHAT SHA256", for every row the test module can
select and for the product module, so that two builds can be compared with `diff`.

    tools/render-compare.py BUILD_DIR > hashes.txt

For each row it hashes what kst-host prints for `info` (descriptor, ports, every parameter with
its flags and its texts at min, default, max and mid range), a render of the drum-like demo
signal with defaults, and a render with every parameter moved twice (a third and four fifths of
its range) in random block sizes, with notes held so instruments and note effects sound. For the
rows with an editor it also hashes the offscreen editor picture and its size. A row that cannot
be selected is listed as such, so a row that appears or vanishes shows up too.
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile

# Every id a row has had or may have: the built-in rows, the community row and the test devices.
CANDIDATES = [
    "eq", "compressor", "gate", "deesser", "limiter", "opto", "fet", "buscomp", "clipper",
    "multiband", "transient", "imager", "amp", "chorus", "utility", "ott", "pump", "gater",
    "shimmer", "shifter", "autowah", "distortion", "saturator", "retro", "tubeeq", "bassenh",
    "phaser", "flanger", "tremolo", "delay", "reverb", "tune", "voice", "vocoder", "halftime",
    "resonance", "rider", "kavori", "synth", "drums", "ondril", "zorvik", "tamblo", "sampled",
    "pelkin", "halvo", "quarrow", "lumare",
]
COMMUNITY = ["kst:lorvex-blaster", "kst:test-gain", "kst:test-synth", "kst:test-notes",
             "kst:test-key", "kst:test-stub"]
NOTES = ["60:0.8@0.05:0.6", "64:0.5@0.3:1.2", "67:1@1.1:0.4"]


def sha(data):
    return hashlib.sha256(data).hexdigest()


def audio_sha(path):
    """The hash of a WAV file's format and sample data: other chunks (libsndfile's PEAK chunk
    carries the time of writing) are left out."""
    with open(path, "rb") as f:
        data = f.read()
    h = hashlib.sha256()
    pos = 12
    while pos + 8 <= len(data):
        cid = data[pos:pos + 4]
        size = int.from_bytes(data[pos + 4:pos + 8], "little")
        if cid in (b"fmt ", b"data"):
            h.update(cid + data[pos + 8:pos + 8 + size])
        pos += 8 + size + (size & 1)
    return h.hexdigest()


def run(args, env):
    p = subprocess.run(args, env=env, capture_output=True)
    return p.returncode, p.stdout, p.stderr


def moves(params):
    out = []
    for p in params:
        if p["flags"] & (8 | 16):  # read-only and bypass rows are left alone
            continue
        lo, hi = p["min"], p["max"]
        for frac, at in ((0.33, 0.4), (0.8, 1.3)):
            out += ["--set", f"{p['name']}={lo + frac * (hi - lo)!r}@{at}"]
    return out


def check_row(host, module, select, sig, tmp, lines):
    env = dict(os.environ)
    if select:
        env["KESTRUNE_TEST_SELECT"] = select
    label = select or "product"
    rc, out, _ = run([host, "info", module], env)
    if rc != 0:
        lines.append(f"{label} info unselectable")
        return
    lines.append(f"{label} info {sha(out)}")
    info = json.loads(out)
    params = info.get("params", [])
    notes = [a for n in NOTES for a in ("--note", n)]
    wav = os.path.join(tmp, "out.wav")
    for what, extra in (("defaults", []),
                        ("moved", moves(params) + ["--random-blocks", "--seed", "7"])):
        rc, _, err = run([host, "render", module, "--in", sig, "--out", wav] + notes + extra, env)
        if rc != 0:
            lines.append(f"{label} render-{what} failed {sha(err)}")
            continue
        lines.append(f"{label} render-{what} {audio_sha(wav)}")
    if "gui" in info.get("extensions", []) or "clap.gui" in json.dumps(info.get("extensions", [])):
        png = os.path.join(tmp, "gui.png")
        rc, out, err = run([host, "gui", module, "--offscreen", "--png", png], env)
        if rc == 0:
            with open(png, "rb") as f:
                lines.append(f"{label} gui {sha(out)} {sha(f.read())}")
        else:
            lines.append(f"{label} gui failed {sha(err)}")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    host = os.path.join(build, "kst-host")
    test_module = os.path.join(build, "KestruneTest.clap")
    product = os.path.join(build, "Kestrune.clap")
    lines = []
    with tempfile.TemporaryDirectory() as tmp:
        sig = os.path.join(tmp, "in.wav")
        subprocess.run([os.path.join(build, "kst-demo-signal"), "make", sig], check=True,
                       capture_output=True)
        for row in CANDIDATES + COMMUNITY:
            check_row(host, test_module, row if ":" in row else "kst:" + row, sig, tmp, lines)
        check_row(host, product, None, sig, tmp, lines)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
