"""The three deterministic corpora, their zips, and the check of an
extraction's output against them."""

import hashlib
import json
import os
import random
import shutil

from .common import GENERATOR_VERSION, MIB, FIXED_MTIME, log, run_checked


SYLLABLES = ("ka", "lo", "mi", "ne", "ru", "sa", "to", "vi", "der", "ing", "ex", "tra",
             "con", "pre", "al", "en", "or", "is", "un", "qu", "th", "ch", "st", "ment")
PUNCTUATION = (".", ".", ".", ",", ";", "?", "!", ":")


def make_vocabulary(rng, count=6000):
    words = []
    seen = set()
    while len(words) < count:
        word = "".join(rng.choice(SYLLABLES) for _ in range(rng.choice((1, 1, 2, 2, 2, 3, 3, 4))))
        if word not in seen:
            seen.add(word)
            words.append(word)
    # Zipf-like frequencies, as in natural text.
    cumulative = []
    total = 0.0
    for rank in range(1, count + 1):
        total += 1.0 / rank
        cumulative.append(total)
    return words, cumulative


def text_chunks(rng, size, chunk_words=200000):
    """Yields text-like bytes, `size` in all: prose lines with some log-like
    lines (numbers, hex) mixed in."""
    words, cumulative = make_vocabulary(rng)
    produced = 0
    line_no = 0
    while produced < size:
        picked = rng.choices(words, cum_weights=cumulative, k=chunk_words)
        lines = []
        at = 0
        while at < len(picked):
            line_no += 1
            if line_no % 7 == 0:
                lines.append("%08d %04x-%04x level=%d node=%s value=%d.%03d"
                             % (line_no, rng.getrandbits(16), rng.getrandbits(16),
                                rng.randrange(6), picked[at], rng.randrange(10000),
                                rng.randrange(1000)))
                at += 1
                continue
            n = rng.randrange(4, 18)
            sentence = picked[at:at + n]
            at += n
            if not sentence:
                break
            sentence[0] = sentence[0].capitalize()
            lines.append(" ".join(sentence) + rng.choice(PUNCTUATION))
        chunk = ("\n".join(lines) + "\n").encode("ascii")
        chunk = chunk[:size - produced]
        produced += len(chunk)
        yield chunk


def write_text_corpus(folder, shape, seed):
    rng = random.Random(seed)
    each = shape["bytes"] // shape["files"]
    for i in range(shape["files"]):
        with open(os.path.join(folder, "part%d.txt" % (i + 1)), "wb") as out:
            for chunk in text_chunks(rng, each):
                out.write(chunk)


def write_small_corpus(folder, shape, seed):
    rng = random.Random(seed)
    pool = b"".join(text_chunks(random.Random(seed + 1), 4 * MIB))
    per_folder = shape["files"] // shape["folders"]
    index = 0
    for f in range(shape["folders"]):
        sub = os.path.join(folder, "d%03d" % f)
        os.mkdir(sub)
        count = per_folder if f < shape["folders"] - 1 else shape["files"] - index
        for _ in range(count):
            size = rng.randint(shape["min"], shape["max"])
            start = rng.randrange(len(pool) - size)
            with open(os.path.join(sub, "f%05d.txt" % index), "wb") as out:
                out.write(pool[start:start + size])
            index += 1


def write_random_corpus(folder, shape, seed):
    rng = random.Random(seed)
    each = shape["bytes"] // shape["files"]
    for i in range(shape["files"]):
        with open(os.path.join(folder, "blob%d.bin" % (i + 1)), "wb") as out:
            left = each
            while left:
                n = min(left, 4 * MIB)
                out.write(rng.randbytes(n))
                left -= n


WRITERS = {"text": write_text_corpus, "small": write_small_corpus, "random": write_random_corpus,
           "tiny": write_text_corpus}
SEEDS = {"text": 11, "small": 22, "random": 33, "tiny": 44}
# Info-ZIP zip 3.0 keeps Deflate (as stored blocks) for data it cannot
# shrink; naming the suffix makes it write stored entries.
ZIP_OPTIONS = {"text": [], "small": [], "random": ["-n", ".bin"], "tiny": []}


def fix_times(folder):
    for root, dirs, files in os.walk(folder):
        for name in files + dirs:
            os.utime(os.path.join(root, name), (FIXED_MTIME, FIXED_MTIME))
    os.utime(folder, (FIXED_MTIME, FIXED_MTIME))


def manifest(folder):
    """{relative path: (size, sha1)} of every file under folder."""
    result = {}
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in files:
            path = os.path.join(root, name)
            digest = hashlib.sha1()
            size = 0
            with open(path, "rb") as f:
                while True:
                    block = f.read(1 << 20)
                    if not block:
                        break
                    size += len(block)
                    digest.update(block)
            result[os.path.relpath(path, folder)] = (size, digest.hexdigest())
    return result


def ensure_corpus(name, shape, corpus_root, zip_root):
    """Makes corpus, manifest and zip unless identical ones exist."""
    folder = os.path.join(corpus_root, name)
    stamp_path = os.path.join(corpus_root, name + ".json")
    zip_path = os.path.join(zip_root, name + ".zip")
    stamp = {"version": GENERATOR_VERSION, "shape": shape, "seed": SEEDS[name]}
    saved = {}
    if os.path.isfile(stamp_path) and os.path.isdir(folder):
        with open(stamp_path) as f:
            saved = json.load(f)
    if saved.get("stamp") == stamp:
        files = {k: tuple(v) for k, v in saved["manifest"].items()}
    else:
        log("making corpus %s ..." % name)
        if os.path.isdir(folder):
            shutil.rmtree(folder)
        os.makedirs(folder)
        WRITERS[name](folder, shape, SEEDS[name])
        fix_times(folder)
        files = manifest(folder)
        saved = {"stamp": stamp, "manifest": files}
    if saved.get("zip") != ZIP_OPTIONS[name] or not os.path.isfile(zip_path):
        if os.path.exists(zip_path):
            os.remove(zip_path)
        run_checked(["zip", "-r", "-q"] + ZIP_OPTIONS[name] + [zip_path, "."], cwd=folder)
        saved["zip"] = ZIP_OPTIONS[name]
    with open(stamp_path, "w") as f:
        json.dump(saved, f)
    return folder, zip_path, files


def compare(expected, out_dir):
    """None when out_dir holds exactly the expected files, else a reason."""
    got = manifest(out_dir)
    if got == expected:
        return None
    missing = sorted(set(expected) - set(got))
    extra = sorted(set(got) - set(expected))
    wrong = sorted(k for k in set(expected) & set(got) if expected[k] != got[k])
    parts = []
    if missing:
        parts.append("%d missing (%s)" % (len(missing), missing[0]))
    if extra:
        parts.append("%d unexpected (%s)" % (len(extra), extra[0]))
    if wrong:
        parts.append("%d differ (%s)" % (len(wrong), wrong[0]))
    return ", ".join(parts)


def ensure_half(name, folder, files, zip_root):
    """A zip of the first half of the corpus's files (by path), beside the
    whole one; returns (zip path, expected manifest)."""
    paths = sorted(files)
    half = paths[:max(1, len(paths) // 2)]
    zip_path = os.path.join(zip_root, name + "-half.zip")
    if os.path.exists(zip_path):
        os.remove(zip_path)
    listing = os.path.join(zip_root, name + "-half.list")
    with open(listing, "w") as f:
        f.write("\n".join(half) + "\n")
    with open(listing) as names:
        run_checked(["zip", "-q"] + ZIP_OPTIONS[name] + [zip_path, "-@"], cwd=folder, stdin=names)
    os.remove(listing)
    return zip_path, {k: files[k] for k in half}
