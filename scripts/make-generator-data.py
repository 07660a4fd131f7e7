#!/usr/bin/env python3
"""Builds the password generator's data files from Debian's SCOWL word lists.

    apt-get install wamerican scowl
    python3 scripts/make-generator-data.py            # writes data/*.txt and data/SCOWL-COPYRIGHT.txt

Outputs (all plain ASCII, "\\n" line ends, every line shorter than 254 bytes):

RandomWordsDictionary.txt, RandomWordsDictionaryShort.txt
    Words separated by spaces. The word reader lands on a random byte, skips the word it landed
    in and takes the next word of the same line, reading at most 254 bytes; positions near the
    end of the file are pulled back to size - 255. The layout makes that choice uniform:
    - every word sits in a cell of the same width (word + padding spaces; the last cell of a line
      ends in the line feed instead of its last space), so every cell carries the same number of
      positions and hands them to the word of the next cell;
    - the first cell of a line is never chosen, so it repeats a word listed elsewhere;
    - positions in the last cell of a line give no word (the generator draws again);
    - the last line repeats words only and its length lies in [255 - width, 254], so that
      size - 255 falls into the last cell of the line before it and the pulled-back positions give
      no word instead of favouring one.

Phonemes.txt
    One line per letter pair: the pair, a space, then the pairs that may follow it written
    together; a pair is listed as often as its share of the following pairs in the word list
    warrants. Only pairs that are keys themselves are listed, so a syllable chain never leaves the
    model, and no four-letter window holds four consonants or four vowels.

The output is deterministic for a given input.
"""

import argparse
import collections
import os
import re
import shutil
import sys

WORD_RE = re.compile(r"^[a-z]+$")
VOWELS = set("aeiouy")

# Words that have no place in a generated password: profanity, sexual terms, slurs, insults,
# violence and death, drugs. A word is dropped when it equals a base word or a base word plus one
# of the endings below.
BLOCKED_BASES = """
abort abortion abuse abuser anal anus arse ass assault bastard behead bimbo bitch blowjob bollock
bomb boner boob booby booty booze bra breast bugger butt chink clit cocaine cock coitus condom
coon corpse crap creep cripple cum cunt curse cuss dago damn darkie dead deadly death devil dick
die died dies dildo dong drug drunk dumb dyke dying erotic evil execute fag faggot fart fatso
fellatio freak fuck genital genocide gook gun gyp gypsy hag hang hate hell heroin homo honky
horny hump idiot imbecile incest jap jerk jizz kike kill killer kinky lesbo loser lust lynch
massacre masturbate meth midget moron murder naked nazi negro nigga nigger nipple noose nude
nudity opium orgasm orgy paki penis pervert piss poop porn porno prick pube pubic puke pussy
queer rape rapist rectum redskin retard satan scrotum scum semen sex sexist sexual sexy shag shit
slag slaughter slave slob slut smut sodomy spank spaz sperm spic spick stab stoned stripper
stupid sucker suicide teat terror terrorist testicle tit tits titty torture tranny twat ugly urine
vagina vibrator victim vomit wank wetback whore wimp wop yid
addict bigot blood bloody bullet cancer coke crime cult fatal filthy gay heresy insane kidnap lethal
liquor lousy nasty poison racial racism racist screw sinful sod
""".split()
BLOCKED_ENDINGS = ["", "s", "es", "ed", "d", "ing", "er", "ers", "y", "ly", "ish", "ty", "ies", "ist"]
BLOCKED = {base + ending for base in BLOCKED_BASES for ending in BLOCKED_ENDINGS}
# Roots that stay offensive in every word they begin.
BLOCKED_PREFIXES = tuple("""
bastard bitch cocksuck cunt dildo dyke fag fuck genital incest jizz kike masturbat molest nazi nigg
orgasm paedophil pedophil penis porn pussy rapist retard shit slut sodom testic tranny twat vagin
wank whore
""".split())


def blocked(word):
    return word in BLOCKED or word.startswith(BLOCKED_PREFIXES)

LINE_LIMIT = 254  # lines, line feed included, stay below this


def read_words(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return [line.strip() for line in f]


def plain_words(words, min_len, max_len):
    """Lower-case ASCII words only: drops proper nouns, possessives, accented words."""
    out = set()
    for w in words:
        if WORD_RE.match(w) and min_len <= len(w) <= max_len and not blocked(w):
            out.add(w)
    return sorted(out)


def dictionary_text(words):
    width = max(len(w) for w in words) + 1
    cells = (LINE_LIMIT - 1) // width  # cells per line; the line is cells * width bytes
    if cells < 3:
        sys.exit("words too long for the line limit")
    per_line = cells - 1  # cell 0 repeats a word
    lines = []
    previous_last = words[0]
    for start in range(0, len(words), per_line):
        chunk = words[start:start + per_line]
        row = [previous_last] + chunk
        lines.append(row)
        previous_last = chunk[-1]
    # The closing line: repeated words only, a full row so its length is cells * width.
    lines.append(words[:cells])
    tail_len = cells * width
    if not (255 - width <= tail_len <= 254):
        sys.exit("closing line length %d outside [%d, 254]" % (tail_len, 255 - width))

    out = []
    for row in lines:
        text = "".join(w.ljust(width) for w in row)
        out.append(text[:-1] + "\n")
    result = "".join(out)
    for line in result.splitlines(keepends=True):
        assert len(line) < LINE_LIMIT, line
    return result


def has_run(text, is_member, length):
    run = 0
    for c in text:
        run = run + 1 if is_member(c) else 0
        if run >= length:
            return True
    return False


def acceptable_window(window):
    return not has_run(window, lambda c: c not in VOWELS, 4) and not has_run(window, lambda c: c in VOWELS, 4)


def phoneme_text(words, min_key_count=40, min_share=0.01, budget=120):
    follows = collections.defaultdict(collections.Counter)
    for w in words:
        for i in range(len(w) - 3):
            key, pair = w[i:i + 2], w[i + 2:i + 4]
            if acceptable_window(key + pair):
                follows[key][pair] += 1

    def total(key):
        return sum(follows[key].values())

    keys = {k for k in follows if total(k) >= min_key_count}
    # Keep only continuations that are keys themselves, until nothing changes.
    while True:
        model = {}
        for k in keys:
            t = total(k)
            kept = {p: n for p, n in follows[k].items() if p in keys and n / t >= min_share}
            if kept:
                model[k] = kept
        if set(model) == keys:
            break
        keys = set(model)

    lines = []
    for key in sorted(model):
        kept = model[key]
        t = sum(kept.values())
        reps = {p: max(1, round(n * budget / t)) for p, n in kept.items()}
        while sum(reps.values()) > (LINE_LIMIT - 5) // 2:
            biggest = max(reps, key=lambda p: reps[p])
            reps[biggest] -= 1
        value = "".join(p * reps[p] for p in sorted(reps, key=lambda p: (-reps[p], p)))
        line = key + " " + value + "\n"
        assert len(line) < LINE_LIMIT
        lines.append(line)
    return "".join(lines)


def write(path, text):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dict", default="/usr/share/dict/american-english", help="wamerican's word list")
    parser.add_argument("--scowl", default="/usr/share/dict/scowl", help="SCOWL lists by commonness level")
    parser.add_argument("--copyright", default="/usr/share/doc/wamerican/copyright")
    parser.add_argument("--out", default=os.path.join(here, "..", "data"))
    args = parser.parse_args()

    full = plain_words(read_words(args.dict), 3, 12)
    common = []
    for name in ("english-words.10", "american-words.10", "english-words.20", "american-words.20"):
        common += read_words(os.path.join(args.scowl, name))
    full_set = set(full)
    short = [w for w in plain_words(common, 3, 6) if w in full_set]

    os.makedirs(args.out, exist_ok=True)
    write(os.path.join(args.out, "RandomWordsDictionary.txt"), dictionary_text(full))
    write(os.path.join(args.out, "RandomWordsDictionaryShort.txt"), dictionary_text(short))
    write(os.path.join(args.out, "Phonemes.txt"), phoneme_text(full))
    shutil.copyfile(args.copyright, os.path.join(args.out, "SCOWL-COPYRIGHT.txt"))
    print("full %d words, short %d words" % (len(full), len(short)))


if __name__ == "__main__":
    main()
