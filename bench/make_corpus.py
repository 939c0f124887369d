#!/usr/bin/env python3
"""Writes one benchmark corpus into an empty folder, the same bytes on every
run (fixed seeds), and prints the base names of the files that hold NEEDLE.

    make_corpus.py KIND FOLDER NEEDLE [--quick]

KIND: many    - 20,000 files of about 4 KiB, NEEDLE near the end of 1 %
      large   - 100 files of 8 MiB, NEEDLE near the end of 10
      large16 - the same files in UTF-16LE with a byte order mark (16 MiB)
      oneline - one file of 1 GiB of words without a line break, no NEEDLE
      hits    - 100,000 small files, each with NEEDLE
      nohits  - the same files with NEEDLE replaced by text of its length
      share   - 2,000 files of 8 KiB, NEEDLE near the end of 21 (for a folder on a share)
--quick shrinks every count and size for a smoke run.
"""
import os
import random
import sys

NAMES = ["Müller GmbH &amp; Co. KG", "Schulze Bau AG", "Bäckerei Weiß", "Hoffmann Elektro e.K.",
         "Stadtwerke Nord", "Krause &amp; Söhne", "Zimmermann Logistik", "Fischer Druck GmbH"]
CITIES = ["Hamburg", "München", "Köln", "Frankfurt am Main", "Leipzig", "Dresden", "Bremen", "Nürnberg"]
REMARKS = ["Zahlbar innerhalb von 30 Tagen ohne Abzug.", "Lieferung frei Haus.",
           "Bei Zahlung binnen 10 Tagen 2 % Skonto.", "Teillieferung, Rest folgt.",
           "Rechnung ersetzt die Abschlagsrechnung vom Vormonat.", "Bitte Kundennummer angeben."]
WORDS = ("Rechnung Lieferung Kunde Betrag Datum Menge Artikel Preis Steuer Summe Auftrag Bestellung "
         "Zahlung Frist Skonto Versand Lager Ware Posten Konto Bank Anschrift Strasse Hausnummer "
         "Postleitzahl Ort Land Telefon Ansprechpartner Abteilung Einkauf Verkauf Buchhaltung "
         "Mahnung Gutschrift Storno Rabatt Netto Brutto Waehrung Einheit Stueck Karton Palette "
         "und oder mit ohne fuer von bis nach bei aus der die das ein eine wird wurde ist sind").split()


def record(rng, number):
    r = rng.getrandbits(32)
    return (f'  <rechnung id="{number}" datum="2023-{1 + r % 12:02d}-{1 + (r >> 4) % 28:02d}" status="offen">\n'
            f'    <kunde nr="{r % 90000}">{NAMES[r % len(NAMES)]}</kunde>\n'
            f'    <ort plz="{10000 + r % 89999}">{CITIES[(r >> 8) % len(CITIES)]}</ort>\n'
            f'    <betrag waehrung="EUR">{r % 100000}.{10 + r % 90}</betrag>\n'
            f'    <bemerkung>{REMARKS[(r >> 12) % len(REMARKS)]}</bemerkung>\n'
            f'  </rechnung>\n')


def xml_body(rng, size, first):
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<rechnungen>\n']
    total = len(parts[0])
    number = first
    while total < size:
        rec = record(rng, number)
        parts.append(rec)
        total += len(rec.encode())
        number += 1
    return "".join(parts)


def hit_line(needle):
    return f'  <storno grund="{needle}" am="2023-11-30"/>\n'


def write(path, text):
    with open(path, "wb") as f:
        f.write(text.encode() if isinstance(text, str) else text)


def many(folder, needle, quick):
    count = 2000 if quick else 20000
    rng = random.Random(11)
    hits = []
    for i in range(count):
        body = xml_body(rng, 3900, 10000 + i * 40)
        # Upper-case suffixes count as well.
        name = f"rechnung_{i:05d}.{'XML' if i % 97 == 5 else 'xml'}"
        if i % 100 == 42:
            body += hit_line(needle)
            hits.append(name)
        write(os.path.join(folder, name), body + "</rechnungen>\n")
    # Other files with the text must not be listed.
    for i in range(count // 200):
        write(os.path.join(folder, f"notiz_{i:03d}.txt"), hit_line(needle))
    return hits


def large(folder, needle, quick, utf16=False):
    count, size = (10, 1 << 20) if quick else (100, 8 << 20)
    rng = random.Random(12)
    # One pool of records; every file is a window into it at its own offset.
    pool = xml_body(rng, 2 * size, 10000).encode()
    starts = [i + 1 for i, c in enumerate(pool[:size]) if c == 0x0A]
    hits = []
    for i in range(count):
        at = starts[rng.randrange(len(starts))]
        body = pool[at:at + size]
        body = body[:body.rfind(b"\n") + 1]
        name = f"export_{i:03d}.xml"
        if i % 10 == 7:
            body += hit_line(needle).encode()
            hits.append(name)
        body += b"</rechnungen>\n"
        if utf16:
            body = b"\xff\xfe" + body.decode().encode("utf-16-le")
        write(os.path.join(folder, name), body)
    return hits


def share(folder, needle, quick):
    count = 500 if quick else 2000
    rng = random.Random(15)
    hits = []
    for i in range(count):
        body = xml_body(rng, 8000, 20000 + i * 60)
        name = f"auftrag_{i:04d}.xml"
        if i % 97 == 13:
            body += hit_line(needle)
            hits.append(name)
        write(os.path.join(folder, name), body + "</rechnungen>\n")
    return hits


def oneline(folder, needle, quick):
    size = (64 if quick else 1024) << 20
    rng = random.Random(13)
    # Words and spaces only: no line break, no digit, no quote.
    chunk = " ".join(rng.choice(WORDS) for _ in range(600000)).encode()
    chunk = chunk[:4 << 20]
    assert needle.encode() not in chunk + b" " + chunk
    with open(os.path.join(folder, "einzeilig.xml"), "wb") as f:
        written = 0
        while written < size:
            # Rotations keep the blocks from repeating at one period.
            shift = rng.randrange(len(chunk))
            part = (chunk[shift:] + b" " + chunk[:shift])[:size - written]
            f.write(part)
            written += len(part)
    return []


def small(folder, needle, quick, with_hit):
    count = 10000 if quick else 100000
    rng = random.Random(14)
    other = "Einzelbuchung"[:len(needle)].ljust(len(needle), "x")
    assert other != needle
    hits = []
    for i in range(count):
        name = f"beleg_{i:06d}.xml"
        body = xml_body(rng, 200, i) + hit_line(needle if with_hit else other) + "</rechnungen>\n"
        write(os.path.join(folder, name), body)
        if with_hit:
            hits.append(name)
    return hits


def main():
    args = [a for a in sys.argv[1:] if a != "--quick"]
    quick = "--quick" in sys.argv[1:]
    if len(args) != 3:
        sys.exit(__doc__)
    kind, folder, needle = args
    makers = {
        "many": lambda: many(folder, needle, quick),
        "large": lambda: large(folder, needle, quick),
        "large16": lambda: large(folder, needle, quick, utf16=True),
        "oneline": lambda: oneline(folder, needle, quick),
        "hits": lambda: small(folder, needle, quick, True),
        "nohits": lambda: small(folder, needle, quick, False),
        "share": lambda: share(folder, needle, quick),
    }
    if kind not in makers:
        sys.exit(__doc__)
    os.makedirs(folder, exist_ok=True)
    for name in makers[kind]():
        print(name)


if __name__ == "__main__":
    main()
