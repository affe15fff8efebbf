#!/usr/bin/python3
"""Every relative link of README.md and docs/*.md leads somewhere: the file
exists, and an anchor (#...) names a heading of the Markdown file it points
into, as GitHub makes anchors from headings. Links inside code blocks are
not links.

Usage: links_test.py SOURCE_DIR
"""
import glob
import os
import re
import sys

FENCE = re.compile(r"^```.*?^```", re.S | re.M)
LINK = re.compile(r"\]\(([^)\s]+)\)")


def anchors(path):
    with open(path, encoding="utf-8") as f:
        text = FENCE.sub("", f.read())
    found = set()
    for line in text.splitlines():
        heading = re.match(r"#+\s+(.*)", line)
        if heading:
            words = re.sub(r"[^\w\- ]", "", heading.group(1).strip().lower())
            found.add(words.replace(" ", "-"))
    return found


def main():
    top = sys.argv[1]
    broken = []
    pages = [os.path.join(top, "README.md")] + sorted(glob.glob(os.path.join(top, "docs", "*.md")))
    for page in pages:
        with open(page, encoding="utf-8") as f:
            text = FENCE.sub("", f.read())
        for link in LINK.findall(text):
            if re.match(r"[a-z]+:", link):
                continue
            path, _, anchor = link.partition("#")
            target = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            where = "%s: %s" % (os.path.relpath(page, top), link)
            if not os.path.exists(target):
                broken.append(where + " (no such file)")
            elif anchor and target.endswith(".md") and anchor not in anchors(target):
                broken.append(where + " (no such heading)")
    if broken:
        print("FAIL: broken links:\n" + "\n".join(broken))
        return 1
    print("the links of %d pages lead somewhere" % len(pages))
    return 0


if __name__ == "__main__":
    sys.exit(main())
