#!/usr/bin/python3
"""The catalogues against the sources: each language of po/LINGUAS passes `msgfmt --check`,
translates every text that the sources mark now and every paragraph of the manual page
(templates made afresh, not the committed ones), has no fuzzy or untranslated entry, and keeps
each text's placeholders ({device}), no more and no fewer.
  translations_test.py SOURCE-FOLDER"""
import os
import re
import subprocess
import sys
import tempfile

PLACEHOLDER = re.compile(r"\{[a-z]+\}")


def entries(path):
    """(msgid, msgid_plural, [msgstr...]) of a catalogue, as msgcat writes them unwrapped."""
    text = subprocess.run(["msgcat", "--no-wrap", "--no-location", path], check=True,
                          capture_output=True, text=True).stdout
    out = []
    for block in text.split("\n\n"):
        fields = {}
        key = None
        for line in block.splitlines():
            m = re.match(r'^(msgid|msgid_plural|msgstr(?:\[\d\])?) (".*")$', line)
            if m:
                key = m.group(1)
                fields[key] = decode(m.group(2))
            elif line.startswith('"') and key:
                fields[key] += decode(line)
        if fields.get("msgid"):
            strings = [v for k, v in sorted(fields.items()) if k.startswith("msgstr")]
            out.append((fields["msgid"], fields.get("msgid_plural"), strings))
    return out


def decode(quoted):
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}
    return re.sub(r"\\(.)", lambda m: escapes.get(m.group(1), m.group(0)), quoted[1:-1])


def main(source):
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        template = os.path.join(folder, "tavrin.pot")
        man_template = os.path.join(folder, "tavrin.1.pot")
        subprocess.run(["bash", os.path.join(source, "scripts/update-translations"), template,
                        man_template], check=True)
        languages = open(os.path.join(source, "po/LINGUAS")).read().split()
        catalogues = [(language, os.path.join(source, "po", language + ".po"), template)
                      for language in languages]
        catalogues += [(language + " (manual page)", os.path.join(source, "po/man", language + ".po"),
                        man_template) for language in languages]
        for language, po, template in catalogues:
            check = subprocess.run(["msgfmt", "--check", "--statistics", "-o", os.devnull, po],
                                   capture_output=True, text=True)
            if check.returncode != 0 or "fuzzy" in check.stderr or "untranslated" in check.stderr:
                problems.append(f"{language}: msgfmt --check: {check.stderr.strip()}")
            compared = subprocess.run(["msgcmp", po, template], capture_output=True, text=True)
            if compared.returncode != 0:
                problems.append(f"{language}: misses texts of the sources:\n{compared.stderr}")
            for msgid, plural, strings in entries(po):
                wanted = set(PLACEHOLDER.findall(msgid)) | set(PLACEHOLDER.findall(plural or ""))
                for string in strings:
                    if string and set(PLACEHOLDER.findall(string)) != wanted:
                        problems.append(f"{language}: {msgid!r} is translated with other "
                                        f"placeholders: {string!r}")
    for problem in problems:
        print(problem)
    print(f"{len(catalogues)} catalogues, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
