"""The product files of the generated e2e cases: German-looking text lines from a seeded
random source, so that a case's disks come out the same on every machine."""

WORDS = "Datei Installation Diskette Bibliothek Laufwerk Verzeichnis Programm Ausgabe".split()


def text(rng, n):
    """n bytes of text lines (CR LF) of three to nine words each."""
    out = ""
    while len(out) < n:
        out += " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 9))) + "\r\n"
    return out[:n].encode()
